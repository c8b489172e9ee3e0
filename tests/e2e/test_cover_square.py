"""The cover fills the window below the menu bar, square, with no grey bars beside it, also
after the window is resized."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]


def bars(player, window):
    """The edges of the cover's place that show no picture (the empty player's picture is dark
    to its edges; the window's grey is not)."""
    x, y, w, h = player.cover_area(window)
    shot = player.display.shot(x, y, w, h)
    edges = {"left": (1, h // 2), "right": (w - 2, h // 2), "top": (w // 2, 1),
             "bottom": (w // 2, h - 2)}
    return {name: shot.at(*at) for name, at in edges.items() if shot.luma(*at) > 90}


def settle(display, window, timeout=5):
    """The window's geometry once it has stopped changing."""
    deadline = time.monotonic() + timeout
    last = display.geometry(window)
    while time.monotonic() < deadline:
        time.sleep(0.4)
        now = display.geometry(window)
        if now == last:
            return now
        last = now
    return last


class CoverSquare(unittest.TestCase):
    def test_cover_fills_a_square_window_also_when_resized(self):
        """Starts the empty player and reads the edges of the cover's place, then resizes the window from outside (xdotool windowsize, as a window manager does) wider, then lower, reading them again."""
        with desktop.Display() as display, desktop.Player(display, PLAYER) as player:
            window = player.window()
            for size in (None, (640, 420), (640, 300)):
                with self.subTest(size=size):
                    if size:
                        display.xdotool("windowsize", window, *size)
                    settle(display, window)
                    # Drawn after it maps and after each resize: wait for the square.
                    deadline = time.monotonic() + 10
                    while True:
                        _, _, w, h = player.cover_area(window)
                        edges = bars(player, window)
                        if (abs(w - h) <= 1 and not edges) or time.monotonic() > deadline:
                            break
                        time.sleep(0.1)
                    self.assertLessEqual(abs(w - h), 1, f"the cover's place is {w} x {h}")
                    self.assertEqual(edges, {})
            _, _, w, _ = player.cover_area(window)
            self.assertLess(w, 300, "lowering the window narrowed it")


if __name__ == "__main__":
    unittest.main()
