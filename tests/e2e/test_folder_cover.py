"""A dropped folder whose tracks embed no artwork shows the picture beside them (folder.png)
as its cover, and the album document saved from it carries that picture as its icon."""
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]
DRAG_SOURCE = os.environ["PLATTERLY_DRAG_SOURCE"]
COLOUR = (0xC8, 0x1E, 0xA0)


def centre(player, window):
    x, y, w, h = player.cover_area(window)
    return player.display.shot(x + w // 2 - 20, y + h // 2 - 20, 40, 40)


def wait_colour(test, player, window, timeout=10):
    """Waits until the middle of the cover is the folder picture's colour."""
    deadline = time.monotonic() + timeout
    while True:
        shot = centre(player, window)
        found = [shot.at(x, y) for x in (0, 20, 39) for y in (0, 20, 39)]
        if all(max(abs(a - b) for a, b in zip(pixel, COLOUR)) <= 12 for pixel in found):
            return
        if time.monotonic() > deadline:
            test.fail(f"the cover shows {found}, not {COLOUR}")
        time.sleep(0.1)


class FolderCover(unittest.TestCase):
    def test_folder_picture_becomes_the_cover_and_the_documents_icon(self):
        """Drops a folder of two untagged WAV tracks and folder.png by XDND, reads the cover's
        pixels, saves with Ctrl+S and the Save panel's keys, quits with Ctrl+Q, opens the
        document from the command line and reads the cover's pixels again."""
        with tempfile.TemporaryDirectory() as music, desktop.Display() as display:
            folder = os.path.join(music, "Album")
            os.mkdir(folder)
            for i in (1, 2):
                desktop.tone(os.path.join(folder, f"0{i} Track.wav"), 1,
                             tags={"title": f"Track {i}"})
            desktop.write_png(os.path.join(folder, "folder.png"), 600, 600,
                              lambda y: bytes(COLOUR) * 600)
            desktop.write_png(os.path.join(folder, "back.png"), 600, 600,
                              lambda y: b"\x10\xf0\x10" * 600)
            document = os.path.join(music, "Covered.album")
            with desktop.Player(display, PLAYER) as player:
                window = desktop.drop(display, player, [folder], r"^Track 1\*$")
                wait_colour(self, player, window)

                desktop.save_as(display, window, document)
                display.key(window, "ctrl+q")
                player.process.wait(15)

            with desktop.Player(display, PLAYER, args=[document]) as player:
                window = player.window()
                display.wait_title(window, r"^Track 1$")
                wait_colour(self, player, window)


if __name__ == "__main__":
    unittest.main()
