"""The sound server restarts while the player plays: the music comes back by itself, no key
pressed and no alert shown. A server of the test's own, so that stopping it disturbs no other
test."""
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]
DRAG_SOURCE = os.environ["PLATTERLY_DRAG_SOURCE"]
START_PULSE = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "start-pulse.sh")


class OwnServer:
    """A PulseAudio daemon in a runtime folder of its own, started again at the same socket."""

    def __init__(self, folder):
        self.runtime = os.path.join(folder, "run")
        self.home = os.path.join(folder, "home")
        os.makedirs(self.runtime, mode=0o700)
        os.makedirs(self.home)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, HOME=self.home)
        self.env.pop("PULSE_SERVER", None)
        # Off the session bus, where one daemon alone may own the server's name.
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.address = "unix:" + os.path.join(self.runtime, "pulse", "native")

    def start(self):
        subprocess.run(["bash", START_PULSE, os.path.join(self.home, "pulse.log")],
                       env=self.env, check=True, timeout=30)

    def has(self, source):
        """Whether the running server has the source (its modules load after the socket)."""
        out = subprocess.run(["pactl", "-s", self.address, "list", "short", "sources"],
                             capture_output=True, text=True, env=self.env)
        return out.returncode == 0 and source in out.stdout

    def stop(self):
        subprocess.run(["pulseaudio", "--kill"], env=self.env, check=False, timeout=10)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if subprocess.run(["pulseaudio", "--check"], env=self.env).returncode != 0:
                return
            time.sleep(0.05)
        raise TimeoutError("the sound server did not stop")


class SoundServerRestart(unittest.TestCase):
    def test_music_comes_back_by_itself_after_a_restart(self):
        with tempfile.TemporaryDirectory() as scratch, desktop.Display() as display:
            server = OwnServer(scratch)
            server.start()
            saved = os.environ.get("PULSE_SERVER")
            os.environ["PULSE_SERVER"] = server.address  # the player's and the monitor's
            try:
                self.play_through_a_restart(display, server, scratch)
            finally:
                if saved is None:
                    os.environ.pop("PULSE_SERVER", None)
                else:
                    os.environ["PULSE_SERVER"] = saved
                server.stop()

    def play_through_a_restart(self, display, server, scratch):
        folder = os.path.join(scratch, "Album")
        os.mkdir(folder)
        desktop.tone(os.path.join(folder, "01 Long.wav"), 20, 440)
        desktop.tone(os.path.join(folder, "02 Next.wav"), 3, 660)
        with desktop.Player(display, PLAYER) as player:
            window = player.window()
            x, y, w, h = display.geometry(window)
            source = desktop.DragSource(display, DRAG_SOURCE, [folder])
            dropped, _ = source.drop_on(x + w // 2, y + h // 2)
            self.assertTrue(dropped, "the player took the drop")
            display.wait_window(r"^Platterly\*$")
            source.close()
            windows = len(display.xdotool("search", "--onlyvisible", "--pid",
                                          player.process.pid, check=False).split())

            monitor = desktop.Monitor()
            try:
                display.key(window, "space")
                self.assertTrue(monitor.wait_sound(5), "Space plays the album")
                time.sleep(1)
            finally:
                monitor.stop()

            server.stop()
            time.sleep(1.5)
            server.start()
            back = time.monotonic()
            deadline = back + 5
            while not server.has("ci.monitor") and time.monotonic() < deadline:
                time.sleep(0.02)
            monitor = desktop.Monitor()
            try:
                self.assertTrue(monitor.wait_sound(5), "the music comes back by itself")
                # From the recording itself: parec writes its file in large blocks.
                samples = monitor.samples()
                first = next(i for i, s in enumerate(samples) if abs(s) > 3000)
                comeback = monitor.started - back + first / monitor.channels / monitor.rate
                print(f"heard again {comeback:.2f} s after the server was back")
                self.assertLess(comeback, 2.0, "within 2 s of the server's return")
                time.sleep(1)
                self.assertGreater(monitor.level(0.5), 0.05, "and plays on")
            finally:
                monitor.stop()
            self.assertEqual(
                len(display.xdotool("search", "--onlyvisible", "--pid", player.process.pid,
                                    check=False).split()), windows, "no alert")
            self.assertNotIn("stayed away", player.output())


if __name__ == "__main__":
    unittest.main()
