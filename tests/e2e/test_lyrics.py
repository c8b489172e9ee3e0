"""Lyrics over the cover in the running player, read as a screen reader reads them (AT-SPI:
the lyrics are a status line whose name is the line sung now) and as the desktop's media
widgets read them (xesam:asText over the session bus): a lyrics file beside the track, at the
right time and after a seek; ID3v2 SYLT and USLT; Ctrl+L, which hides and shows them and is
kept across launches.
"""
import contextlib
import json
import os
import queue
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]
# How far from its time a line may be heard of: the player keeps to 50 ms; the screen reader's
# bus and the monitor's clock add their own delays on a busy machine.
SLACK = 0.12

LRC = ("[ti:Tone]\n[ar:Nobody]\n[offset:-500]\n"
       "[00:00.50]First line\n[00:02.00][00:07.00]Again and again\n"
       "[00:03.50]<00:03.50>Third <00:03.80>line\n[00:08.50]Last line\n")
# When each line comes, in seconds from the start: the offset makes every line 0.5 s later.
TIMES = [(1.0, "First line"), (2.5, "Again and again"), (4.0, "Third line"),
         (7.5, "Again and again"), (9.0, "Last line")]


class Events:
    """The status lines' name changes, as they come (accessible_events.py)."""

    def __init__(self):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "accessible_events.py")
        self.process = subprocess.Popen([sys.executable, script, "Platterly"],
                                        stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "ready"
        self.lines = queue.Queue()
        threading.Thread(target=lambda: [self.lines.put(json.loads(line))
                                         for line in self.process.stdout], daemon=True).start()

    def wait(self, name, timeout=15):
        """The first change to `name` from now on."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                event = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                break
            if event["name"] == name:
                return event
        raise TimeoutError(f"the lyrics never said {name!r}")

    def close(self):
        self.process.terminate()
        self.process.wait(10)


def first_sound(monitor, timeout=10):
    """The monotonic time of the first sample heard."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        samples = monitor.samples()
        for i in range(monitor.ready, len(samples)):
            if abs(samples[i]) > 300:
                return monitor.when(i)
        time.sleep(0.05)
    raise TimeoutError("nothing heard")


def lyrics_status(tree):
    found = desktop.accessibles(tree, role="status bar")
    return found[0] if found else None


def id3v2(frames):
    """An ID3v2.4 tag of the given (id, data) frames."""
    def syncsafe(n):
        return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
    body = b"".join(i + syncsafe(len(d)) + b"\0\0" + d for i, d in frames)
    return b"ID3\x04\x00\x00" + syncsafe(len(body)) + body


def uslt(text):
    return b"USLT", b"\x03eng\0" + text.encode()


def sylt(lines):
    """Lines (milliseconds, text), in milliseconds, as lyrics."""
    data = b"\x03eng\x02\x01\0"
    for ms, text in lines:
        data += text.encode() + b"\0" + struct.pack(">I", ms)
    return b"SYLT", data


def mp3(path, seconds, frames):
    raw = path + ".raw.mp3"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    f"sine=frequency=440:sample_rate=48000:duration={seconds}", "-ac", "2",
                    "-b:a", "128k", "-id3v2_version", "0", "-write_xing", "0", raw], check=True)
    with open(raw, "rb") as f, open(path, "wb") as out:
        out.write(id3v2(frames) + f.read())
    os.unlink(raw)


class Lyrics(unittest.TestCase):
    def setUp(self):
        self.music = tempfile.TemporaryDirectory()
        self.mpris = desktop.Mpris()

    def tearDown(self):
        self.music.cleanup()

    def play(self, display, tracks, settings, keep_settings=False):
        document = os.path.join(self.music.name, "Lyrics.album")
        desktop.album_document(document, tracks)
        player = desktop.Player(display, PLAYER, [document], settings=settings,
                                keep_settings=keep_settings)
        return player, player.window()

    def test_a_lyrics_file_follows_playing_and_seeking(self):
        track = os.path.join(self.music.name, "Tone.wav")
        desktop.tone(track, seconds=12, rate=48000)
        with open(os.path.join(self.music.name, "Tone.lrc"), "w", encoding="utf-8") as f:
            f.write(LRC.replace("\n", "\r\n"))
        with desktop.Display() as display, desktop.AccessibilityBus():
            player, window = self.play(display, [track], {"ShowLyrics": "true"})
            with player:
                self.mpris.wait()
                desktop.wait_accessible(role="status bar")  # on the bus, with nothing yet
                events = Events()
                with desktop.Monitor() as monitor, contextlib.closing(events):
                    display.key(window, "space")
                    start = first_sound(monitor)
                    for at, name in TIMES[:3]:
                        event = events.wait(name)
                        self.assertTrue(event["showing"])
                        late = event["t"] - start - at
                        print(f"{name!r}: {late * 1000:+.0f} ms", file=sys.stderr)
                        self.assertLess(abs(late), SLACK, name)
                    # 5 s ahead from about 4 s: at once the line of about 9 s.
                    display.key(window, "Right")
                    pressed = time.monotonic()
                    event = events.wait("Last line", timeout=5)
                    self.assertLess(event["t"] - pressed, 0.5)
                    metadata = self.mpris.get("Metadata")
                    self.assertEqual(metadata["xesam:asText"]["data"],
                                     "First line\nAgain and again\nThird line\n"
                                     "Again and again\nLast line")

                # Ctrl+L hides them; the cover shows as it does without lyrics.
                display.key(window, "ctrl+l")
                deadline = time.monotonic() + 10
                while "showing" in (lyrics_status(desktop.accessible_tree()) or {}).get(
                        "states", []):
                    self.assertLess(time.monotonic(), deadline, "the lyrics stay")
                    time.sleep(0.1)
            # Kept across launches: the next launch does not show them, Ctrl+L does.
            player, window = self.play(display, [track], None, keep_settings=True)
            with player:
                self.mpris.wait()
                display.key(window, "space")
                self.mpris_wait_text("First line")
                status = lyrics_status(desktop.accessible_tree())
                self.assertNotIn("showing", (status or {}).get("states", []))
                display.key(window, "ctrl+l")
                status = desktop.wait_accessible(role="status bar", name=".")
                self.assertIn("showing", status["states"])

    def mpris_wait_text(self, part, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            text = self.mpris.get("Metadata").get("xesam:asText", {}).get("data", "")
            if part in text:
                return text
            time.sleep(0.1)
        raise TimeoutError(f"xesam:asText never held {part!r}")

    def test_embedded_synced_and_unsynced_lyrics(self):
        synced = os.path.join(self.music.name, "01 Synced.mp3")
        mp3(synced, 6, [sylt([(800, "Sung from the tag"), (2500, "And then this")])])
        plain = os.path.join(self.music.name, "02 Plain.mp3")
        words = "Words without times\nA second line of them"
        mp3(plain, 6, [uslt(words)])
        with desktop.Display() as display, desktop.AccessibilityBus():
            player, window = self.play(display, [synced, plain], {"ShowLyrics": "true"})
            with player:
                self.mpris.wait()
                desktop.wait_accessible(role="status bar")
                events = Events()
                try:
                    display.key(window, "space")
                    events.wait("Sung from the tag")
                    events.wait("And then this")
                    self.assertEqual(self.mpris_wait_text("Sung"),
                                     "Sung from the tag\nAnd then this")
                    # The next track's text shows whole, and is what a screen reader reads.
                    display.key(window, "ctrl+Right")
                    events.wait(words)
                    self.assertEqual(self.mpris_wait_text("Words"), words)
                finally:
                    events.close()


if __name__ == "__main__":
    unittest.main()
