"""The running player on a real Wayland compositor, headless, driven from outside its process.

The compositor is sway with its headless back end and the software renderer: of the
compositors Debian ships, it is the one whose input can come from another process through
protocols a client speaks (the wlroots virtual pointer and virtual keyboard), whose windows,
their places and the focus can be read (`swaymsg -t get_tree`), and whose screen can be read
back (`grim`). It refuses to run as root, so under root it runs as a system user made for the
purpose, in a runtime folder of that user's; the clients (the player, the drag source) stay
the caller's and connect to its socket by path.

Pointer and keys come from platterly-wl-input, started with the compositor and kept for its
life, so that the seat has its keyboard and pointer before the first client comes, as a
desktop's seat has. Drops are real Wayland drags from platterly-drag-source, a second client.

Compositor has the shape of desktop.Display, so the same Player, DragSource and Monitor work
on it; window ids are sway's container ids.
"""
import contextlib
import json
import os
import pwd
import queue
import re
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time

import desktop

USER = "platterly-compositor"


def _compositor_user():
    """(uid, gid) for the compositor: the caller, or under root a system user of its own."""
    if os.geteuid() != 0:
        return None
    try:
        entry = pwd.getpwnam(USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", USER], check=True, capture_output=True)
        entry = pwd.getpwnam(USER)
    return entry.pw_uid, entry.pw_gid


class Compositor:
    """sway, headless, with one output of `size` at `scale`, for the duration of a with-block."""

    def __init__(self, size="1280x800", scale=1):
        self.size = size
        self.scale = scale
        self.input = None

    def __enter__(self):
        user = _compositor_user()
        # The compositor's user must reach its folder: the caller's temporary folder may be
        # private to the caller.
        self.folder = tempfile.mkdtemp(prefix="platterly-wl-", dir="/tmp" if user else None)
        os.chmod(self.folder, 0o755)
        self.runtime = os.path.join(self.folder, "run")
        os.mkdir(self.runtime, 0o700)
        config = os.path.join(self.folder, "config")
        with open(config, "w") as f:
            f.write(f"xwayland disable\n"
                    f"output HEADLESS-1 resolution {self.size} scale {self.scale}\n"
                    # No borders or title bars: a window's place is its content's, as under
                    # Xvfb without a window manager; and no tiling: windows keep their size.
                    "default_border none\ndefault_floating_border none\nfloating_modifier none\n"
                    'for_window [app_id=".*"] floating enable\n'
                    # A window that presents a valid activation token gets the focus, as on
                    # the common desktops (sway's default only marks it urgent).
                    "focus_on_window_activation focus\n"
                    # Gone with this process, should it end without closing the compositor.
                    f"exec sh -c 'while [ -d /proc/{os.getpid()} ]; do sleep 1; done; "
                    "swaymsg exit'\n")
        os.chmod(config, 0o644)
        env = {"PATH": "/usr/bin:/bin", "HOME": self.folder, "XDG_RUNTIME_DIR": self.runtime,
               "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
               "WLR_LIBINPUT_NO_DEVICES": "1"}
        command = ["sway", "-c", config]
        if user:
            os.chown(self.runtime, *user)
            command = ["runuser", "-u", USER, "--", "env", "-i",
                       *[f"{k}={v}" for k, v in env.items()], *command]
            env = None
        self.log = open(os.path.join(self.folder, "sway.log"), "wb")
        self.process = subprocess.Popen(command, env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        self.name = os.path.join(self.runtime, "wayland-1")
        deadline = time.monotonic() + 20
        while not self._ready():
            if self.process.poll() is not None or time.monotonic() > deadline:
                log = self._log()
                self.__exit__()
                raise RuntimeError(f"sway did not start: {log[-2000:]}")
            time.sleep(0.02)
        try:
            self.input = subprocess.Popen(
                [os.environ["PLATTERLY_WL_INPUT"]], env=self.env(), stdin=subprocess.PIPE,
                stdout=subprocess.PIPE, text=True)
            if self.input.stdout.readline().strip() != "ready":
                raise RuntimeError("platterly-wl-input did not start")
            # A keyboard's first key makes it the seat's: sent here, where no client has the
            # focus, so that no test's first key is spent on it.
            self._input("key Shift_L")
            self.background = self._grab(0, 0, 1, 1).at(0, 0)
        except BaseException:
            self.__exit__()
            raise
        return self

    def _ready(self):
        sockets = [n for n in os.listdir(self.runtime) if n.startswith("sway-ipc.")]
        if not sockets or not os.path.exists(self.name):
            return False
        self.ipc = os.path.join(self.runtime, sockets[0])
        return self.swaymsg("-t", "get_outputs", check=False).returncode == 0

    def _log(self):
        with open(os.path.join(self.folder, "sway.log"), errors="replace") as f:
            return f.read()

    def __exit__(self, *exc):
        if self.input and self.input.poll() is None:
            self.input.stdin.close()
            self.input.wait(10)
        if self.process.poll() is None:
            # runuser passes the signal on to sway.
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def env(self, extra=None):
        env = dict(os.environ)
        env.update({"WAYLAND_DISPLAY": self.name, "QT_QPA_PLATFORM": "wayland",
                    "XDG_SESSION_TYPE": "wayland"})
        env.pop("DISPLAY", None)
        env.update(extra or {})
        return env

    def swaymsg(self, *args, check=True):
        return subprocess.run(["swaymsg", "-s", self.ipc, *map(str, args)], check=check,
                              capture_output=True, text=True, timeout=30)

    def set_scale(self, scale):
        """The output's scale factor, as the desktop's display settings set it."""
        self.swaymsg("output", "HEADLESS-1", "scale", scale)
        self.scale = scale

    def _input(self, command):
        self.input.stdin.write(command + "\n")
        self.input.stdin.flush()
        answer = self.input.stdout.readline().strip()
        if answer.split(" ")[0] != "ok":
            raise RuntimeError(f"platterly-wl-input answered {answer!r} to {command!r}")
        return answer[3:]

    def activation_token(self):
        """An XDG activation token, as a launcher gets one for the program it starts."""
        return self._input("token")

    # Windows: sway's views, by container id.

    def views(self):
        """Every window on the screen: dicts of sway's tree (id, name, app_id, pid, rect,
        focused)."""
        tree = json.loads(self.swaymsg("-t", "get_tree").stdout)
        found = []

        def walk(node):
            if node.get("pid"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(tree)
        return found

    def view(self, window):
        for view in self.views():
            if str(view["id"]) == str(window):
                return view
        return None

    def windows(self, name):
        """Ids of the windows whose title matches the regular expression."""
        return [str(v["id"]) for v in self.views() if re.search(name, v.get("name") or "")]

    def windows_of(self, pid):
        """Ids of the process's windows, the first made first."""
        return [str(v["id"]) for v in sorted(self.views(), key=lambda v: v["id"])
                if v["pid"] == pid]

    def main_window_of(self, pid):
        """The process's main window: on Wayland no role tells, but it is the first made."""
        windows = self.windows_of(pid)
        if not windows:
            return None
        self.wait_drawn(windows[0])
        return windows[0]

    def wait_window(self, name, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.windows(name)
            if found:
                self.wait_drawn(found[0])
                return found[0]
            time.sleep(0.02)
        raise TimeoutError(f"no window named {name!r}")

    def wait_drawn(self, window, timeout=10):
        """Waits until the screen shows the window where the tree says it is. sway lists a
        window, or its new place, before it has applied the change to what it shows and to
        where input goes; a press there meanwhile lands on no surface, and sway takes it for
        the start of a move of the window."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            view = self.view(window)
            if view is None:
                return
            rect = view["rect"]
            shot = self._grab(rect["x"], rect["y"], rect["width"], rect["height"], scale=1)
            pixels = len(shot.rgb) // 3
            background = sum(1 for i in range(0, len(shot.rgb), 3)
                             if tuple(shot.rgb[i:i + 3]) == self.background)
            if background < pixels // 10:
                return
            time.sleep(0.02)

    def wait_no_window(self, name, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.windows(name):
                return
            time.sleep(0.02)
        raise TimeoutError(f"window {name!r} still there")

    def wait_gone(self, window, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.view(window) is None:
                return
            time.sleep(0.02)
        raise TimeoutError(f"window {window} still there")

    def geometry(self, window):
        """(x, y, width, height) of a window in the layout's logical pixels."""
        rect = self.view(window)["rect"]
        return rect["x"], rect["y"], rect["width"], rect["height"]

    def place(self, window, x, y):
        """Moves the window, as a user would by the compositor's own means."""
        self.swaymsg(f"[con_id={window}]", "move", "position", x, y)
        self.wait_drawn(window)

    def focused(self):
        """The id of the window with the keyboard focus, or None."""
        return next((str(v["id"]) for v in self.views() if v.get("focused")), None)

    def focus(self, window):
        self.swaymsg(f"[con_id={window}]", "focus")

    def title(self, window):
        view = self.view(window)
        return view.get("name") if view else None

    wait_title = desktop.TitleWaits.wait_title
    wait_edited = desktop.TitleWaits.wait_edited

    def screen_size(self):
        """The output's size in logical pixels (its mode divided by its scale)."""
        output = json.loads(self.swaymsg("-t", "get_outputs").stdout)[0]
        return output["rect"]["width"], output["rect"]["height"]

    # Input.

    def key(self, window, *keys):
        """Keys typed into the window (xdotool's names: "space", "ctrl+Right"); with no
        window, wherever the keyboard goes now."""
        if window:
            self.focus(window)
        self._input("key " + " ".join(keys))

    def move_pointer(self, x, y):
        width, height = self.screen_size()
        self._input(f"move {int(x)} {int(y)} {width} {height}")

    def click(self, x, y, button=1, repeat=1):
        assert button == 1, "only the left button"
        self.move_pointer(x, y)
        for _ in range(repeat):
            self._input("press")
            self._input("release")

    def drag(self, start, end, steps=12, hold=0.15, before_release=None):
        """A real pointer drag: press at start, move in steps, release at end. The pauses are
        a hand's: clients tell a drag from a click by movement over time."""
        self.move_pointer(*start)
        self._input("press")
        time.sleep(hold)
        for i in range(1, steps + 1):
            self.move_pointer(start[0] + (end[0] - start[0]) * i // steps,
                              start[1] + (end[1] - start[1]) * i // steps)
            time.sleep(0.03)
        time.sleep(hold)
        try:
            if before_release:
                before_release()
        finally:
            self._input("release")

    # The eyes.

    def screenshot(self, path):
        subprocess.run(["grim", path], env=self.env(), check=True, capture_output=True)

    def shot(self, x, y, width, height, native=False):
        """The pixels of a logical screen area, one a logical pixel, or native: as the output
        shows them, in its own pixels (scale times as many each way). The pointer goes to the
        screen's corner first."""
        corner = [v - 1 for v in self.screen_size()]
        self.move_pointer(*corner)
        return self._grab(x, y, width, height, scale=None if native else 1)

    def _grab(self, x, y, width, height, scale=None):
        out = subprocess.run(["grim", "-t", "ppm", "-g", f"{x},{y} {width}x{height}",
                              *(["-s", str(scale)] if scale else []), "-"],
                             env=self.env(), check=True, capture_output=True).stdout
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", out)
        w, h = int(m.group(1)), int(m.group(2))
        return desktop.Shot(w, h, out[m.end():m.end() + 3 * w * h])


class WindowEvents:
    """The compositor's window events ("new" when a window's first frame is committed,
    "focus", "title", ...) as they come, read from its IPC socket, each with the time it was
    read. keys_on_focus=(app_id, keys): types the keys the moment a window whose app id
    contains app_id gets the focus, the first moment a key can reach it."""

    def __init__(self, compositor, keys_on_focus=None):
        self.compositor = compositor
        self.keys_on_focus = keys_on_focus
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(compositor.ipc)
        self._send(2, b'["window"]')  # SUBSCRIBE
        kind, reply = self._receive()
        if kind != 2 or not json.loads(reply)["success"]:
            raise RuntimeError(f"sway refused the subscription: {reply!r}")
        self.events = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _send(self, kind, payload):
        self.socket.sendall(b"i3-ipc" + struct.pack("=II", len(payload), kind) + payload)

    def _receive(self):
        header = self._exactly(14)
        length, kind = struct.unpack("=II", header[6:])
        return kind, self._exactly(length)

    def _exactly(self, size):
        data = b""
        while len(data) < size:
            chunk = self.socket.recv(size - len(data))
            if not chunk:
                raise EOFError("the compositor closed its IPC socket")
            data += chunk
        return data

    def _read(self):
        with contextlib.suppress(EOFError, OSError):
            while True:
                _, payload = self._receive()
                at = time.monotonic()
                event = json.loads(payload)
                view = event["container"]
                if (event["change"] == "focus" and self.keys_on_focus
                        and self.keys_on_focus[0] in (view.get("app_id") or "")):
                    self.compositor.key(None, *self.keys_on_focus[1])
                    self.keys_on_focus = None
                self.events.put((at, event["change"], view))

    def next(self, change, app_id=None, timeout=60):
        """(time, view) of the next event of that change whose window's app id contains
        app_id."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                at, kind, view = self.events.get(timeout=max(0, deadline - time.monotonic()))
            except queue.Empty:
                raise TimeoutError(f"no {change!r} event of {app_id!r}") from None
            if kind == change and (app_id is None or app_id in (view.get("app_id") or "")):
                return at, view

    def close(self):
        self.socket.close()
