"""The player on a Wayland compositor (headless sway, tests/e2e/wayland.py): what a user does
most, with the compositor's own drag and drop, moves, popups and activation. One compositor
serves the whole file; each test starts its own players."""
import contextlib
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402
import wayland  # noqa: E402
from test_cover_sharpness import checks  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]
DRAG_SOURCE = os.environ["PLATTERLY_DRAG_SOURCE"]
compositor = None


def setUpModule():
    global compositor
    compositor = wayland.Compositor().__enter__()


def tearDownModule():
    compositor.__exit__(None, None, None)


def tones(folder, frequencies, seconds=20):
    """Tone tracks named in album order, one per frequency; returns their paths."""
    os.makedirs(folder, exist_ok=True)
    paths = []
    for i, frequency in enumerate(frequencies):
        path = os.path.join(folder, f"{i + 1:02} Tone {frequency}.wav")
        desktop.tone(path, seconds, frequency)
        paths.append(path)
    return paths


def centre(window):
    x, y, w, h = compositor.geometry(window)
    return x + w // 2, y + h // 2


class DropAndKeys(unittest.TestCase):
    def test_dropped_files_and_folder_play_and_skip_by_keys(self):
        """Drives: a Wayland drag from a second client (files, then a folder) onto the main
        window, then Space and Ctrl+Right from the virtual keyboard; listens at the sink's
        monitor for each track's pitch."""
        with tempfile.TemporaryDirectory() as music:
            folder = os.path.join(music, "Album")
            cases = {"files": tones(music, (440, 660)), "folder": [folder]}
            tones(folder, (440, 660))
            for what, dropped in cases.items():
                with self.subTest(what), desktop.Player(compositor, PLAYER) as player:
                    window = desktop.drop(compositor, player, dropped)
                    with desktop.Monitor() as monitor:
                        compositor.key(window, "space")
                        self.assertTrue(monitor.wait_frequency(400, 480), "Space plays track 1")
                        compositor.key(window, "ctrl+Right")
                        self.assertTrue(monitor.wait_frequency(620, 700),
                                        "Ctrl+Right plays track 2")

    def test_space_typed_as_the_window_appears_plays(self):
        """Drives: Space from the virtual keyboard the moment the compositor gives a new
        player's window the focus, before Qt has taken the window for active, in three
        launches; listens at the sink's monitor."""
        with tempfile.TemporaryDirectory() as music:
            document = os.path.join(music, "Tones.album")
            desktop.album_document(document, tones(music, (440,), 5))
            for launch in range(3):
                with self.subTest(launch=launch):
                    events = wayland.WindowEvents(compositor, ("org.platterly", ["space"]))
                    with contextlib.closing(events), desktop.Monitor() as monitor, \
                            desktop.Player(compositor, PLAYER, [document]):
                        events.next("focus", "org.platterly", timeout=30)
                        self.assertTrue(monitor.wait_sound(5), "Space plays")

    def test_ctrl_q_quits(self):
        """Drives: Ctrl+Q on the main window of a player with an album document."""
        with tempfile.TemporaryDirectory() as music:
            document = os.path.join(music, "Tones.album")
            desktop.album_document(document, tones(music, (440,), 2))
            with desktop.Player(compositor, PLAYER, [document]) as player:
                window = player.window()
                compositor.wait_title(window, "Tone 440")
                compositor.key(window, "ctrl+q")
                self.assertEqual(player.process.wait(10), 0)

    def test_add_music_takes_a_latin1_name_by_keys(self):
        """Drives: Ctrl+Shift+O, then Down and Return in the panel from the virtual keyboard,
        on a music folder whose one file has a Latin-1 name; Space; listens at the monitor."""
        with tempfile.TemporaryDirectory() as home, desktop.AccessibilityBus():
            music = os.path.join(home, "Music")
            os.makedirs(music)
            track = os.fsdecode(os.fsencode(music) + b"/caf\xe9.wav")
            desktop.tone(track, 20, 440, tags={"title": "Caf"})
            with desktop.Player(compositor, PLAYER, env={"HOME": home}) as player:
                window = player.window()
                compositor.key(window, "ctrl+shift+o")
                panel = compositor.wait_window("^Add Music$")
                desktop.wait_accessible("list item", "^caf\ufffd\\.wav$")  # shown readable
                compositor.key(panel, "Down", "Return")
                compositor.wait_gone(panel)
                compositor.wait_title(window, "^Caf\\*$")
                with desktop.Monitor() as monitor:
                    compositor.key(window, "space")
                    self.assertTrue(monitor.wait_frequency(400, 480), "Space plays it")


class Windows(unittest.TestCase):
    def test_help_closes_with_escape(self):
        """Drives: F1 on the main window, then Esc in the help window."""
        with desktop.Player(compositor, PLAYER) as player:
            window = player.window()
            compositor.key(window, "F1")
            help_window = compositor.wait_window("^Platterly Help$")
            self.assertEqual(compositor.focused(), help_window, "the help takes the keyboard")
            compositor.key(help_window, "Escape")
            compositor.wait_gone(help_window, timeout=5)

    def test_dragging_the_cover_moves_the_window(self):
        """Drives: the virtual pointer pressed on the cover, moved up and left and released;
        reads the window's place from the compositor. The compositor moves the window itself
        (an interactive move), as it does for its title bars."""
        with desktop.Player(compositor, PLAYER) as player:
            window = player.window()
            x, y, _, _ = compositor.geometry(window)
            start = centre(window)
            compositor.drag(start, (start[0] - 200, start[1] - 100))
            deadline = time.monotonic() + 5
            while compositor.geometry(window)[:2] == (x, y) and time.monotonic() < deadline:
                time.sleep(0.05)
            moved_x, moved_y, _, _ = compositor.geometry(window)
            # The move starts once the pointer has gone a few pixels: the window follows from
            # there.
            self.assertAlmostEqual(moved_x - x, -200, delta=30)
            self.assertAlmostEqual(moved_y - y, -100, delta=30)

    def test_second_launch_hands_over_and_activates_the_running_window(self):
        """Drives: a player with one album, the keyboard then on another client's window; a
        second launch with another album and the activation token a launcher would give it
        (XDG_ACTIVATION_TOKEN); reads the running window's title and the focus from the
        compositor."""
        with tempfile.TemporaryDirectory() as music:
            first, second = (os.path.join(music, f"{name}.album") for name in ("First", "Second"))
            desktop.album_document(first, [(tones(music, (440,), 5)[0], "One", "A", "First")])
            desktop.album_document(second, [(os.path.join(music, "02.wav"), "Two", "B", "Second")])
            with desktop.Player(compositor, PLAYER, [first]) as player:
                window = player.window()
                compositor.wait_title(window, "^One")
                other = desktop.DragSource(compositor, DRAG_SOURCE, [first])
                try:
                    compositor.focus(other.window)
                    self.assertEqual(compositor.focused(), other.window)
                    token = compositor.activation_token()
                    launch = subprocess.run(
                        [PLAYER, second], env=compositor.env({"XDG_ACTIVATION_TOKEN": token}),
                        capture_output=True, timeout=30)
                    self.assertEqual(launch.returncode, 0, launch.stderr[-2000:])
                    compositor.wait_title(window, "^Two")
                    deadline = time.monotonic() + 5
                    while compositor.focused() != window and time.monotonic() < deadline:
                        time.sleep(0.05)
                    self.assertEqual(compositor.focused(), window,
                                     "the running window is activated")
                    self.assertEqual(len(player.windows()), 1)
                finally:
                    other.close()


def changed_box(before, after):
    """(x, y, width, height) around the pixels that differ between two shots of one area."""
    rows = [y for y in range(before.height)
            if before.rgb[3 * y * before.width:3 * (y + 1) * before.width]
            != after.rgb[3 * y * after.width:3 * (y + 1) * after.width]]
    if not rows:
        return None
    left, right = before.width, 0
    for y in rows:
        a = before.rgb[3 * y * before.width:3 * (y + 1) * before.width]
        b = after.rgb[3 * y * after.width:3 * (y + 1) * after.width]
        first = next(i for i in range(len(a)) if a[i] != b[i]) // 3
        last = next(i for i in range(len(a) - 1, -1, -1) if a[i] != b[i]) // 3
        left, right = min(left, first), max(right, last)
    return left, rows[0], right - left + 1, rows[-1] - rows[0] + 1


class TrackListPopover(unittest.TestCase):
    def test_popover_shows_whole_on_the_screen_and_takes_the_keyboard(self):
        """Drives: the main window moved to the screen's bottom right corner, where the
        popover cannot open beside it, then Ctrl+I; compares the popover's place on the screen
        (its pixels) with its size as a screen reader reads it (AT-SPI); then Down and Delete
        with no click, Esc and Ctrl+S, and reads the saved document."""
        with tempfile.TemporaryDirectory() as folder, desktop.AccessibilityBus():
            document = os.path.join(folder, "Letters.album")
            desktop.album_document(document, [(f"/music/{c}.wav", c, "Artist", "Letters")
                                              for c in "WXYZ"])
            screen_width, screen_height = compositor.screen_size()
            with desktop.Player(compositor, PLAYER, [document]) as player:
                window = player.window()
                _, _, width, height = compositor.geometry(window)
                compositor.place(window, screen_width - width, screen_height - height)
                before = compositor.shot(0, 0, screen_width, screen_height)
                compositor.key(window, "ctrl+i")
                _, _, popover_width, popover_height = desktop.wait_accessible(
                    "dialog", "^Album Info$")["extents"]
                # Drawn when two pictures in a row agree.
                box, previous = None, ()
                deadline = time.monotonic() + 10
                while (box is None or box != previous) and time.monotonic() < deadline:
                    previous = box
                    box = changed_box(before, compositor.shot(0, 0, screen_width, screen_height))
                self.assertIsNotNone(box, "the popover shows")
                x, y, w, h = box
                self.assertTrue(0 <= x and x + w <= screen_width and 0 <= y
                                and y + h <= screen_height, f"{box} on the screen")
                self.assertGreaterEqual(w, popover_width, f"all of it shows: {box}")
                self.assertGreaterEqual(h, popover_height, f"all of it shows: {box}")
                compositor.key(None, "Down", "Delete", "Escape")
                compositor.key(window, "ctrl+s")
                compositor.wait_edited(window, False)
                self.assertEqual("".join(desktop.document_titles(document)), "WYZ")


class CoverAtFractionalScales(unittest.TestCase):
    def test_cover_is_sharp_and_fills_its_area_at_1_25_and_1_5(self):
        """Drives: a track and a 1024-pixel picture of small squares dropped by Wayland drag and
        drop, at output scale 1, then 1.25 and 1.5 (sway's `output ... scale`); compares the
        screen's pixels of the cover with those at scale 1, and reads its edges."""
        with tempfile.TemporaryDirectory() as music:
            track = os.path.join(music, "01 Track.wav")
            desktop.tone(track, 1)
            cover = os.path.join(music, "cover.png")
            checks(cover)
            # Sharpness, per physical pixel, of the cover's middle at each scale; larger
            # squares on the screen have fewer edges per pixel, in proportion to the scale.
            seen = {}
            try:
                for scale in (1, 1.25, 1.5):
                    compositor.set_scale(scale)
                    with self.subTest(scale=scale), desktop.Player(compositor, PLAYER) as player:
                        window = player.window()

                        def shoot_middle():
                            x, _, w, _ = compositor.geometry(window)
                            area = player.cover_area(window)
                            return compositor.shot(x + w // 4, area[1] + area[3] // 4,
                                                   w // 2, area[3] // 2, native=True)

                        empty = shoot_middle()
                        desktop.drop(compositor, player, [track, cover], at=(0, 0))
                        # Drawn when two pictures in a row agree and are not the empty
                        # player's: a loaded machine may show the title before the cover.
                        previous = None
                        deadline = time.monotonic() + 10
                        while True:
                            middle = shoot_middle()
                            if time.monotonic() > deadline or (
                                    previous and middle.rgb == previous.rgb
                                    and middle.rgb != empty.rgb):
                                break
                            previous = middle
                        area = player.cover_area(window)
                        seen[scale] = middle.sharpness() * scale
                        if scale != 1:
                            self.assertGreater(seen[scale], 0.85 * seen[1],
                                               f"as sharp as at scale 1: {seen}")
                        # A bar beside or below the picture is one colour all along; the
                        # picture changes colour every few pixels.
                        edges = compositor.shot(*area, native=True)
                        for name, line in edge_lines(edges).items():
                            self.assertLess(longest_run(line), len(line) // 4,
                                            f"no bar at the {name}")
            finally:
                compositor.set_scale(1)


def edge_lines(shot, inset=2):
    """The pixels of a shot's left and right columns and its bottom row, a little inside."""
    return {"left": [shot.at(inset, y) for y in range(shot.height)],
            "right": [shot.at(shot.width - 1 - inset, y) for y in range(shot.height)],
            "bottom": [shot.at(x, shot.height - 1 - inset) for x in range(shot.width)]}


def longest_run(pixels):
    longest = run = 1
    for a, b in zip(pixels, pixels[1:]):
        run = run + 1 if a == b else 1
        longest = max(longest, run)
    return longest


if __name__ == "__main__":
    unittest.main()
