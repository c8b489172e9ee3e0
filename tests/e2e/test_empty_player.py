"""The empty player says what to do under its drop picture, and the commands that need tracks
(Play/Pause, Next, Previous, Save, Album Info) stay greyed out until it has some."""
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]
DRAG_SOURCE = os.environ["PLATTERLY_DRAG_SOURCE"]


def hint_pixels(player, window):
    """Light pixels in the band below the drop picture's record, where the line is written."""
    x, y, w, h = player.cover_area(window)
    side = min(w, h)
    left, top = x + (w - side) // 2, y + (h - side) // 2
    band = player.display.shot(left + 60 * side // 512, top + 426 * side // 512,
                               392 * side // 512, 40 * side // 512)
    return sum(1 for j in range(band.height) for i in range(band.width) if band.luma(i, j) > 170)


def menu_items(player, window, title_x):
    """Opens the menu under that title with a real click and tells, for each item from the top,
    whether it is enabled (dark text) or greyed out (grey text)."""
    display = player.display
    x, y, _, _ = display.geometry(window)
    before = player.windows()
    display.click(x + title_x, y + 9)
    popup = player.wait_other_window(before, 5)

    def read():
        px, py, pw, ph = display.geometry(popup)
        # Text only, away from the frame.
        shot = display.shot(px + 4, py + 2, pw - 24, ph - 4)
        items, band = [], []
        for row in range(shot.height):
            lumas = [shot.luma(col, row) for col in range(shot.width)]
            darkest = min(lumas)
            inked = sum(1 for v in lumas if v < 200)
            # Separators are long thin lines across the menu, text is shorter runs of ink.
            if darkest < 200 and inked < shot.width * 0.6:
                band.append(darkest)
            elif band:
                if len(band) >= 6:  # a line of text, not a stray edge
                    items.append(min(band) < 90)
                band = []
        return items

    # Drawn some time after it maps: read until two readings in a row find the same items.
    deadline = time.monotonic() + 10
    items, last = read(), None
    while (not items or items != last) and time.monotonic() < deadline:
        last, items = items, read()
    display.key(popup, "Escape")
    display.wait_gone(popup)
    return items


def wait_hint(player, window, shown, timeout=10):
    """hint_pixels() once shown(it) holds or the time is up: the window is drawn anew after it
    maps and after a drop."""
    deadline = time.monotonic() + timeout
    while not shown(pixels := hint_pixels(player, window)) and time.monotonic() < deadline:
        time.sleep(0.1)
    return pixels


class EmptyPlayer(unittest.TestCase):
    def test_empty_player_says_what_to_do_and_greys_out_commands_needing_tracks(self):
        """Starts the empty player, reads the pixels under its drop picture and its window icon, opens the Album and Controls menus with real clicks and reads which items are greyed; then drops a track by XDND and reads them again."""
        with tempfile.TemporaryDirectory() as music, desktop.Display() as display, \
                desktop.Player(display, PLAYER) as player:
            window = player.window()
            self.assertGreater(wait_hint(player, window, lambda n: n > 60), 60,
                               "a line of text under the picture")
            # The window icon, set once the window is up, in the sizes a window manager draws.
            icon = desktop._run("xprop", "-id", str(window), "_NET_WM_ICON", env=display.env(),
                                check=False).stdout
            for size in ("16 x 16", "32 x 32", "64 x 64", "128 x 128"):
                self.assertIn(f"Icon ({size})", icon)
            # New Album, Open…, Open Recent, Add Music…, Save, Album Info, Quit; Play/Pause,
            # Previous, Next, then Repeat Album and Show Lyrics, choices that need no tracks.
            self.assertEqual(menu_items(player, window, 28),
                             [True, True, True, True, False, False, True])
            self.assertEqual(menu_items(player, window, 88), [False, False, False, True, True])

            track = os.path.join(music, "01 Track.wav")
            desktop.tone(track, 1)
            desktop.drop(display, player, [track])
            self.assertLess(wait_hint(player, window, lambda n: n < 10), 10,
                            "the line goes with the first track")
            self.assertEqual(menu_items(player, window, 28), [True] * 7)
            self.assertEqual(menu_items(player, window, 88), [True] * 5)


if __name__ == "__main__":
    unittest.main()
