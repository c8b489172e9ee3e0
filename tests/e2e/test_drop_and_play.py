"""A folder dropped from another process becomes the album, and Space plays it."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]
DRAG_SOURCE = os.environ["PLATTERLY_DRAG_SOURCE"]


class DropAndPlay(unittest.TestCase):
    def test_dropped_folder_plays_with_space_and_pauses(self):
        with tempfile.TemporaryDirectory() as music, desktop.Display() as display:
            folder = os.path.join(music, "Album")
            os.mkdir(folder)
            for i, frequency in enumerate((440, 660)):
                desktop.tone(os.path.join(folder, f"{i + 1:02} Track.wav"), 3, frequency)
            with desktop.Player(display, PLAYER) as player:
                window = desktop.drop(display, player, [folder])  # the drop is an edit
                monitor = desktop.Monitor()
                try:
                    display.key(window, "space")
                    self.assertTrue(monitor.wait_sound(5), "Space plays the dropped album")
                    display.key(window, "space")
                    self.assertTrue(monitor.wait_silence(), "Space again pauses")
                finally:
                    monitor.stop()


if __name__ == "__main__":
    unittest.main()
