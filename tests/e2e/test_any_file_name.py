"""A track whose file name is not UTF-8 (a Latin-1 name from an old rip) is dropped, played,
saved into an album document and reopened from it, and played again; so is a document with such
a name, from the command line and when the player comes back to it. Such a file and such a
folder are also chosen in Album ▸ Add Music… by keys alone."""
import os
import plistlib
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]
DRAG_SOURCE = os.environ["PLATTERLY_DRAG_SOURCE"]


def player_windows(player, main):
    """The player's mapped windows, once a reading has the main window: a search that meets a
    window being destroyed (the Save panel just closed) gives nothing at all."""
    deadline = time.monotonic() + 10
    found = player.windows()
    while main not in found and time.monotonic() < deadline:
        time.sleep(0.05)
        found = player.windows()
    return found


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
                window = desktop.drop(display, player, [track], r"^Noir\*$")
                self.play(display, window)

                desktop.save_as(display, window, document)
                self.assertEqual(player_windows(player, window), [window], "no alert")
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

    def test_latin1_file_and_folder_are_chosen_in_add_music(self):
        """Ctrl+Shift+O opens the panel on the music folder; once a screen reader sees the
        Latin-1 "caf\xe9.wav" listed, Down takes the keys into the list, its first letter jumps
        to it and Enter adds it; Space plays it. The panel again: the first letter of the
        Latin-1 folder selects it, Tab goes to the name field, whose Enter adds the folder
        itself. Ctrl+S saves both with their bytes, and the document reopens from the command
        line and plays."""
        with tempfile.TemporaryDirectory() as home, desktop.AccessibilityBus(), \
                desktop.Display() as display:
            music = os.fsencode(os.path.join(home, "Music"))
            os.makedirs(music + b"/D\xe9j\xe0 vu")
            track = os.fsdecode(music + b"/caf\xe9.wav")
            inside = os.fsdecode(music + b"/D\xe9j\xe0 vu/01.wav")
            desktop.tone(track, 30, 440, tags={"title": "Noir"})
            desktop.tone(inside, 1, tags={"title": "Vu"})
            # Neighbours in the list, so that a wrong key shows.
            desktop.tone(os.fsdecode(music + b"/before.wav"), 1, tags={"title": "Before"})
            desktop.tone(os.fsdecode(music + b"/zed.wav"), 1, tags={"title": "Zed"})
            os.makedirs(music + b"/Album")
            document = os.path.join(home, "Old Rips.album")

            with desktop.Player(display, PLAYER, env={"HOME": home}) as player:
                window = player.window()
                panel = self.add_panel(display, window)
                desktop.wait_accessible("list item", "^caf\ufffd\\.wav$")  # shown readable
                desktop.wait_accessible("list", "^Folders and Music Files$")
                desktop.wait_accessible("text", "^Name$")
                display.key(panel, "Down")
                # One letter: the list's type-ahead would start over after a pause between two.
                display.xdotool("type", "c")
                display.key(panel, "Return")
                display.wait_gone(panel)
                display.wait_title(window, r"^Noir\*$")
                self.play(display, window)

                panel = self.add_panel(display, window)
                desktop.wait_accessible("list item", "^D\ufffdj\ufffd vu$")
                display.key(panel, "Down")
                display.xdotool("type", "d")
                display.key(panel, "Tab", "Return")
                display.wait_gone(panel)

                desktop.save_as(display, window, document)
                self.assertEqual(player_windows(player, window), [window], "no alert")
                display.key(window, "ctrl+q")
                player.process.wait(15)

            with open(document, "rb") as f:
                records = plistlib.load(f)
            self.assertEqual([r["title"] for r in records], ["Noir", "Vu"])
            self.assertEqual([r["path-bytes"] for r in records],
                             [os.fsencode(track), os.fsencode(inside)], "the exact bytes")
            with desktop.Player(display, PLAYER, args=[document], env={"HOME": home}) as player:
                window = player.window()
                display.wait_title(window, r"^Noir$")
                self.play(display, window)

    def add_panel(self, display, window):
        display.key(window, "ctrl+shift+o")
        panel = display.wait_window("^Add Music$")
        display.focus(panel)  # a slow start maps the panel before it takes the keys
        return panel

    def play(self, display, window):
        with desktop.Monitor() as monitor:
            display.key(window, "space")
            self.assertTrue(monitor.wait_frequency(420, 460), "Space plays the track")
            display.key(window, "space")
            self.assertTrue(monitor.wait_silence(), "Space again pauses")


if __name__ == "__main__":
    unittest.main()
