"""A document without a cover shows the player's album-document picture, and the window after
a failed open shows the empty player's picture, never the theme's blank page."""
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]

# Places in the player's pictures (512 units a side) and their colours.
DOCUMENT_PICTURE = {"record label": ((252, 196), (0xE0, 0xA4, 0x4C)),
                    "page": ((140, 440), (0xDD, 0xD8, 0xCD)),
                    "background": ((20, 20), (0x2B, 0x2F, 0x36))}
EMPTY_PICTURE = {"record label": ((282, 292), (0xE0, 0xA4, 0x4C)),
                 "arrow": ((256, 120), (0xE8, 0xEC, 0xF2)),
                 "background": ((20, 20), (0x2B, 0x2F, 0x36))}


def shows(player, window, picture):
    """The parts of the picture that the cover does not show, with the colours found."""
    x, y, w, h = player.cover_area(window)
    side = min(w, h)
    left, top = x + (w - side) // 2, y + (h - side) // 2
    shot = player.display.shot(left, top, side, side)
    wrong = {}
    for name, ((px, py), colour) in picture.items():
        found = shot.at(px * side // 512, py * side // 512)
        if any(abs(a - b) > 28 for a, b in zip(found, colour)):
            wrong[name] = found
    return wrong


def wait_shows(player, window, picture, timeout=15):
    """As shows(), once the cover shows all of the picture or the time is up: the window is
    drawn after it maps."""
    deadline = time.monotonic() + timeout
    while (wrong := shows(player, window, picture)) and time.monotonic() < deadline:
        time.sleep(0.1)
    return wrong


class CoverPictures(unittest.TestCase):
    def test_document_without_cover_shows_the_document_picture(self):
        """Opens a document that has no cover from the command line and reads the cover's pixels."""
        with tempfile.TemporaryDirectory() as music, desktop.Display() as display:
            track = os.path.join(music, "01 Track.wav")
            desktop.tone(track, 1)
            doc = os.path.join(music, "Plain.album")
            desktop.album_document(doc, [(track, "Track", "Unknown", "Unknown")])
            with desktop.Player(display, PLAYER, args=[doc]) as player:
                window = player.window()
                self.assertEqual(wait_shows(player, window, DOCUMENT_PICTURE), {})

    def test_failed_open_shows_the_empty_player(self):
        """Opens a damaged document from the command line, dismisses the alert with Return, and reads the cover's pixels."""
        with tempfile.TemporaryDirectory() as music, desktop.Display() as display:
            doc = os.path.join(music, "Broken.album")
            with open(doc, "w") as f:
                f.write('<?xml version="1.0"?>\n<plist version="1.0">\n<array>\n<dict>')
            with desktop.Player(display, PLAYER, args=[doc]) as player:
                window = player.window()
                alert = player.alert(window)
                display.key(alert, "Return")
                display.wait_gone(alert)
                self.assertEqual(wait_shows(player, window, EMPTY_PICTURE), {})


if __name__ == "__main__":
    unittest.main()
