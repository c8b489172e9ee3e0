"""A folder of FLAC, Ogg Vorbis and Opus tracks dropped from another process becomes the album
and plays through at its album gain; the same tracks reopened from an album document play too."""
import math
import os
import subprocess
import sys
import tempfile
import time
import unittest
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]
DRAG_SOURCE = os.environ["PLATTERLY_DRAG_SOURCE"]

# The sine source's 1/8 of full scale, made 4 times louder and upmixed to stereo (1/sqrt(2)):
# a peak of 0.354, an RMS of 0.25. Every track asks for -6 dB for its album.
LEVEL = 0.25
QUIETER = LEVEL * 10 ** (-6 / 20)
TRACKS = (
    ("01 Side.flac", 440, 44100, ["-c:a", "flac", "-metadata", "REPLAYGAIN_ALBUM_GAIN=-6.00 dB"]),
    ("02 Tape.ogg", 660, 44100,
     ["-c:a", "libvorbis", "-metadata", "REPLAYGAIN_ALBUM_GAIN=-6.00 dB"]),
    # R128 is relative to -23 LUFS: -11 dB there is -6 dB against ReplayGain's -18 LUFS.
    ("03 Voice.opus", 880, 48000,
     ["-c:a", "libopus", "-b:a", "128k", "-metadata", f"R128_ALBUM_GAIN={-11 * 256}"]),
)
SECONDS = 1.0


def make_album(folder):
    os.mkdir(folder)
    paths = []
    for name, frequency, rate, codec in TRACKS:
        path = os.path.join(folder, name)
        subprocess.run(
            ["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
             f"sine=frequency={frequency}:sample_rate={rate}:duration={SECONDS}", "-ac", "2",
             "-af", "volume=4", "-metadata", f"title={name[3:-5]}", *codec, path], check=True)
        paths.append(path)
    return paths


def loud_seconds(samples, rate=48000, channels=2, threshold=0.05):
    """Time in 10 ms windows whose RMS is above the threshold, and their RMS."""
    window = rate // 100 * channels
    loud, total = 0, 0.0
    for start in range(0, len(samples) - window + 1, window):
        part = samples[start:start + window]
        rms = math.sqrt(sum(s * s for s in part) / window) / 32768
        if rms > threshold:
            loud += 1
            total += rms * rms
    return loud / 100, math.sqrt(total / loud) if loud else 0.0


class FormatsAlbum(unittest.TestCase):
    def play_through(self, display, window, expected=QUIETER):
        with desktop.Monitor() as monitor:
            display.key(window, "space")
            self.assertTrue(monitor.wait_sound(5), "Space plays the album")
            self.assertTrue(monitor.wait_heard_for(0.5), "Space plays the album")
            self.assertAlmostEqual(monitor.level(0.3), expected, delta=0.015,
                                   msg="the level the gain setting chooses is heard")
            deadline = time.monotonic() + 10
            while monitor.level(0.3) > 0.01 and time.monotonic() < deadline:
                time.sleep(0.1)
            seconds, rms = loud_seconds(monitor.samples())
        print(f"heard {seconds:.2f} s of tone at RMS {rms:.4f} ({20 * math.log10(rms / LEVEL):.2f} dB"
              f" against the untagged level)", file=sys.stderr)
        self.assertAlmostEqual(seconds, len(TRACKS) * SECONDS, delta=0.1,
                               msg="every track, whole, once")
        self.assertAlmostEqual(rms, expected, delta=0.015)

    def drop_and_play(self, settings=None, expected=QUIETER):
        with tempfile.TemporaryDirectory() as music, desktop.Display() as display:
            folder = os.path.join(music, "Album")
            make_album(folder)
            with desktop.Player(display, PLAYER, settings=settings) as player:
                window = desktop.drop(display, player, [folder])  # the drop is an edit
                self.play_through(display, window, expected)

    def test_dropped_folder_plays_through_at_its_album_gain(self):
        self.drop_and_play()

    def test_with_the_gain_setting_off_the_tracks_play_at_their_own_level(self):
        self.drop_and_play({"ReplayGain": "off"}, LEVEL)

    def test_album_document_of_these_formats_reopens_and_plays(self):
        with tempfile.TemporaryDirectory() as music, desktop.Display() as display:
            paths = make_album(os.path.join(music, "Album"))
            document = os.path.join(music, "Formats.album")
            records = "".join(
                "<dict><key>path</key><string>%s</string><key>title</key><string>%s</string>"
                "<key>artist</key><string>Unknown</string><key>album</key>"
                "<string>Unknown</string></dict>" % (escape(p), escape(os.path.basename(p)))
                for p in paths)
            with open(document, "w") as f:
                f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                        '<plist version="1.0"><array>%s</array></plist>\n' % records)
            with desktop.Player(display, PLAYER, args=[document]) as player:
                window = player.window()
                self.play_through(display, window)
                self.assertEqual(player.process.poll(), None)


if __name__ == "__main__":
    unittest.main()
