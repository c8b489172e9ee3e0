"""Pictures of the player's main states on an X server of its own (Xvfb), each cropped to the
player's windows: empty, with the demo album and its cover, the feedback overlay, the album
popover, help, an alert. The end-to-end harness (tests/e2e/desktop.py) drives it; the caller
gives the sound server and a home of its own (scripts/screenshots.sh does).
    python3 scripts/screenshots.py BUILD OUT
"""
import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import desktop  # noqa: E402


def settled(display, area, timeout=5):
    """The pixels of the area once two looks a tenth of a second apart agree: the windows have
    painted (a fade or a first frame finished)."""
    last = pixels(display, area)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        time.sleep(0.1)
        now = pixels(display, area)
        if now.rgb == last.rgb:
            return now
        last = now
    return last


def pixels(display, area):
    rows = display.pixels(*area)
    return desktop.Shot(area[2], area[3], bytes(c for row in rows for pixel in row for c in pixel))


def bounds(display, windows):
    """(x, y, width, height) around the windows, inside the screen."""
    rects = [display.geometry(w) for w in windows]
    left = max(0, min(x for x, _, _, _ in rects))
    top = max(0, min(y for _, y, _, _ in rects))
    width, height = display.screen_size()
    right = min(width, max(x + w for x, _, w, _ in rects))
    bottom = min(height, max(y + h for _, y, _, h in rects))
    return left, top, right - left, bottom - top


def save(display, windows, path, shot=None):
    area = bounds(display, windows)
    shot = shot or settled(display, area)
    desktop.write_png(path, shot.width, shot.height,
                      lambda y: shot.rgb[3 * y * shot.width: 3 * (y + 1) * shot.width])
    print(path)


def main(build, out):
    os.makedirs(out, exist_ok=True)
    player_binary = os.path.join(build, "platterly")
    demo = os.path.join(build, "demo", "Demo.album")
    if not os.path.exists(demo):
        raise SystemExit(f"no demo album at {demo} (the build makes it with ffmpeg)")
    picture = lambda name: os.path.join(out, name + ".png")  # noqa: E731
    with desktop.Display("1024x700x24") as display:
        # Xvfb draws the pointer into the pictures: out of the way, in the screen's corner.
        display.xdotool("mousemove", 1023, 699)
        with desktop.Player(display, player_binary) as player:
            save(display, [player.window()], picture("1-empty"))

        with desktop.Player(display, player_binary, [demo]) as player:
            main_window = player.window()
            display.wait_title(main_window, "Morning Chord")
            save(display, [main_window], picture("2-album"))
            # The overlay shows for a moment and fades: taken at its height, not once settled.
            display.key(main_window, "space")
            time.sleep(0.3)
            save(display, [main_window], picture("3-overlay"),
                 pixels(display, bounds(display, [main_window])))
            display.key(main_window, "space")  # paused again for the rest

            display.key(main_window, "ctrl+i")
            popover = player.wait_other_window([main_window])
            save(display, [main_window, popover], picture("4-popover"))
            display.key(None, "Escape")
            display.wait_gone(popover)

            display.key(main_window, "F1")
            help_window = player.wait_other_window([main_window])
            save(display, [main_window, help_window], picture("5-help"))

        # An album whose audio files went away: play shows the missing-files alert.
        with tempfile.TemporaryDirectory() as scratch:
            gone = os.path.join(scratch, "Gone.album")
            with open(demo) as f:
                document = f.read()
            with open(gone, "w") as f:
                f.write(re.sub(r"<string>/[^<]*\.mp3</string>",
                               "<string>/nonexistent/gone.mp3</string>", document))
            with desktop.Player(display, player_binary, [gone]) as player:
                main_window = player.window()
                display.key(main_window, "space")
                alert = player.alert(main_window)
                save(display, [main_window, alert], picture("6-alert"))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
