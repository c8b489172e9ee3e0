"""Seeking, the position and the volume of the running player, driven as a desktop widget and
a keyboard drive it: the media controls over the session bus (busctl, a process of its own),
Left and Right by XTest keys, and the sound server's monitor as the ears.

The tracks are counters: each frame of a track says which frame it is (left: the frame modulo
30000, plus 1; right: the frame divided by 30000, plus 1, plus 1000 for each track before), at
the sink's own rate so that the server passes them through unchanged. What the monitor records
then tells which frame of which track was heard, sample by sample. A new stream's first
samples are mixed over what the null sink had rendered ahead, and the monitor does not record
again what it had handed over by then: up to about 10 ms of a new stream's start are missing
from the recording (paplay's too), so a landing is checked to be no earlier than asked and no
later than that. The sample-exact landing itself is checked on the engine's capture output
(tests/audio/SeekTest.cpp).
"""
import array
import os
import subprocess
import sys
import tempfile
import time
import unittest
import wave

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]
RATE = 48000
SECOND = 1_000_000
MISSED = RATE // 100  # frames of a new stream's start the monitor may not record


def counter(path, seconds, track):
    frames = array.array("h")
    for n in range(int(seconds * RATE)):
        frames.extend((n % 30000 + 1, n // 30000 + 1 + 1000 * track))
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames.tobytes())


def heard(samples):
    """(track, frame) for each recorded frame; None for silence."""
    out = []
    for i in range(0, len(samples) - 1, 2):
        left, right = samples[i], samples[i + 1]
        if left <= 0 or right <= 0:
            out.append(None)
            continue
        track = (right - 1) // 1000
        out.append((track, (right - 1 - 1000 * track) * 30000 + left - 1))
    return out


def now_heard(monitor):
    """(track, frame) of the last frame heard, None while silent."""
    return heard(monitor.samples()[-2:])[-1]


def wait_heard(monitor, track, frame, timeout=10):
    """Waits until the listener hears `frame` of `track` or later."""
    deadline = time.monotonic() + timeout
    while (now_heard(monitor) or (-1, 0)) < (track, frame):
        if time.monotonic() > deadline:
            raise TimeoutError(f"heard {now_heard(monitor)}, not frame {frame} of {track}")
        time.sleep(0.05)


def streams():
    """The ids of the playback streams at the sound server."""
    out = subprocess.run(["pactl", "list", "short", "sink-inputs"], capture_output=True,
                         text=True, check=True).stdout
    return {line.split()[0] for line in out.splitlines() if line.strip()}


def wait_volumes(expected, timeout=5):
    """The volumes of the streams at the sound server, once they are `expected` (or the last
    read at the deadline)."""
    deadline = time.monotonic() + timeout
    while (volumes := desktop.sink_input_volumes()) != expected and time.monotonic() < deadline:
        time.sleep(0.05)
    return volumes


class SeekAndMediaControls(unittest.TestCase):
    def setUp(self):
        self.music = tempfile.TemporaryDirectory()
        self.tracks = []
        for track, seconds in enumerate((14, 6)):
            path = os.path.join(self.music.name, f"{track + 1:02} Counter.wav")
            counter(path, seconds, track)
            self.tracks.append((path, f"Counter {track + 1}", "Counters", "Counters"))
        self.document = os.path.join(self.music.name, "Counters.album")
        desktop.album_document(self.document, self.tracks)
        self.mpris = desktop.Mpris()

    def tearDown(self):
        self.music.cleanup()

    def start(self, display, monitor, keep_settings=False):
        player = desktop.Player(display, PLAYER, [self.document], keep_settings=keep_settings)
        window = player.window()
        self.mpris.wait()
        display.key(window, "space")
        self.assertTrue(monitor.wait_sound(5), "Space plays")
        return player, window

    def no_jump(self, exact, since, what):
        """Nothing but the run of frames for two seconds after sample `since`."""
        exact.wait_recorded(since + RATE * 2)
        frames = heard(exact.samples())
        self.assertEqual(desktop.jumps(frames, since // 2), [], what)
        self.assertIsNotNone(frames[-1], f"{what}: still playing")

    def test_set_position_lands_on_the_sample_and_position_follows_the_sound(self):
        """Drives: SetPosition and Seek over the session bus while playing and while paused
        (Space); listens for the counter's first frame after each jump; reads Position."""
        with desktop.Display() as display, desktop.Monitor() as monitor:
            exact = None
            player, window = self.start(display, monitor)
            with player:
                # Read a second of the track apart, as heard.
                self.assertTrue(monitor.wait_heard_for(0.3))
                first, at = self.mpris.get("Position"), now_heard(monitor)
                wait_heard(monitor, 0, at[1] + RATE)
                second = self.mpris.get("Position")
                self.assertAlmostEqual((second - first) / SECOND, 1.0, delta=0.2,
                                       msg="Position advances with the audio")
                now = now_heard(monitor)
                self.assertAlmostEqual(self.mpris.get("Position") / SECOND, now[1] / RATE,
                                       delta=0.25, msg="Position is what is heard")
                self.assertTrue(self.mpris.get("CanSeek"))
                exact = monitor
                track = self.mpris.track_id()

                for target in (6_500_021, 3_000_000):
                    since = len(exact.samples())
                    answer = self.mpris.call("SetPosition", "ox", track, target)
                    self.assertEqual(answer.returncode, 0, answer.stderr)
                    _, landed, _ = exact.only_jump(since, heard)
                    asked = target * RATE / SECOND
                    print(f"SetPosition {target} us: heard frame {landed[1]} first, asked "
                          f"{asked:.2f}", file=sys.stderr)
                    self.assertEqual(landed[0], 0, "the same track")
                    self.assertGreaterEqual(landed[1], int(asked), "not before the place")
                    self.assertLessEqual(landed[1], asked + MISSED)
                    position = self.mpris.get("Position") / SECOND
                    self.assertGreaterEqual(position, target / SECOND)
                    self.assertLess(position, target / SECOND + 2.0)

                # Relative, from where the listener is.
                since = len(exact.samples())
                self.assertEqual(self.mpris.call("Seek", "x", 2 * SECOND).returncode, 0)
                before, landed, _ = exact.only_jump(since, heard)
                self.assertAlmostEqual((landed[1] - before[1]) / RATE, 2.0, delta=0.3)

                # Paused: the seek is silent, and play starts exactly there.
                display.key(window, "space")
                self.assertTrue(monitor.wait_silence(), "Space pauses")
                quiet = len(monitor.samples())
                self.mpris.call("SetPosition", "ox", track, 9 * SECOND)
                deadline = time.monotonic() + 5
                while self.mpris.get("Position") != 9 * SECOND and \
                        time.monotonic() < deadline:
                    time.sleep(0.05)
                # An absence: a second recorded after the seek was taken, none of it heard.
                monitor.wait_recorded(len(monitor.samples()) + 2 * RATE)
                self.assertEqual(self.mpris.get("PlaybackStatus"), "Paused")
                self.assertTrue(all(f is None for f in heard(monitor.samples()[quiet:])),
                                "nothing heard while paused")
                self.assertEqual(self.mpris.get("Position"), 9 * SECOND)
                display.key(window, "space")
                self.assertTrue(monitor.wait_sound(5))
                self.assertTrue(monitor.wait_heard_for(0.25), "and plays on")
                frames = heard(exact.samples())
                resumed = max(i for i in range(1, len(frames))
                              if frames[i] and frames[i - 1] is None)
                self.assertEqual(frames[resumed][0], 0)
                self.assertGreaterEqual(frames[resumed][1], 9 * RATE, "play goes on from there")
                self.assertLessEqual(frames[resumed][1], 9 * RATE + MISSED)

    def test_left_and_right_move_five_seconds_and_ctrl_still_changes_tracks(self):
        """Drives: Right, Left and Ctrl+Right typed into the focused main window (XTest);
        listens for the counter's jumps."""
        with desktop.Display() as display, desktop.Monitor() as monitor:
            exact = monitor
            player, window = self.start(display, monitor)
            with player:
                wait_heard(monitor, 0, RATE)  # a second in: Left goes back 5 s, then to 0
                for key, seconds in (("Right", 5), ("Left", -5), ("Left", -5)):
                    since = len(exact.samples())
                    display.key(window, key)
                    before, landed, _ = exact.only_jump(since, heard)
                    self.assertEqual(landed[0], 0)
                    # From where the player was when the key came: at most the latency on.
                    expected = max(before[1] / RATE + seconds, 0)
                    self.assertAlmostEqual(landed[1] / RATE, expected, delta=0.35,
                                           msg=f"{key} moves {seconds} s")
                    if expected == 0:
                        self.assertLessEqual(landed[1], MISSED, "before the start: the start")
                since = len(exact.samples())
                display.key(window, "ctrl+Right")
                _, landed, _ = exact.only_jump(since, heard)
                self.assertEqual(landed[0], 1, "Ctrl+Right: the next track")
                self.assertLessEqual(landed[1], MISSED, "from its start")

    def test_bad_input_from_the_media_controls(self):
        """Drives: SetPosition with a stale track id, past the end and negative; Seek past the
        end; OpenUri of another scheme, a missing file and an audio file, over the session
        bus; listens to what plays on."""
        with desktop.Display() as display, desktop.Monitor() as monitor:
            exact = monitor
            player, window = self.start(display, monitor)
            with player:
                track = self.mpris.track_id()
                stale = track.rsplit("/", 1)[0] + "/1_0000000000000000"
                for what, args in (("a stale track id", (stale, 2 * SECOND)),
                                   ("past the end", (track, 15 * SECOND)),
                                   ("a negative position", (track, -SECOND))):
                    since = len(exact.samples())
                    answer = self.mpris.call("SetPosition", "ox", *args)
                    self.assertEqual(answer.returncode, 0, answer.stderr)
                    self.no_jump(exact, since, f"SetPosition with {what} is ignored")

                for uri, error in (("https://example.org/a.wav", "InvalidArgs"),
                                   ("file:///no/such/file.wav", "FileNotFound"),
                                   ("mailto:someone@example.org", "InvalidArgs")):
                    answer = self.mpris.call("OpenUri", "s", uri)
                    self.assertNotEqual(answer.returncode, 0, f"{uri} is refused")
                    self.assertIsNone(player.process.poll(), "the player lives on")
                self.assertEqual(self.mpris.get("PlaybackStatus"), "Playing")

                # Past the end: the next track from its start, as at the end of a track.
                since = len(exact.samples())
                self.assertEqual(self.mpris.call("Seek", "x", 60 * SECOND).returncode, 0)
                _, landed, _ = exact.only_jump(since, heard)
                self.assertEqual(landed[0], 1)
                self.assertLessEqual(landed[1], MISSED)
                self.assertEqual(self.mpris.get("Metadata")["xesam:trackNumber"]["data"], 2)

                # A file that is there joins the album, as one opened from the file
                # manager does.
                extra = os.path.join(self.music.name, "Extra.wav")
                desktop.tone(extra, 1, 440, rate=RATE)
                uri = "file://" + extra.replace(" ", "%20")
                self.assertEqual(self.mpris.call("OpenUri", "s", uri).returncode, 0)
                display.wait_window(r"^Platterly\*$|Counters\*")

    def test_volume_sets_the_stream_at_the_server_and_is_remembered(self):
        """Drives: the Volume property set over the session bus, a seek, a quit and a
        relaunch; reads the player's stream volume from the sound server (pactl)."""
        with desktop.Display() as display, desktop.Monitor() as monitor:
            player, window = self.start(display, monitor)
            with player:
                self.assertEqual(desktop.sink_input_volumes(), [100])
                self.assertEqual(self.mpris.set("Volume", "d", 0.5).returncode, 0)
                self.assertEqual(wait_volumes([50]), [50],
                                 "the player's own stream, not the device")
                self.assertEqual(self.mpris.get("Volume"), 0.5)
                # A seek plays from a stream of its own, at the same volume.
                before = streams()
                self.mpris.call("SetPosition", "ox", self.mpris.track_id(), 4 * SECOND)
                deadline = time.monotonic() + 5
                while not streams() - before and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertTrue(streams() - before, "a stream of its own")
                self.assertEqual(wait_volumes([50]), [50])
                self.assertEqual(self.mpris.set("Volume", "d", 1.5).returncode, 0)
                self.assertEqual(self.mpris.get("Volume"), 1.0, "clamped")
                self.assertEqual(self.mpris.set("Volume", "d", 0.25).returncode, 0)
                player.quit()
            # Its stream and its name on the bus gone: what follows is the next player's.
            self.assertEqual(wait_volumes([]), [])
            self.mpris.wait_gone()
            player = desktop.Player(display, PLAYER, [self.document], keep_settings=True)
            with player:
                window = player.window()
                self.mpris.wait()
                self.assertEqual(self.mpris.get("Volume"), 0.25, "remembered")
                display.key(window, "space")
                self.assertEqual(wait_volumes([25]), [25])


if __name__ == "__main__":
    unittest.main()
