"""Tracks that are parts of one file (CUE tracks), played by the running player: the join from
one part to the next is continuous to the sample, Next and Previous go to each part's start,
a seek stays within the part and past its end goes on to the next part, the media controls
show each part's own position, length and track id, and a relaunch resumes at the part and
the place it was left at.

The file is a counter at the sink's own rate (48 kHz: a CD frame is 640 samples): each frame
says which frame of the file it is (left: the frame modulo 30000, plus 1; right: the frame
divided by 30000, plus 1), so the monitor's recording tells which frame was heard, sample by
sample. A new stream's first few milliseconds may be missing from the recording (see
test_seek_and_media_controls.py): a landing is checked to be no earlier than asked and no later
than that."""
import array
import os
import plistlib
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
CD_FRAME = RATE // 75
# Parts of the file in CD frames: two seconds, two seconds, and the rest (four seconds).
PARTS = [("One", 0, 150), ("Two", 150, 300), ("Three", 300, None)]


def counter_flac(path, seconds):
    frames = array.array("h")
    for n in range(int(seconds * RATE)):
        frames.extend((n % 30000 + 1, n // 30000 + 1))
    wav = path + ".wav"
    with wave.open(wav, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames.tobytes())
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wav, "-c:a", "flac", path],
                   check=True)
    os.unlink(wav)


def heard(samples):
    """The file's frame for each recorded frame; None for silence."""
    out = []
    for i in range(0, len(samples) - 1, 2):
        left, right = samples[i], samples[i + 1]
        out.append(None if left <= 0 or right <= 0 else (right - 1) * 30000 + left - 1)
    return out


class CuePlaying(unittest.TestCase):
    def setUp(self):
        self.music = tempfile.TemporaryDirectory()
        self.file = os.path.join(self.music.name, "Live.flac")
        counter_flac(self.file, 8)
        records = []
        for title, start, end in PARTS:
            record = {"path": self.file, "title": title, "artist": "Band", "album": "Live",
                      "start": str(start)}
            if end is not None:
                record["end"] = str(end)
            records.append(record)
        self.document = os.path.join(self.music.name, "Live.album")
        with open(self.document, "wb") as f:
            plistlib.dump(records, f, fmt=plistlib.FMT_XML)
        self.state = os.path.join(self.music.name, "state")
        self.mpris = desktop.Mpris()

    def tearDown(self):
        self.music.cleanup()

    def player(self, display, args=()):
        return desktop.Player(display, PLAYER, args, env={"XDG_STATE_HOME": self.state})

    def wait_frames(self, monitor, count):
        """Waits until `count` more frames have been recorded."""
        monitor.wait_recorded(len(monitor.samples()) + count * 2)

    def assert_landed(self, landed, frame, what):
        self.assertGreaterEqual(landed, frame, f"{what}: not before the place")
        self.assertLessEqual(landed, frame + MISSED, f"{what}: at the place")

    def test_the_join_between_parts_is_continuous_and_each_part_has_its_own_place(self):
        """Drives: the player launched with an album document of three parts of one file,
        Space (XTest); listens across the join of the first part into the second; reads the
        window title and Position, Metadata over the session bus."""
        with desktop.Display() as display, self.player(display, [self.document]) as player:
            window = player.window()
            display.wait_title(window, "^One — Band$")
            self.mpris.wait()
            with desktop.Monitor() as monitor:
                display.key(window, "space")
                self.assertTrue(monitor.wait_sound(5), "Space plays")
                first = self.mpris.track_id()
                self.assertEqual(self.mpris.get("Metadata")["mpris:length"]["data"], 2 * SECOND)
                display.wait_title(window, "^Two — Band$", timeout=10)
                self.assertLess(self.mpris.get("Position"), SECOND, "the second part's own")
                metadata = self.mpris.get("Metadata")
                self.assertEqual(metadata["mpris:length"]["data"], 2 * SECOND)
                self.assertNotEqual(metadata["mpris:trackid"]["data"], first)
                self.wait_frames(monitor, RATE // 2)
                frames = heard(monitor.samples())
        boundary = 150 * CD_FRAME
        self.assertIn(boundary - 1, frames, "the first part's last frame was heard")
        start = frames.index(boundary - 1) - RATE
        self.assertGreater(frames[max(start, 0)] or 0, 0)
        self.assertEqual(desktop.jumps(frames, max(start, 0)), [],
                         "no frame lost or repeated around the join")
        self.assertEqual(frames[frames.index(boundary - 1) + 1], boundary)

    def test_next_previous_and_seeks_stay_with_each_part(self):
        """Drives: Ctrl+Right, Ctrl+Left (XTest), SetPosition and Seek over the session bus;
        listens for the counter's first frame after each jump; reads the window title."""
        with desktop.Display() as display, self.player(display, [self.document]) as player:
            window = player.window()
            display.wait_title(window, "^One — Band$")
            self.mpris.wait()
            with desktop.Monitor() as monitor:
                display.key(window, "space")
                self.assertTrue(monitor.wait_sound(5), "Space plays")
                steps = [("ctrl+Right", "Two", 150), ("ctrl+Right", "Three", 300),
                         ("ctrl+Left", "Two", 150)]
                for key, title, start in steps:
                    since = len(monitor.samples())
                    display.key(window, key)
                    display.wait_title(window, f"^{title} — Band$")
                    _, landed, _ = monitor.only_jump(since, heard)
                    self.assert_landed(landed, start * CD_FRAME, key)
                # Within the part: from its own start.
                since = len(monitor.samples())
                target = 1_250_000
                answer = self.mpris.call("SetPosition", "ox", self.mpris.track_id(), target)
                self.assertEqual(answer.returncode, 0, answer.stderr)
                _, landed, _ = monitor.only_jump(since, heard)
                self.assert_landed(landed, 150 * CD_FRAME + target * RATE // SECOND,
                                   "SetPosition")
                # Past its end: the next part, as at the end of a part.
                since = len(monitor.samples())
                self.assertEqual(self.mpris.call("Seek", "x", 3 * SECOND).returncode, 0)
                display.wait_title(window, "^Three — Band$")
                _, landed, _ = monitor.only_jump(since, heard)
                self.assert_landed(landed, 300 * CD_FRAME, "Seek past the end")
                self.assertLess(self.mpris.get("Position"), 2 * SECOND)
                self.assertEqual(self.mpris.get("Metadata")["mpris:length"]["data"], 4 * SECOND)

    def test_a_relaunch_resumes_at_the_part_and_place_it_was_left_at(self):
        """Drives: the player launched with the document, Ctrl+Right to the second part, Space
        to pause, SetPosition over the session bus, Ctrl+Q; launched again without documents,
        Space; reads the title and listens for the first frame heard."""
        target = 1_500_000
        with desktop.Display() as display:
            with self.player(display, [self.document]) as player:
                window = player.window()
                display.wait_title(window, "^One — Band$")
                self.mpris.wait()
                display.key(window, "space")
                display.key(window, "ctrl+Right")
                display.wait_title(window, "^Two — Band$")
                display.key(window, "space")
                self.assertEqual(self.mpris.call("SetPosition", "ox", self.mpris.track_id(),
                                                 target).returncode, 0)
                deadline = time.monotonic() + 5
                while self.mpris.get("Position") != target and time.monotonic() < deadline:
                    time.sleep(0.05)
                display.key(window, "ctrl+q")
                player.process.wait(10)
                self.mpris.wait_gone()
            with self.player(display) as player:
                window = player.window()
                display.wait_title(window, "^Two — Band$")
                self.mpris.wait()
                with desktop.Monitor() as monitor:
                    since = len(monitor.samples())
                    display.key(window, "space")
                    self.assertTrue(monitor.wait_sound(5), "Space goes on")
                    self.wait_frames(monitor, RATE // 4)
                    frames = heard(monitor.samples()[since:])
        first = next(f for f in frames if f is not None)
        self.assert_landed(first, 150 * CD_FRAME + target * RATE // SECOND, "resumed")


if __name__ == "__main__":
    unittest.main()
