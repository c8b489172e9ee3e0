"""A track whose file name is not UTF-8 (a Latin-1 name from an old rip) is dropped, played,
saved into an album document and reopened from it, and played again; so is a document with such
a name, from the command line and when the player comes back to it."""
import os
import plistlib
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]
DRAG_SOURCE = os.environ["PLATTERLY_DRAG_SOURCE"]


class AnyFileName(unittest.TestCase):
    def test_latin1_name_is_dropped_played_saved_and_reopened(self):
        """Drops "café noir.wav" in Latin-1 by XDND, plays it with Space (heard at the sink's
        monitor), saves with Ctrl+S and the Save panel's keys, quits with Ctrl+Q, opens the
        document from the command line and plays it again."""
        with tempfile.TemporaryDirectory() as music, desktop.Display() as display:
            # str with surrogate escapes: the os functions and subprocess give the bytes.
            track = os.fsdecode(os.fsencode(music) + b"/caf\xe9 noir.wav")
            desktop.tone(track, 30, 440, tags={"title": "Noir"})
            document = os.path.join(music, "Old Rips.album")
            with desktop.Player(display, PLAYER) as player:
                window = player.window()
                x, y, w, h = display.geometry(window)
                source = desktop.DragSource(display, DRAG_SOURCE, [track])
                dropped, _ = source.drop_on(x + w // 2, y + h // 2)
                self.assertTrue(dropped, "the player took the drop")
                display.wait_title(window, r"^Noir\*$")
                source.close()
                self.play(display, window)

                display.key(window, "ctrl+s")
                save = display.wait_window("^Save As$")
                display.key(save, "ctrl+a")
                display.xdotool("type", "--delay", 20, document)
                display.key(save, "Return")
                display.wait_edited(window, False)  # saved, without an alert
                self.assertEqual(player.windows(), [window], "no alert")
                display.key(window, "ctrl+q")
                player.process.wait(15)

            with open(document, "rb") as f:
                record, = plistlib.load(f)
            self.assertEqual(record["path-bytes"], os.fsencode(track), "the exact bytes")
            self.assertEqual(record["path"], os.fsencode(track).decode(errors="replace"),
                             "a readable path for other readers")

            # The document itself under a Latin-1 name, from the command line's bytes; then a
            # launch without documents comes back to it.
            renamed = os.fsdecode(os.fsencode(music) + b"/Vieux caf\xe9.album")
            os.rename(document, renamed)
            with tempfile.TemporaryDirectory() as state:
                env = {"XDG_STATE_HOME": state}
                with desktop.Player(display, PLAYER, args=[renamed], env=env) as player:
                    window = player.window()
                    display.wait_title(window, r"^Noir$")
                    self.play(display, window)
                    display.key(window, "ctrl+q")
                    player.process.wait(15)
                with desktop.Player(display, PLAYER, env=env) as player:
                    window = player.window()
                    display.wait_title(window, r"^Noir$")
                    self.play(display, window)

    def play(self, display, window):
        monitor = desktop.Monitor()
        try:
            display.key(window, "space")
            self.assertTrue(monitor.wait_frequency(420, 460), "Space plays the track")
            display.key(window, "space")
            self.assertTrue(monitor.wait_silence(), "Space again pauses")
        finally:
            monitor.stop()


if __name__ == "__main__":
    unittest.main()
