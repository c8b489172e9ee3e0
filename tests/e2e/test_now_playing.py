"""What plays, as the desktop and a screen reader see it: the window title (_NET_WM_NAME) names
the current track, and the track table numbers the tracks, marks the one that plays and shows
each one's length."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]
DRAG_SOURCE = os.environ["PLATTERLY_DRAG_SOURCE"]


class NowPlaying(unittest.TestCase):
    def test_title_and_track_table_follow_what_plays(self):
        """Drives: an XDND drop of a folder on the main window, Ctrl+Right, Space, Ctrl+I (XTest);
        reads the title with xprop and the popover's table through AT-SPI."""
        with tempfile.TemporaryDirectory() as music, desktop.AccessibilityBus(), \
                desktop.Display() as display:
            folder = os.path.join(music, "Album")
            os.mkdir(folder)
            desktop.tone(os.path.join(folder, "01.wav"), 3, 440,
                         tags={"title": "Blue", "artist": "Ann", "album": "Colours"})
            desktop.tone(os.path.join(folder, "02.wav"), 65, 660, rate=8000, channels=1,
                         tags={"title": "Grün [*] 緑", "artist": "Bob", "album": "Colours"})
            desktop.tone(os.path.join(folder, "03 Untagged.wav"), 2, 550)
            with desktop.Player(display, PLAYER) as player:
                window = player.window()
                self.assertEqual(display.title(window), "Platterly")
                # The drop is an edit: the marker stays at the end.
                desktop.drop(display, player, [folder], r"^Blue — Ann\*$")

                with desktop.Monitor() as monitor:
                    display.key(window, "ctrl+Right")
                    display.wait_title(window, r"^Grün \[\*\] 緑 — Bob\*$")
                    self.assertTrue(monitor.wait_frequency(620, 700), "the second track plays")

                display.key(window, "ctrl+i")
                desktop.wait_accessible("dialog", "^Album Info$")
                table = desktop.wait_accessible("table", "^Tracks$")
                self.assertEqual([h["name"] for h in table["column_headers"]],
                                 ["#", "Title", "Artist", "Album", "Time"])
                self.assertEqual(table["cells"], [
                    ["1", "Blue", "Ann", "Colours", "0:03"],
                    ["2, playing", "Grün [*] 緑", "Bob", "Colours", "1:05"],
                    ["3", "Unknown", "Unknown", "Unknown", "0:02"],
                ])
                # The untagged track is named by its file.
                display.key(None, "Down")
                display.wait_title(window, r"^03 Untagged\*$")
                display.key(None, "space")
                table = desktop.wait_accessible("table", "^Tracks$")
                self.assertEqual(table["cells"][1][0], "2, paused")


if __name__ == "__main__":
    unittest.main()
