"""The sound server restarts, stays away, or loses the device in use while the player plays:
the music comes back by itself from the place it was at, no key pressed and no alert shown,
unless the server stays away for long. A server of the test's own, so that stopping it disturbs
no other test: PulseAudio, or PipeWire (its three processes) when PLATTERLY_SOUND_SERVER says
so."""
import math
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
SCRIPTS = os.path.join(os.path.dirname(__file__), "..", "..", "scripts")
PIPEWIRE = os.environ.get("PLATTERLY_SOUND_SERVER") == "pipewire"


class OwnServer:
    """A sound server in a runtime folder of its own, started again at the same socket: a
    PulseAudio daemon, or PipeWire with WirePlumber and its PulseAudio side (scripts/pipewire.sh,
    on a session bus of its own that outlives the restarts)."""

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
        if PIPEWIRE:
            self.folder = os.path.join(folder, "pipewire")
            self.address = "unix:" + os.path.join(self.folder, "run", "pulse", "native")

    def start(self):
        if PIPEWIRE:
            self.pipewire("start")
            return
        subprocess.run(["bash", os.path.join(SCRIPTS, "start-pulse.sh"),
                        os.path.join(self.home, "pulse.log")],
                       env=self.env, check=True, timeout=30)

    def pipewire(self, command):
        subprocess.run(["bash", os.path.join(SCRIPTS, "pipewire.sh"), command, self.folder],
                       env=self.env, check=True, timeout=60, stdout=subprocess.DEVNULL)

    def pactl(self, *args):
        return subprocess.run(["pactl", "-s", self.address, *args], capture_output=True,
                              text=True, env=self.env, check=True).stdout.strip()

    def wait_playing(self, timeout):
        """Whether a stream plays (not corked) to the server within the timeout."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            out = subprocess.run(["pactl", "-s", self.address, "list", "sink-inputs"],
                                 capture_output=True, text=True, env=self.env).stdout
            if "Corked: no" in out:
                return True
            time.sleep(0.02)
        return False

    def stop(self):
        """Ends the server (PipeWire: all three processes) and waits until it has gone."""
        if PIPEWIRE:
            self.pipewire("stop")
            return
        subprocess.run(["pulseaudio", "--kill"], env=self.env, check=False, timeout=10)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if subprocess.run(["pulseaudio", "--check"], env=self.env).returncode != 0:
                return
            time.sleep(0.05)
        raise TimeoutError("the sound server did not stop")

    def close(self):
        self.stop()
        if PIPEWIRE:
            self.pipewire("end")


class SoundServerRestart(unittest.TestCase):
    def run_with_own_server(self, scenario):
        """scenario(display, server, scratch), with the player and the monitors on the server."""
        with tempfile.TemporaryDirectory() as scratch, desktop.Display() as display:
            server = OwnServer(scratch)
            server.start()
            saved = os.environ.get("PULSE_SERVER")
            os.environ["PULSE_SERVER"] = server.address  # the player's and the monitor's
            try:
                scenario(display, server, scratch)
            finally:
                if saved is None:
                    os.environ.pop("PULSE_SERVER", None)
                else:
                    os.environ["PULSE_SERVER"] = saved
                server.close()

    def place_heard(self, monitor, what):
        """Where in the sweep the monitor hears the music (back); the monitor then stops."""
        with monitor:
            self.assertTrue(monitor.wait_sound(5), what)
            self.assertTrue(monitor.wait_heard_for(0.2), what)  # a pitch to read
            return position(monitor)

    def test_music_comes_back_by_itself_after_a_restart(self):
        self.run_with_own_server(self.play_through_a_restart)

    def test_a_long_outage_pauses_with_one_alert_and_space_goes_on_from_the_place(self):
        self.run_with_own_server(self.outlast_the_grace_period)

    def test_an_unplugged_device_hands_the_music_to_the_next_one_in_place(self):
        self.run_with_own_server(self.unplug)

    def unplug(self, display, server, scratch):
        folder = os.path.join(scratch, "Album")
        os.mkdir(folder)
        sweep(os.path.join(folder, "01 Sweep.wav"))
        usb = server.pactl("load-module", "module-null-sink", "sink_name=usb", "rate=48000")
        server.pactl("set-default-sink", "usb")
        with desktop.Player(display, PLAYER, [os.path.join(folder, "01 Sweep.wav")]) as player:
            window = player.window()
            with desktop.Monitor(device="usb.monitor") as monitor:
                display.key(window, "space")
                self.assertTrue(monitor.wait_sound(5), "Space plays on the device")
                wait_loud(monitor, 1)
                ears = desktop.Monitor()  # the built-in sink, silent until the unplug
                server.pactl("unload-module", usb)
                heard = loud_seconds(monitor)
            resumed = self.place_heard(ears, "the music goes on on the other sink")
            print(f"heard {heard:.2f} s on the device; the next sink went on from {resumed:.2f} s")
            self.assertAlmostEqual(resumed, heard, delta=0.3, msg="from the place kept")
            self.assertEqual(len(player.windows()), 1, "no alert")

    def outlast_the_grace_period(self, display, server, scratch):
        folder = os.path.join(scratch, "Album")
        os.mkdir(folder)
        sweep(os.path.join(folder, "01 Sweep.wav"))
        with desktop.Player(display, PLAYER, [os.path.join(folder, "01 Sweep.wav")]) as player:
            window = player.window()
            with desktop.Monitor() as monitor:
                display.key(window, "space")
                self.assertTrue(monitor.wait_sound(5), "Space plays the album")
                wait_loud(monitor, 1)
                server.stop()
                heard = loud_seconds(monitor)
            alert = player.alert(window, timeout=GRACE + 10)
            time.sleep(3)  # an absence: three seconds more with the server away, one alert
            self.assertEqual(len(player.windows()), 2, "one alert, once")
            self.assertIn("stayed away", player.output())
            server.start()
            display.key(alert, "Return")
            display.wait_gone(alert)
            monitor = desktop.Monitor()
            display.key(window, "space")
            resumed = self.place_heard(monitor, "Space plays again")
            print(f"heard {heard:.2f} s before the server went; Space went on from {resumed:.2f} s")
            self.assertAlmostEqual(resumed, heard, delta=0.3, msg="from the place kept")
            self.assertEqual(len(player.windows()), 1, "no alert since")

    def play_through_a_restart(self, display, server, scratch):
        folder = os.path.join(scratch, "Album")
        os.mkdir(folder)
        sweep(os.path.join(folder, "01 Sweep.wav"))
        desktop.tone(os.path.join(folder, "02 Next.wav"), 2, 880)
        with desktop.Player(display, PLAYER) as player:
            window = desktop.drop(display, player, [folder])
            windows = len(display.xdotool("search", "--onlyvisible", "--pid",
                                          player.process.pid, check=False).split())

            with desktop.Monitor() as monitor:
                display.key(window, "space")
                self.assertTrue(monitor.wait_sound(5), "Space plays the album")
                wait_loud(monitor, 1)
                server.stop()  # parec ends with it
                heard = loud_seconds(monitor)
            time.sleep(1.5)  # the outage, well within the grace period: its length is tested
            server.start()
            back = time.monotonic()
            self.assertTrue(server.wait_playing(5), "the player plays to the server again")
            playing = time.monotonic() - back
            # A null sink renders two seconds ahead when it starts, so ears on it hear
            # nothing that early; they tell where in the track the music came back.
            with desktop.Monitor() as monitor:
                self.assertTrue(monitor.wait_sound(5), "the music comes back by itself")
                self.assertTrue(monitor.wait_heard_for(0.2), "a pitch to read")
                resumed = position(monitor)
                self.assertTrue(monitor.wait_frequency(800, 960, SWEEP + 5),
                                "and plays on into the next track")
            print(f"heard {heard:.2f} s before the server went; playing again "
                  f"{playing:.2f} s after it was back, from {resumed:.2f} s into the track")
            self.assertLess(playing, 2.0, "within 2 s of the server's return")
            # The first sample not played, to within the output's latency (0.2 s).
            self.assertAlmostEqual(resumed, heard, delta=0.3, msg="the place is kept")
            self.assertEqual(
                len(display.xdotool("search", "--onlyvisible", "--pid", player.process.pid,
                                    check=False).split()), windows, "no alert")
            self.assertNotIn("stayed away", player.output())


GRACE = 30  # seconds the player waits for the server while it plays

# The first track sweeps from 300 Hz up by 50 Hz a second, so its pitch tells the place.
SWEEP = 6


def sweep(path):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                    f"aevalsrc=0.5*sin(2*PI*(300*t+25*t*t)):s=44100:d={SWEEP}", "-ac", "2",
                    path], check=True)


def position(monitor):
    """Seconds into the sweep where the recording's sound starts, read off the pitch of its
    first whole 100 ms."""
    samples, window = monitor.samples(), monitor.rate // 10 * monitor.channels
    first = next((i for i in range(0, len(samples), monitor.channels) if abs(samples[i]) > 3000),
                 None)
    if first is None or first + window > len(samples):
        raise AssertionError("nothing loud was recorded")
    left = samples[first:first + window:monitor.channels]
    crossings = sum(1 for a, b in zip(left, left[1:]) if (a < 0) != (b < 0))
    # The pitch at the middle of the window.
    return (crossings / 2 / 0.1 - 300) / 50 - 0.05


def wait_loud(monitor, seconds, timeout=10):
    """Waits until `seconds` of sound have been heard, so that there is a place to keep."""
    deadline = time.monotonic() + timeout
    while loud_seconds(monitor) < seconds:
        if time.monotonic() > deadline:
            raise TimeoutError(f"{loud_seconds(monitor):.2f} s heard, not {seconds}")
        time.sleep(0.05)


def loud_seconds(monitor, threshold=0.05):
    """Time in 10 ms windows whose RMS is above the threshold."""
    samples, window = monitor.samples(), monitor.rate // 100 * monitor.channels
    loud = 0
    for start in range(0, len(samples) - window + 1, window):
        part = samples[start:start + window]
        loud += math.sqrt(sum(s * s for s in part) / window) / 32768 > threshold
    return loud / 100


if __name__ == "__main__":
    unittest.main()
