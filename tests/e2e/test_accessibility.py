"""What a screen reader finds of the running player, read through AT-SPI as a screen reader
reads it."""
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]


class ScreenReader(unittest.TestCase):
    def setUp(self):
        self.music = tempfile.TemporaryDirectory()
        tracks = []
        for i, frequency in enumerate((440, 660)):
            path = os.path.join(self.music.name, f"{i + 1:02} Tone.wav")
            desktop.tone(path, 20, frequency)
            tracks.append((path, f"Tone {frequency}", "Tones", "Pitches"))
        self.document = os.path.join(self.music.name, "Tones.album")
        desktop.album_document(self.document, tracks)

    def tearDown(self):
        self.music.cleanup()

    def test_cover_play_state_popover_and_table_have_roles_and_names(self):
        """Drives: the player started on a switched-on accessibility bus; Space twice and
        Ctrl+I typed into the main window (XTest); reads the AT-SPI tree after each."""
        with desktop.AccessibilityBus(), desktop.Display() as display, \
                desktop.Player(display, PLAYER, [self.document]) as player:
            window = player.window()
            # The window is named by its current track.
            frame = desktop.wait_accessible("frame", "^Tone 440 — Tones$")
            self.assertTrue(desktop.accessibles(frame, "image", "^Album Cover$"), frame)
            desktop.wait_accessible("panel", "^Stopped: Tone 440 — Tones$")
            display.key(window, "space")
            desktop.wait_accessible("panel", "^Playing: Tone 440 — Tones$")
            display.key(window, "space")
            desktop.wait_accessible("panel", "^Paused: Tone 440 — Tones$")

            display.key(window, "ctrl+i")
            desktop.wait_accessible("dialog", "^Album Info$")
            frame = desktop.wait_accessible("frame", "^Tone 440 — Tones$")
            dialogs = desktop.accessibles(frame, "dialog", "^Album Info$")
            self.assertEqual(len(dialogs), 1, "the popover is found inside the main window")
            tables = desktop.accessibles(dialogs[0], "table", "^Tracks$")
            self.assertEqual(len(tables), 1, dialogs[0])
            table = tables[0]
            self.assertEqual(table["rows"], 2)
            self.assertEqual([h["name"] for h in table["column_headers"]],
                             ["#", "Title", "Artist", "Album", "Time"])
            self.assertEqual({h["role"] for h in table["column_headers"]},
                             {"table column header"})
            self.assertEqual(table["row_descriptions"], ["Track 1", "Track 2"])
            # The paused track's number says so; the lengths come from the files' headers.
            self.assertEqual(table["cells"], [["1, paused", "Tone 440", "Tones", "Pitches", "0:20"],
                                              ["2", "Tone 660", "Tones", "Pitches", "0:20"]])

    def test_player_stays_off_the_bus_until_a_screen_reader_asks(self):
        """Drives: the player started beside an accessibility bus that no screen reader has
        switched on; looks for it in the AT-SPI tree."""
        with desktop.AccessibilityBus(enabled=False), desktop.Display() as display, \
                desktop.Player(display, PLAYER, [self.document]) as player:
            player.window()
            # An absence: the player would register soon after its window shows, so it is
            # looked for after a whole second, not at once.
            time.sleep(1)
            self.assertIsNone(desktop.accessible_tree())


if __name__ == "__main__":
    unittest.main()
