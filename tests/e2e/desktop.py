"""The running player on a real X server, driven from outside its process.

An X server (Xvfb) of its own, the real player binary, pointer and keys through XTest
(xdotool), file drops by XDND from a second process (platterly-drag-source), and the sound
server's monitor as the ears. The sound server and the session bus are the caller's (the test
command starts private ones); HOME and the XDG folders too.
"""
import array
import contextlib
import http.server
import json
import math
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time


def _run(*args, check=True, **kw):
    return subprocess.run(args, check=check, capture_output=True, text=True, **kw)


class Display:
    """An Xvfb server on a free display number, for the duration of a with-block."""

    def __init__(self, size="1280x800x24"):
        self.size = size

    def __enter__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", self.size, "-nolisten", "tcp"],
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

    def geometry(self, window):
        """(x, y, width, height) of a window on the screen."""
        out = self.xdotool("getwindowgeometry", "--shell", window)
        v = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(v["X"]), int(v["Y"]), int(v["WIDTH"]), int(v["HEIGHT"])

    def focus(self, window):
        # No window manager runs here: give the window the input focus ourselves.
        self.xdotool("windowfocus", "--sync", window, check=False)

    def key(self, window, *keys):
        self.focus(window)
        self.xdotool("key", "--clearmodifiers", *keys)

    def click(self, x, y, button=1, repeat=1):
        self.xdotool("mousemove", "--sync", x, y)
        self.xdotool("click", "--repeat", repeat, "--delay", 80, button)

    def drag(self, start, end, steps=12, hold=0.15):
        """A real pointer drag: press at start, move in steps, release at end."""
        self.xdotool("mousemove", "--sync", *start)
        self.xdotool("mousedown", 1)
        time.sleep(hold)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.xdotool("mousemove", x, y)
            time.sleep(0.03)
        time.sleep(hold)
        self.xdotool("mouseup", 1)

    def screenshot(self, path):
        """The whole screen as a PNG (needs imagemagick's import)."""
        _run("import", "-window", "root", path, env=self.env())


class Player:
    """The player binary on a display, with its own settings (no update check unless they
    give VQ=0)."""

    def __init__(self, display, binary, args=(), settings=None, env=None):
        self.display = display
        config = os.environ.get("XDG_CONFIG_HOME", os.path.expanduser("~/.config"))
        os.makedirs(os.path.join(config, "Platterly"), exist_ok=True)
        lines = ["[General]"] + [f"{k}={v}" for k, v in {"VQ": 1, **(settings or {})}.items()]
        with open(os.path.join(config, "Platterly", "Platterly.conf"), "w") as f:
            f.write("\n".join(lines) + "\n")
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen([binary, *map(str, args)], env=display.env(env),
                                        stdout=self.log, stderr=subprocess.STDOUT)

    def window(self, timeout=15):
        return self.display.wait_window(r"^Platterly\*?$|— Platterly|Platterly$", timeout)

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


class DragSource:
    """A second process that drags the given files when the pointer presses on it."""

    def __init__(self, display, binary, files, at=(1100, 650)):
        self.display = display
        self.at = at
        self.process = subprocess.Popen(
            [binary, "--x", str(at[0]), "--y", str(at[1]), *map(str, files)],
            env=display.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise RuntimeError("drag source did not start")
        self.window = display.wait_window("^drag-source$")

    def drop_on(self, x, y):
        """Drags onto (x, y) and releases; True when the target took the drop. Returns the
        time of the release (time.monotonic()) as the second value."""
        sx, sy, w, h = self.display.geometry(self.window)
        self.display.drag((sx + w // 2, sy + h // 2), (x, y))
        released = time.monotonic()
        result = self.process.stdout.readline().strip()
        return result == "dropped", released

    def close(self):
        """Ends the source; call once the target has taken the data."""
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.process.stdout.close()


class Monitor:
    """Records the sound server's monitor of the "ci" sink: what a listener would hear."""

    def __init__(self, rate=48000, channels=2, device="ci.monitor"):
        self.rate, self.channels = rate, channels
        self.path = tempfile.mktemp(suffix=".raw")
        self.process = subprocess.Popen(
            ["parec", f"--device={device}", "--format=s16le", f"--rate={rate}",
             f"--channels={channels}", "--latency-msec=10", self.path],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started = time.monotonic()

    def samples(self):
        """Interleaved 16-bit samples recorded so far."""
        data = array.array("h")
        with open(self.path, "rb") as f:
            raw = f.read()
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

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        with contextlib.suppress(FileNotFoundError):
            os.unlink(self.path)


def tone(path, seconds=2.0, frequency=440, rate=44100, channels=2, volume=0.5):
    """A WAV file holding a sine tone."""
    import wave
    with wave.open(str(path), "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = array.array("h")
        for i in range(int(seconds * rate)):
            v = int(volume * 32767 * math.sin(2 * math.pi * frequency * i / rate))
            frames.extend([v] * channels)
        w.writeframes(frames.tobytes())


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
