"""A folder dropped from another process becomes the album, and Space plays it; a drag that
passes over the window and is let go elsewhere adds nothing."""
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
                with desktop.Monitor() as monitor:
                    display.key(window, "space")
                    self.assertTrue(monitor.wait_sound(5), "Space plays the dropped album")
                    display.key(window, "space")
                    self.assertTrue(monitor.wait_silence(), "Space again pauses")

    def test_drag_let_go_elsewhere_adds_nothing_and_a_later_drop_reads_the_folder_anew(self):
        """The player reads a drag's files as it hovers: one that leaves and is let go over
        its own source must leave the album as it was, and the folder dropped afterwards is
        taken as it is then, with a file written in between."""
        with tempfile.TemporaryDirectory() as music, desktop.Display() as display:
            folder = os.path.join(music, "Album")
            os.mkdir(folder)
            desktop.tone(os.path.join(folder, "01 Low.wav"), 30, 440)
            with desktop.Player(display, PLAYER) as player:
                window = player.window()
                x, y, w, h = display.geometry(window)
                source = desktop.DragSource(display, DRAG_SOURCE, [folder])
                try:
                    sx, sy, sw, sh = display.geometry(source.window)
                    home = (sx + sw // 2, sy + sh // 2)
                    source.hover(home)

                    def back_home():
                        for i in range(1, 7):
                            display.move_pointer(x + w // 2 + (home[0] - x - w // 2) * i // 6,
                                                 y + h // 2 + (home[1] - y - h // 2) * i // 6)

                    display.drag(home, (x + w // 2, y + h // 2), before_release=back_home)
                    self.assertEqual(source.process.stdout.readline().strip(), "refused")
                finally:
                    source.close()
                desktop.tone(os.path.join(folder, "02 High.wav"), 30, 880)
                desktop.drop(display, player, [folder])
                with desktop.Monitor() as monitor:
                    display.key(window, "space")
                    self.assertTrue(monitor.wait_frequency(400, 480), "the first track plays")
                    # Next reaches the file written after the hover, not a second copy of the
                    # first: the drag let go elsewhere appended nothing.
                    display.key(window, "ctrl+Right")
                    self.assertTrue(monitor.wait_frequency(840, 920), "Next plays the second")


if __name__ == "__main__":
    unittest.main()
