"""A reopened album's cover is as sharp as when it was dropped, at device pixel ratio 2."""
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]
DRAG_SOURCE = os.environ["PLATTERLY_DRAG_SOURCE"]
HIDPI = {"QT_SCALE_FACTOR": "2"}


def checks(path, side=1024, square=8):
    """A cover of small coloured squares: fine detail that a blurred copy loses."""
    colours = [(230, 40, 40), (20, 20, 20), (240, 240, 240), (30, 90, 220)]

    def row(y):
        out = bytearray()
        for x in range(0, side, square):
            out += bytes(colours[((x // square) + 3 * (y // square)) % 4]) * square
        return out
    desktop.write_png(path, side, side, row)


def cover_middle(display, window):
    """The middle of the cover, as the screen shows it."""
    x, y, w, h = display.geometry(window)
    side = min(w, h) // 2
    return display.shot(x + (w - side) // 2, y + h - w // 2 - side // 2, side, side)


def wait_middle(display, window, shown, timeout=15):
    """The middle of the cover once shown(shot, the shot before) holds, or the time is up: a
    cover is drawn some time after the album opens."""
    deadline = time.monotonic() + timeout
    last = cover_middle(display, window)
    while True:
        shot = cover_middle(display, window)
        if shown(shot, last) or time.monotonic() > deadline:
            return shot
        last = shot
        time.sleep(0.1)


class ReopenedCoverIsSharp(unittest.TestCase):
    def test_reopened_cover_matches_the_dropped_one(self):
        """Drops a track and a 1024-pixel cover by XDND, saves with Ctrl+S and the Save panel's keys, quits with Ctrl+Q, reopens the document from the command line at device pixel ratio 2 and compares screenshots of the cover."""
        with tempfile.TemporaryDirectory() as music, desktop.Display() as display:
            track = os.path.join(music, "01 Track.wav")
            desktop.tone(track, 1)
            cover = os.path.join(music, "cover.png")
            checks(cover)
            doc = os.path.join(music, "Sharp.album")

            with desktop.Player(display, PLAYER, env=HIDPI) as player:
                window = desktop.drop(display, player, [track, cover])
                # The dropped cover in detail, and drawn: two shots in a row alike.
                before = wait_middle(display, window, lambda shot, last: shot.sharpness() > 15
                                     and shot.difference(last) < 1)

                desktop.save_as(display, window, doc)
                self.assertTrue(os.path.exists(doc))
                display.key(window, "ctrl+q")
                player.process.wait(10)

            with desktop.Player(display, PLAYER, args=[doc], env=HIDPI) as player:
                window = player.window()
                after = wait_middle(display, window, lambda shot, _: shot.difference(before) < 3)

            self.assertGreater(before.sharpness(), 15, "the dropped cover shows its detail")
            self.assertGreater(after.sharpness(), 0.9 * before.sharpness(),
                               "the reopened cover keeps the detail")
            self.assertLess(after.difference(before), 3, "the same picture as when dropped")


if __name__ == "__main__":
    unittest.main()
