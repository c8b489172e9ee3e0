"""The running player on a real X server, driven from outside its process.

An X server (Xvfb) of its own, the real player binary, pointer and keys through XTest
(xdotool), file drops by XDND from a second process (platterly-drag-source), the sound
server's monitor as the ears, the screen's pixels as the eyes, and the accessibility bus as a
screen reader sees it. The sound server and the session bus are the caller's (the test
command starts private ones); HOME and the XDG folders too.
"""
import array
import contextlib
import http.server
import json
import math
import mmap
import os
import plistlib
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time


def _run(*args, check=True, **kw):
    return subprocess.run(args, check=check, capture_output=True, text=True, **kw)


class TitleWaits:
    """Waits on a window's title, for any display that can read it (self.title(window))."""

    def wait_title(self, window, pattern, timeout=15):
        """Waits until the window's title matches the regular expression; returns it."""
        deadline = time.monotonic() + timeout
        while True:
            title = self.title(window)
            if title is not None and re.search(pattern, title):
                return title
            if time.monotonic() > deadline:
                raise TimeoutError(f"the title is {title!r}, not {pattern!r}")
            time.sleep(0.05)

    def wait_edited(self, window, edited=True, timeout=15):
        """Waits for the edited marker ("*" at the end of the title) to show or go."""
        return self.wait_title(window, r"\*$" if edited else r"[^*]$", timeout)


class Display:
    """An Xvfb server on a free display number, for the duration of a with-block."""

    def __init__(self, size="1280x800x24"):
        self.size = size

    def __enter__(self):
        # The screen's pixels, kept by the server in a file of XWD format.
        self.framebuffer = tempfile.TemporaryDirectory()
        read, write = os.pipe()
        # -noreset: by default the server resets when its last client goes, and a client
        # that connects during the reset (the player, while xdotool polls) is refused.
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", self.size, "-nolisten", "tcp",
             "-noreset", "-fbdir", self.framebuffer.name],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as f:
            while not number.endswith(b"\n"):
                chunk = f.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.name = ":" + number.decode().strip()
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(10)
        self.framebuffer.cleanup()

    def screen_size(self):
        width, height = self.size.split("x")[:2]
        return int(width), int(height)

    def pixels(self, x, y, width, height):
        """The screen's (r, g, b) pixels in that rectangle, as rows."""
        with open(os.path.join(self.framebuffer.name, "Xvfb_screen0"), "rb") as f, \
                mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as xwd:
            header = struct.unpack(">25I", xwd[:100])
            header_size, byte_order, bits = header[0], header[7], header[11]
            line, colours = header[12], header[19]
            if bits != 32:
                raise RuntimeError(f"{bits}-bit screens are not read here")
            start = header_size + colours * 12
            rows = []
            for row in range(y, y + height):
                raw = xwd[start + row * line + x * 4: start + row * line + (x + width) * 4]
                if byte_order == 0:  # LSBFirst: B, G, R, X
                    rows.append([(raw[i + 2], raw[i + 1], raw[i]) for i in range(0, len(raw), 4)])
                else:
                    rows.append([(raw[i + 1], raw[i + 2], raw[i + 3])
                                 for i in range(0, len(raw), 4)])
            return rows

    def env(self, extra=None):
        env = dict(os.environ)
        env.update({"DISPLAY": self.name, "QT_QPA_PLATFORM": "xcb"})
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra or {})
        return env

    def xdotool(self, *args, check=True, timeout=30):
        return _run("xdotool", *map(str, args), env=self.env(), check=check,
                    timeout=timeout).stdout.strip()

    def windows(self, name):
        """Ids of the mapped windows whose title matches the regular expression."""
        out = self.xdotool("search", "--onlyvisible", "--name", name, check=False)
        return [w for w in out.split() if w]

    def wait_window(self, name, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.windows(name)
            if found:
                return found[0]
            time.sleep(0.02)
        raise TimeoutError(f"no window named {name!r}")

    def wait_no_window(self, name, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.windows(name):
                return
            time.sleep(0.02)
        raise TimeoutError(f"window {name!r} still there")

    def wait_gone(self, window, timeout=15):
        """Waits until the window of that id is no longer mapped."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if window not in self.xdotool("search", "--onlyvisible", "--name", ".*",
                                          check=False).split():
                return
            time.sleep(0.02)
        raise TimeoutError(f"window {window} still there")

    def windows_of(self, pid):
        """Ids of the process's mapped windows."""
        out = self.xdotool("search", "--onlyvisible", "--pid", pid, check=False)
        return [w for w in out.split() if w]

    def main_window_of(self, pid):
        """The process's main window, found by its role: its title names the current track."""
        return next((w for w in self.windows_of(pid)
                     if self.property(w, "WM_WINDOW_ROLE") == "main"), None)

    def place(self, window, x, y):
        self.xdotool("windowmove", "--sync", window, x, y)

    def geometry(self, window):
        """(x, y, width, height) of a window on the screen."""
        out = self.xdotool("getwindowgeometry", "--shell", window)
        v = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(v["X"]), int(v["Y"]), int(v["WIDTH"]), int(v["HEIGHT"])

    def focus(self, window):
        # No window manager runs here: give the window the input focus ourselves.
        self.xdotool("windowfocus", "--sync", window, check=False)

    def wait_focus(self, window, timeout=15):
        """Waits until the window has the input focus: a player's new window takes it when the
        player has mapped it and made it its active window, ready for keys."""
        deadline = time.monotonic() + timeout
        while True:
            focused = self.xdotool("getwindowfocus", check=False)
            if focused == str(window):
                return
            if time.monotonic() > deadline:
                raise TimeoutError(f"window {window} has no focus ({focused} has)")
            time.sleep(0.02)

    def key(self, window, *keys):
        """Keys typed into the window; with no window, wherever the keyboard goes now (a
        popup that holds it, say)."""
        if window:
            self.focus(window)
        self.xdotool("key", "--clearmodifiers", "--delay", 60, *keys)

    def move_pointer(self, x, y):
        """Moves the pointer there and waits until it is. xdotool's --sync waits for a motion,
        which a move to where the pointer already is never makes: it gives up only after
        15 s."""
        out = self.xdotool("getmouselocation", "--shell")
        v = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        if (int(v["X"]), int(v["Y"])) != (int(x), int(y)):
            self.xdotool("mousemove", "--sync", x, y)

    def click(self, x, y, button=1, repeat=1):
        self.move_pointer(x, y)
        self.xdotool("click", "--repeat", repeat, "--delay", 80, button)

    def drag(self, start, end, steps=12, hold=0.15, before_release=None):
        """A real pointer drag: press at start, move in steps, release at end. Calls
        before_release(), if given, while the button is still down at the end."""
        self.move_pointer(*start)
        self.xdotool("mousedown", 1)
        time.sleep(hold)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.xdotool("mousemove", x, y)
            time.sleep(0.03)
        time.sleep(hold)
        try:
            if before_release:
                before_release()
        finally:
            self.xdotool("mouseup", 1)

    def property(self, window, name):
        """A text property of the window (xprop), or None where it has none."""
        out = _run("xprop", "-id", str(window), name, env=self.env(), check=False).stdout
        m = re.match(r'^[^=]*= "(.*)"\s*$', out, re.S)
        if not m:
            return None
        return re.sub(r'\\(.)', r'\1', m.group(1))

    def title(self, window):
        """The window's title as the desktop reads it (_NET_WM_NAME)."""
        return self.property(window, "_NET_WM_NAME")

    wait_title = TitleWaits.wait_title
    wait_edited = TitleWaits.wait_edited

    def screenshot(self, path):
        """The whole screen as a PNG (needs imagemagick's import)."""
        _run("import", "-window", "root", path, env=self.env())

    def shot(self, x, y, width, height):
        """The pixels of a screen area as they are now. The pointer goes to the screen's corner
        first: Xvfb draws it into the picture."""
        corner = [v - 1 for v in self.screen_size()]
        self.move_pointer(*corner)
        time.sleep(0.1)
        rows = self.pixels(x, y, width, height)
        return Shot(width, height, bytes(c for row in rows for pixel in row for c in pixel))

    def clipboard(self):
        """The text on the clipboard (needs xclip)."""
        return _run("xclip", "-o", "-selection", "clipboard", env=self.env(),
                    check=False).stdout


class Shot:
    """RGB pixels of a screen area, as bytes."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def luma(self, x, y):
        r, g, b = self.at(x, y)
        return (299 * r + 587 * g + 114 * b) // 1000

    def difference(self, other):
        """Mean absolute difference of the channels, 0..255; both the same size."""
        assert (self.width, self.height) == (other.width, other.height)
        return sum(abs(a - b) for a, b in zip(self.rgb, other.rgb)) / len(self.rgb)

    def sharpness(self):
        """Mean absolute difference between horizontal neighbours: edges that stay edges."""
        total = 0
        for y in range(self.height):
            row = self.rgb[3 * y * self.width: 3 * (y + 1) * self.width]
            total += sum(abs(a - b) for a, b in zip(row, row[3:]))
        return total / (3 * (self.width - 1) * self.height)


def write_png(path, width, height, row):
    """A PNG whose row y holds the RGB bytes row(y) returns."""
    import struct
    import zlib

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    raw = b"".join(b"\0" + bytes(row(y)) for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


class Player:
    """The player binary on a display, with its own settings (no update check unless they
    give VQ=0)."""

    def __init__(self, display, binary, args=(), settings=None, env=None, keep_settings=False):
        """keep_settings: start with the settings the last player left, as a relaunch does."""
        self.display = display
        config = os.environ.get("XDG_CONFIG_HOME", os.path.expanduser("~/.config"))
        os.makedirs(os.path.join(config, "Platterly"), exist_ok=True)
        lines = ["[General]"] + [f"{k}={v}" for k, v in {"VQ": 1, **(settings or {})}.items()]
        if not keep_settings:
            with open(os.path.join(config, "Platterly", "Platterly.conf"), "w") as f:
                f.write("\n".join(lines) + "\n")
        # A state folder of its own unless the test gives one: a player comes back to the album
        # its predecessor left, and tests running side by side would meet each other's.
        env = dict(env or {})
        self.state = None
        if "XDG_STATE_HOME" not in env:
            self.state = tempfile.TemporaryDirectory()
            env["XDG_STATE_HOME"] = self.state.name
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen([binary, *map(str, args)], env=display.env(env),
                                        stdout=self.log, stderr=subprocess.STDOUT)

    def window(self, timeout=30):
        """The main window (its title names the current track)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            window = self.display.main_window_of(self.process.pid)
            if window:
                return window
            time.sleep(0.05)
        raise TimeoutError(f"no main window; the player's exit status {self.process.poll()}, "
                           f"its output: {self.output()[-2000:]!r}")

    def windows(self):
        """Ids of the player's mapped windows."""
        return self.display.windows_of(self.process.pid)

    def wait_other_window(self, known, timeout=10):
        """A mapped window of the player that is none of `known` (a popup, a dialog)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            others = [w for w in self.windows() if w not in known]
            if others:
                return others[0]
            time.sleep(0.05)
        raise TimeoutError("no new window of the player")

    def alert(self, main, timeout=15):
        """The player's alert on its main window."""
        return self.wait_other_window([main], timeout)

    def cover_area(self, window):
        """(x, y, width, height) of the window below its menu bar, where the cover shows."""
        x, y, w, h = self.display.geometry(window)
        edge = self.display.shot(x + w - 3, y, 1, h)  # right of the menu titles
        top = 0
        while top < h and edge.luma(0, top) > 200:  # the menu bar is light
            top += 1
        return x, y + top, w, h - top

    def output(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def quit(self, timeout=10):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.quit()
        if self.state:
            self.state.cleanup()


class DragSource:
    """A second process that drags the given files when the pointer presses on it."""

    PLACE = (1100, 650)  # out of the way of a player's window at the top left

    def __init__(self, display, binary, files, at=PLACE):
        self.display = display
        self.at = at
        self.process = subprocess.Popen(
            [binary, "--x", str(at[0]), "--y", str(at[1]), *map(str, files)],
            env=display.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise RuntimeError("drag source did not start")
        self.window = display.wait_window("^drag-source$")
        # Where a compositor placed it, out of the target's way.
        display.place(self.window, *at)

    def drop_on(self, x, y):
        """Drags onto (x, y) and releases; True when the target took the drop. Returns the
        time of the release (time.monotonic()) as the second value."""
        sx, sy, w, h = self.display.geometry(self.window)
        self.hover((sx + w // 2, sy + h // 2))
        self.display.drag((sx + w // 2, sy + h // 2), (x, y))
        released = time.monotonic()
        result = self.process.stdout.readline().strip()
        return result == "dropped", released

    def hover(self, at, timeout=10):
        """Moves the pointer about `at` until the source says it sees it: a compositor may
        show a new window before it delivers input there."""
        deadline = time.monotonic() + timeout
        step = 0
        while time.monotonic() < deadline:
            self.display.move_pointer(at[0] + step % 2, at[1])
            step += 1
            if select.select([self.process.stdout], [], [], 0.05)[0]:
                line = self.process.stdout.readline().strip()
                if line == "hover":
                    return
                raise RuntimeError(f"the drag source said {line!r}")
        raise TimeoutError("the drag source never saw the pointer")

    def close(self):
        """Ends the source; call once the target has taken the data."""
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.process.stdout.close()


def drop(display, player, items, title=None, at=DragSource.PLACE):
    """Drops the items (files, folders) from a drag source of their own (placed at `at`) on the
    middle of the player's main window, and waits until its title says the player took them:
    matches `title` (a regular expression), or else shows the edited marker, as after any drop.
    Returns the window. Any display that can place and read windows will do."""
    window = player.window()
    x, y, w, h = display.geometry(window)
    source = DragSource(display, os.environ["PLATTERLY_DRAG_SOURCE"], items, at)
    try:
        dropped, _ = source.drop_on(x + w // 2, y + h // 2)
        if not dropped:
            raise AssertionError("the player did not take the drop")
        if title is None:
            display.wait_edited(window)
        else:
            display.wait_title(window, title)
    finally:
        source.close()  # once the player has taken the data
    return window


def save_as(display, window, path):
    """Ctrl+S on a new album, the path typed over the Save panel's proposed name and Return;
    waits until the window's edited marker is gone (saved, and no alert)."""
    display.key(window, "ctrl+s")
    panel = display.wait_window("^Save As$")
    display.key(panel, "ctrl+a")
    display.xdotool("type", "--delay", 20, path)
    display.key(panel, "Return")
    display.wait_edited(window, False)


class Monitor:
    """Records the sound server's monitor of the "ci" sink: what a listener would hear."""

    def __init__(self, rate=48000, channels=2, device="ci.monitor"):
        self.rate, self.channels = rate, channels
        self.path = tempfile.mktemp(suffix=".raw")
        # Raw to stdout: parec writes each block as it comes, where a named file is written
        # in blocks of seconds. Blocks of 10 ms, so that little of a new stream's start goes
        # unrecorded; but on PipeWire a record stream's latency sets the whole graph's period,
        # and at 10 ms (256 frames) a server thread 5 ms late under load drops a period of the
        # player's sound (256 frames of silence in place of 256 frames): there 25 ms, which
        # keeps the period of 1024 frames a desktop runs at.
        pipewire = os.environ.get("PLATTERLY_SOUND_SERVER") == "pipewire"
        with open(self.path, "wb") as out:
            self.process = subprocess.Popen(
                ["parec", "--raw", f"--device={device}", "--format=s16le", f"--rate={rate}",
                 f"--channels={channels}", f"--latency-msec={25 if pipewire else 10}"],
                stdout=out, stderr=subprocess.DEVNULL)
        # A new recording gets its first samples only a second or two later (a null sink
        # renders ahead while idle): wait for them, so that a sound started before is not cut.
        deadline = time.monotonic() + 5
        while len(self.samples()) < rate * channels // 50 and time.monotonic() < deadline:
            time.sleep(0.01)
        self.started = time.monotonic()
        self.ready = len(self.samples())

    def when(self, index):
        """The monotonic time at which the sample at `index` (interleaved) was heard."""
        return self.started - (self.ready - index) / self.channels / self.rate

    def samples(self):
        """Interleaved 16-bit samples recorded so far."""
        data = array.array("h")
        try:
            with open(self.path, "rb") as f:
                raw = f.read()
        except FileNotFoundError:  # parec has not opened it yet
            return data
        data.frombytes(raw[: len(raw) // 2 * 2])
        return data

    def level(self, seconds=0.5):
        """RMS of the last `seconds`, 0..1 of full scale."""
        data = self.samples()
        tail = data[-int(self.rate * self.channels * seconds):]
        if not tail:
            return 0.0
        return math.sqrt(sum(s * s for s in tail) / len(tail)) / 32768

    def wait_sound(self, timeout=10, threshold=0.01):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.level(0.2) > threshold:
                return True
            time.sleep(0.05)
        return False

    def frequency(self, seconds=0.3):
        """The pitch of the last `seconds` in Hz, from the left channel's zero crossings."""
        data = self.samples()
        left = data[-int(self.rate * self.channels * seconds)::self.channels]
        crossings = sum(1 for a, b in zip(left, left[1:]) if (a < 0) != (b < 0))
        return crossings / 2 / (len(left) / self.rate) if left else 0.0

    def wait_frequency(self, low, high, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.level(0.3) > 0.01 and low <= self.frequency() <= high:
                return True
            time.sleep(0.05)
        return False

    def wait_silence(self, timeout=5, threshold=0.005):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.level(0.3) < threshold:
                return True
            time.sleep(0.05)
        return False

    def wait_heard_for(self, seconds, timeout=10, threshold=0.01):
        """Waits until the last `seconds` are all sound (no 2 ms of silence in them), so that
        what is read over them is the sound alone."""
        step = self.rate * self.channels // 500
        span = int(self.rate * self.channels * seconds)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            data = self.samples()
            if len(data) >= span + 2 * step:
                ends = range(len(data), len(data) - span - step, -step)
                if all(math.sqrt(sum(v * v for v in data[end - step:end]) / step) / 32768
                       > threshold for end in ends):
                    return True
            time.sleep(0.05)
        return False

    def wait_recorded(self, count, timeout=15):
        """Waits until `count` samples (interleaved) have been recorded."""
        deadline = time.monotonic() + timeout
        while len(self.samples()) < count:
            if time.monotonic() > deadline:
                raise TimeoutError(f"{len(self.samples())} samples recorded, not {count}")
            time.sleep(0.05)

    def only_jump(self, since, heard, timeout=10):
        """The one break in a counter heard since sample `since`, once half a second after it
        has been recorded too: (frame before, frame after, where). heard(samples) reads the
        frame each recorded frame says it is (see jumps), None for silence. The search starts a
        tenth of a second before `since`: the monitor may have handed over all it heard before
        the break by the time `since` was read, and a break needs a frame heard before it."""
        deadline = time.monotonic() + timeout
        while True:
            frames = heard(self.samples())
            found = jumps(frames, max(0, since // self.channels - self.rate // 10))
            if found and len(frames) - found[0][2] > self.rate // 2 or \
                    time.monotonic() > deadline:
                break
            time.sleep(0.1)
        if len(found) != 1:
            raise AssertionError(f"not one jump: heard {found}")
        return found[0]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        with contextlib.suppress(FileNotFoundError):
            os.unlink(self.path)


def jumps(frames, start=0):
    """(last frame heard before, first frame heard after, where) for each break in a run of
    counter frames from `start` on, silence (None) skipped. A frame is a number, or a tuple whose
    last item counts on while the others stay (a track and its frame)."""
    def after(frame):
        return frame + 1 if isinstance(frame, int) else (*frame[:-1], frame[-1] + 1)

    found, last = [], None
    for i in range(start, len(frames)):
        frame = frames[i]
        if frame is None:
            continue
        if last is not None and frame != after(last):
            found.append((last, frame, i))
        last = frame
    return found


class Mpris:
    """The player's media controls on the session bus, as a desktop widget reaches them
    (busctl, a process of its own)."""

    DEST = "org.mpris.MediaPlayer2.platterly"
    PATH = "/org/mpris/MediaPlayer2"
    PLAYER = "org.mpris.MediaPlayer2.Player"

    def _busctl(self, *args, check=True):
        return _run("busctl", "--user", *map(str, args), check=check, timeout=10)

    def wait(self, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self._busctl("status", self.DEST, check=False).returncode == 0:
                return
            time.sleep(0.1)
        raise TimeoutError("the player's media controls are not on the bus")

    def wait_gone(self, timeout=15):
        """Waits until no player holds the media controls' name: one that quit has let it go."""
        deadline = time.monotonic() + timeout
        while self._busctl("status", self.DEST, check=False).returncode == 0:
            if time.monotonic() > deadline:
                raise TimeoutError("the media controls' name is still taken")
            time.sleep(0.05)

    def get(self, name, interface=PLAYER):
        """A property's value, as JSON gives it (a{sv} as a dict of {"type", "data"})."""
        out = self._busctl("--json=short", "get-property", self.DEST, self.PATH, interface,
                           name).stdout
        return json.loads(out)["data"]

    def track_id(self):
        return self.get("Metadata")["mpris:trackid"]["data"]

    def call(self, method, signature="", *args):
        """Calls a Player method; answers the completed process (returncode, stderr)."""
        extra = [signature, *args] if signature else []
        # "--": a negative number is an argument, not an option.
        return self._busctl("call", "--", self.DEST, self.PATH, self.PLAYER, method, *extra,
                            check=False)

    def set(self, name, signature, value):
        return self._busctl("set-property", "--", self.DEST, self.PATH, self.PLAYER, name,
                            signature, value, check=False)


def sink_input_volumes():
    """The volume of each playback stream at the sound server, in percent of full."""
    out = _run("pactl", "list", "sink-inputs").stdout
    return [int(v) for v in re.findall(r"^\s*Volume:.*?(\d+)%", out, re.M)]


def tone(path, seconds=2.0, frequency=440, rate=44100, channels=2, volume=0.5, tags=None):
    """A WAV file holding a sine tone; tags (title, artist, album) go into its RIFF INFO list.
    frequency may be a function of the time in seconds, for a tone that tells where it is."""
    import wave
    pitch = frequency if callable(frequency) else (lambda t: frequency)
    with wave.open(str(path), "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = array.array("h")
        phase = 0.0
        for i in range(int(seconds * rate)):
            phase += 2 * math.pi * pitch(i / rate) / rate
            v = int(volume * 32767 * math.sin(phase))
            frames.extend([v] * channels)
        w.writeframes(frames.tobytes())
    if tags:
        ids = {"title": b"INAM", "artist": b"IART", "album": b"IPRD"}
        items = b""
        for key, value in tags.items():
            data = value.encode() + b"\0"
            data += b"\0" * (len(data) % 2)
            items += ids[key] + struct.pack("<I", len(data)) + data
        chunk = b"LIST" + struct.pack("<I", 4 + len(items)) + b"INFO" + items
        with open(path, "r+b") as f:
            f.seek(0, os.SEEK_END)
            f.write(chunk)
            size = f.tell() - 8
            f.seek(4)
            f.write(struct.pack("<I", size))


def album_document(path, tracks):
    """An album document of the tracks, in that order, as the player writes one. A track is
    an audio file's path (titled by its file name, the other tags "Unknown") or a tuple
    (path, title, artist, album)."""
    keys = ("path", "title", "artist", "album")
    records = []
    for track in tracks:
        if isinstance(track, (str, os.PathLike)):
            track = (str(track), os.path.basename(str(track)), "Unknown", "Unknown")
        records.append(dict(zip(keys, track)))
    with open(path, "wb") as f:
        plistlib.dump(records, f, fmt=plistlib.FMT_XML)


def document_titles(path):
    """The titles of an album document's tracks, in album order."""
    with open(path, "rb") as f:
        return [track.get("title") for track in plistlib.load(f)]


class AccessibilityBus:
    """The accessibility bus on the caller's session bus, switched on (org.a11y.Status
    IsEnabled) as a screen reader leaves it, or left off, for the duration of a with-block.
    Start it before the player: that is when the player looks."""

    def __init__(self, enabled=True):
        self.enabled = enabled

    def __enter__(self):
        self.process = subprocess.Popen(
            ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        deadline = time.monotonic() + 10
        while not self._set_enabled(self.enabled):
            if time.monotonic() > deadline:
                self.__exit__()
                raise RuntimeError("the accessibility bus did not start")
            time.sleep(0.05)
        return self

    @staticmethod
    def _set_enabled(enabled):
        return subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
             "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Set",
             "org.a11y.Status", "IsEnabled", "<true>" if enabled else "<false>"],
            capture_output=True).returncode == 0

    def __exit__(self, *exc):
        # The launcher, the bus it runs and the registry form one process group of ours.
        with contextlib.suppress(ProcessLookupError):
            os.killpg(self.process.pid, signal.SIGTERM)
        self.process.wait(10)


def accessible_tree(application="Platterly", timeout=30):
    """What a screen reader sees of the application: nested dicts of role, name, description,
    states, extents and children (text fields: text; tables: rows, column_headers,
    row_descriptions, cells), or
    None while the application is not on the accessibility bus."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "accessible_tree.py")
    out = _run(sys.executable, script, application, timeout=timeout)
    return json.loads(out.stdout)


def accessibles(tree, role=None, name=None):
    """Every object of the tree with that role and name (a regular expression), depth first."""
    found = []
    if tree is None:
        return found
    if (role is None or tree["role"] == role) and (
            name is None or re.search(name, tree["name"] or "")):
        found.append(tree)
    for child in tree["children"]:
        found.extend(accessibles(child, role, name))
    return found


def wait_accessible(role=None, name=None, timeout=15, application="Platterly"):
    """The first object with that role and name once the screen reader sees it; the last tree
    seen goes with the error otherwise."""
    deadline = time.monotonic() + timeout
    tree = None
    while time.monotonic() < deadline:
        tree = accessible_tree(application)
        found = accessibles(tree, role, name)
        if found:
            return found[0]
        time.sleep(0.2)
    raise TimeoutError(f"no accessible {role} named {name!r} in {json.dumps(tree)[:3000]}")


def need(*tools):
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        raise SystemExit(f"needs {', '.join(missing)}")


class Release:
    """Application bundles laid out, signed and packed with the release's own tools
    (tools/MakeBundle.cmake, platterly-bundle), as the build describes them in release.json:
    test builds of the player at this version ("current") and the next ("next"), which trust
    the throwaway key "key"."""

    def __init__(self):
        with open(os.environ["PLATTERLY_E2E_RELEASE"]) as f:
            self.config = json.load(f)
        self.name = self.config["name"]
        self.app_id = self.config["app_id"]
        self.key = self.config["key"]

    def version(self, release):
        return self.config[release]["version"]

    def player(self, release):
        return self.config[release]["player"]

    def bundle(self, folder, player, version, key=None, helpers=None):
        """Lays out NAME.app in folder with the given player (a build's or any program) and
        signs it for version; returns its path."""
        c = self.config
        out = os.path.join(folder, self.name + ".app")
        _run(c["cmake"], f"-DOUT={out}", f"-DPLAYER={player}",
             "-DHELPERS=" + ";".join(c["helpers"] if helpers is None else helpers),
             f"-DENGINE_DIR={c['engine_dir']}", f"-DSOURCE={c['source']}",
             f"-DAPP_ID={self.app_id}", f"-DNAME={self.name}", "-P", c["make_bundle"])
        self.sign(out, version, key)
        return out

    def sign(self, bundle, version, key=None):
        _run(self.config["bundle_tool"], "sign", bundle, key or self.key, self.app_id, version)

    def pack(self, bundle, archive):
        _run(self.config["bundle_tool"], "pack", bundle, archive)
        return archive

    def keygen(self, folder):
        """A key pair no player trusts; returns the secret key file."""
        secret = os.path.join(folder, "other.key")
        _run(self.config["bundle_tool"], "keygen", secret, os.path.join(folder, "other.pub"))
        return secret


class UpdateServer:
    """An HTTP server on 127.0.0.1 serving the given files (path -> bytes), recording the paths
    asked for."""

    def __init__(self, files=None):
        self.files = dict(files or {})
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests.append(self.path)
                body = server.files.get(self.path)
                self.send_response(200 if body is not None else 404)
                self.send_header("Content-Length", str(len(body or b"")))
                self.end_headers()
                self.wfile.write(body or b"")

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.base = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()

    def wait_request(self, path, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if path in self.requests:
                return True
            time.sleep(0.05)
        return False
