"""The track list in the album popover, as a user meets it: the real pointer drags rows, the
keyboard works as soon as Ctrl+I opens it, and the popover stays on the screen."""
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]
LETTERS = "WXYZ"


def highlighted(pixel):
    """The selection's colour (and the drop line's): a saturated blue."""
    r, g, b = pixel
    return b - r > 60


def runs(lines):
    """Consecutive screen lines, grouped."""
    groups = []
    for y in lines:
        if groups and groups[-1][-1] + 1 == y:
            groups[-1].append(y)
        else:
            groups.append([y])
    return groups


class Popover:
    """The open popover on the screen, and where its rows are: found from the pixels of the
    selected row, as the eye finds them."""

    def __init__(self, display, window):
        self.display = display
        self.window = window
        self.x, self.y, self.width, self.height = display.geometry(window)

    def band_rows(self):
        """Screen lines of the popover that are mostly the selection's colour."""
        rows = self.display.pixels(self.x, self.y, self.width, self.height)
        return [self.y + i for i, row in enumerate(rows)
                if sum(map(highlighted, row)) > len(row) // 2]

    def measure(self):
        """Finds the first row's top and the row height from the selected first row."""
        deadline = time.monotonic() + 10
        while True:
            lines = self.band_rows()
            if lines and lines[-1] - lines[0] + 1 == len(lines):
                break
            if time.monotonic() > deadline:
                raise AssertionError(f"no single selected row in view: {lines}")
            time.sleep(0.1)
        self.row_top, self.row_height = lines[0], len(lines)

    def wait_selected(self, rows, timeout=10):
        """Waits until each of the rows shows as selected."""
        deadline = time.monotonic() + timeout
        while True:
            band = set(self.band_rows())
            if all(self.row_y(row) in band for row in rows):
                return
            if time.monotonic() > deadline:
                raise AssertionError(f"rows {rows} are not all selected")
            time.sleep(0.05)

    def row_y(self, row, fraction=0.5):
        return self.row_top + int(self.row_height * (row + fraction))

    def point(self, row, fraction=0.5):
        return self.x + self.width // 2, self.row_y(row, fraction)


class TrackListCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.document = os.path.join(self.folder.name, "Letters.album")

    def tearDown(self):
        self.folder.cleanup()

    def letters_document(self):
        """The album W, X, Y, Z, as a document that the player opens at start."""
        desktop.album_document(self.document, [
            (f"/music/{c}.wav", c, "Artist", "Letters") for c in LETTERS])
        return self.document

    def open_popover(self, display, player):
        window = player.window()
        display.key(window, "ctrl+i")
        popover = Popover(display, player.wait_other_window([window]))
        return window, popover

    def save_and_read(self, display, window):
        """Closes the popover with Esc, saves with Ctrl+S, and reads the document back."""
        display.key(None, "Escape")
        display.key(window, "ctrl+s")
        display.wait_edited(window, False)  # saved: the edited marker is gone
        return "".join(desktop.document_titles(self.document))


class DragRows(TrackListCase):
    def test_dragged_rows_land_where_the_line_shows_and_are_saved(self):
        """Drives: Ctrl+I, clicks and Ctrl+clicks on rows, a real pointer drag onto the gap
        above a row, the top or below the last row; Esc, Ctrl+S; reads the saved document."""
        cases = [
            # name, rows to select (first one clicked, others Ctrl+clicked), row pressed,
            # drop row (the row above which it lands; 4 is below the last), saved order
            ("one row down between rows", [0], 0, 3, "XYWZ"),
            ("one row above the first", [3], 3, 0, "ZWXY"),
            ("a selected block below the last row", [0, 2], 0, 4, "XZWY"),
        ]
        for name, selected, pressed, drop_row, expected in cases:
            with self.subTest(name), desktop.Display() as display, \
                    desktop.Player(display, PLAYER, [self.letters_document()]) as player:
                window, popover = self.open_popover(display, player)
                popover.measure()
                display.click(*popover.point(selected[0]))
                for row in selected[1:]:
                    display.xdotool("keydown", "ctrl")
                    display.click(*popover.point(row))
                    display.xdotool("keyup", "ctrl")
                popover.wait_selected(selected)

                if drop_row < len(LETTERS):
                    target = popover.point(drop_row, 0.25)  # upper half: lands above it
                else:
                    target = popover.point(len(LETTERS), 0.75)  # the empty space below
                line_y = popover.row_y(drop_row, 0)
                seen = {}

                def thin_line(lines):
                    return [run for run in runs(lines)
                            if len(run) <= 3 and any(abs(y - line_y) <= 2 for y in run)]

                def look():
                    # Drawn once the drag has reached the target: wait for it there.
                    deadline = time.monotonic() + 10
                    while True:
                        seen["lines"] = popover.band_rows()
                        if thin_line(seen["lines"]) or time.monotonic() > deadline:
                            return
                        time.sleep(0.05)

                display.drag(popover.point(pressed), target, before_release=look)
                self.assertTrue(thin_line(seen["lines"]), f"a thin insertion line at y={line_y}: {seen['lines']}")
                self.assertEqual(self.save_and_read(display, window), expected)


class KeyboardInTheList(TrackListCase):
    def test_ctrl_i_opens_the_list_ready_for_down_and_delete(self):
        """Drives: Ctrl+I on the main window, then Down and Delete with no click, Esc, Ctrl+S;
        reads the saved document."""
        with desktop.Display() as display, \
                desktop.Player(display, PLAYER, [self.letters_document()]) as player:
            window, popover = self.open_popover(display, player)
            popover.measure()  # shown with its first row selected: no click, no other wait
            display.key(None, "Down", "Delete")
            self.assertEqual(self.save_and_read(display, window), "WYZ")


class PopoverOnTheScreen(TrackListCase):
    def test_popover_and_every_column_lie_inside_the_screen(self):
        """Drives: the main window moved to the middle of a 1280x800 screen, where window
        managers place it (xdotool windowmove), then Ctrl+I, at device pixel ratios 1 and 2;
        reads the popover's X geometry and its column headers' extents through AT-SPI."""
        for scale in ("1", "2"):
            with self.subTest(scale=scale), desktop.Display("1280x800x24") as display, \
                    desktop.AccessibilityBus(), \
                    desktop.Player(display, PLAYER, [self.letters_document()],
                                   env={"QT_SCALE_FACTOR": scale}) as player:
                window = player.window()
                screen_width, screen_height = display.screen_size()
                _, _, width, height = display.geometry(window)
                display.xdotool("windowmove", "--sync", window, (screen_width - width) // 2,
                                (screen_height - height) // 2)
                window, popover = self.open_popover(display, player)
                self.assertGreaterEqual(popover.x, 0)
                self.assertGreaterEqual(popover.y, 0)
                self.assertLessEqual(popover.x + popover.width, screen_width)
                self.assertLessEqual(popover.y + popover.height, screen_height)

                table = desktop.wait_accessible("table")
                dialog = desktop.wait_accessible("dialog", "^Album Info$")
                dx, dy, dw, dh = dialog["extents"]
                names = [h["name"] for h in table["column_headers"]]
                self.assertEqual(names, ["#", "Title", "Artist", "Album", "Time"])
                for header in table["column_headers"]:
                    x, y, w, h = header["extents"]
                    self.assertGreaterEqual(w, 40, f"{header['name']} is wide enough to read")
                    self.assertTrue(dx <= x and x + w <= dx + dw,
                                    f"{header['name']} at {x}+{w} inside the popover {dx}+{dw}")


if __name__ == "__main__":
    unittest.main()
