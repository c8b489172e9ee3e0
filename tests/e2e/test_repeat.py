"""Repeat in the running player: Controls ▸ Repeat Album clicked with the real pointer (found
as a screen reader finds it), LoopStatus set over the session bus (busctl, a process of its
own), and the sound server's monitor as the ears. The tracks are the counters of
test_seek_and_media_controls: every frame heard says which frame of which track it is, so a
join that drops, repeats or delays a single frame shows."""
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402
from test_seek_and_media_controls import RATE, counter, heard  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]
LENGTHS = (1.0, 0.6)  # seconds: short, so that the album goes round within the test


def wait_for(condition, what, timeout=15):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


class Repeat(unittest.TestCase):
    def setUp(self):
        self.music = tempfile.TemporaryDirectory()
        tracks = []
        for track, seconds in enumerate(LENGTHS):
            path = os.path.join(self.music.name, f"{track + 1:02} Counter.wav")
            counter(path, seconds, track)
            tracks.append((path, f"Counter {track + 1}", "Counters", "Counters"))
        self.document = os.path.join(self.music.name, "Counters.album")
        desktop.album_document(self.document, tracks)
        self.mpris = desktop.Mpris()

    def tearDown(self):
        self.music.cleanup()

    def repeat_album_item(self, player, window):
        """Opens the Controls menu with a click; the Repeat Album item as a screen reader sees
        it, with the menu left open."""
        x, y, _, _ = player.display.geometry(window)
        before = player.windows()
        player.display.click(x + 88, y + 9)
        popup = player.wait_other_window(before, 5)
        item = desktop.wait_accessible(name="^Repeat Album$")
        return popup, item

    def click_repeat_album(self, player, window):
        popup, item = self.repeat_album_item(player, window)
        ix, iy, iw, ih = item["extents"]
        player.display.click(ix + iw // 2, iy + ih // 2)
        player.display.wait_gone(popup)

    def menu_checked(self, player, window):
        popup, item = self.repeat_album_item(player, window)
        player.display.key(popup, "Escape")
        player.display.wait_gone(popup)
        return "checked" in item["states"]

    def at_start_of(self, monitor, track):
        """Waits until the first fifth of a second of `track` is being heard, so that a change
        made now comes well before that track's end; the sample count then."""
        def early():
            samples = monitor.samples()
            frames = heard(samples[-RATE // 10:])
            now = frames[-1] if frames else None
            return len(samples) if now and now[0] == track and now[1] < RATE // 5 else None
        return wait_for(early, f"the start of track {track + 1}")

    def joins(self, monitor, since, count):
        """The breaks in the run of frames heard since sample `since`, once `count` of them
        have been heard and a quarter second after the last: (before, after, seamless), where
        seamless means not a single frame of silence between."""
        def enough():
            frames = heard(monitor.samples())
            found = desktop.jumps(frames, since // 2)
            if len(found) >= count and len(frames) - found[count - 1][2] > RATE // 4:
                return [(before, after, frames[i - 1] is not None)
                        for before, after, i in found[:count]]
            return None
        return wait_for(enough, f"{count} joins heard", timeout=20)

    def test_repeat_album_and_track_join_seamlessly_and_are_kept(self):
        """Clicks Controls ▸ Repeat Album, plays with Space and listens across the wrap from the
        last track to the first; sets LoopStatus to Track and to None over the bus; relaunches."""
        last = [int(seconds * RATE) - 1 for seconds in LENGTHS]
        with desktop.AccessibilityBus(), desktop.Display() as display, \
                desktop.Monitor() as monitor:
            with desktop.Player(display, PLAYER, [self.document]) as player:
                window = player.window()
                self.mpris.wait()
                self.assertEqual(self.mpris.get("LoopStatus"), "None")
                self.assertFalse(self.mpris.get("Shuffle"))
                self.assertNotEqual(self.mpris.set("Shuffle", "b", "true").returncode, 0,
                                    "Shuffle cannot be set")

                self.click_repeat_album(player, window)
                wait_for(lambda: self.mpris.get("LoopStatus") == "Playlist",
                         "LoopStatus Playlist after the menu")
                display.key(window, "space")
                self.assertTrue(monitor.wait_sound(5), "Space plays")
                since = len(monitor.samples())
                # Round the album: 1 -> 2 -> 1 (the wrap) -> 2.
                found = self.joins(monitor, since, 3)
                expected = [((0, last[0]), (1, 0)), ((1, last[1]), (0, 0)),
                            ((0, last[0]), (1, 0))]
                self.assertEqual([(b, a) for b, a, _ in found], expected,
                                 "every frame of each track, then the next from its first")
                self.assertTrue(all(seamless for _, _, seamless in found),
                                f"no silence at any join: {found}")
                self.assertEqual(self.mpris.get("PlaybackStatus"), "Playing")

                # Track: the first track, once it has begun, starts again at its end.
                since = self.at_start_of(monitor, 0)
                self.assertEqual(self.mpris.set("LoopStatus", "s", "Track").returncode, 0)
                found = self.joins(monitor, since, 2)
                self.assertEqual([(b, a) for b, a, _ in found],
                                 [((0, last[0]), (0, 0))] * 2, "the same track, twice")
                self.assertTrue(all(seamless for _, _, seamless in found), found)
                self.assertFalse(self.menu_checked(player, window),
                                 "Repeat Album is not checked while the track repeats")

                # None: the album plays to its end and stops, as without repeat.
                self.at_start_of(monitor, 0)
                self.assertEqual(self.mpris.set("LoopStatus", "s", "None").returncode, 0)
                wait_for(lambda: self.mpris.get("PlaybackStatus") == "Stopped",
                         "the end of the album", timeout=10)
                self.assertTrue(monitor.wait_silence())

                # The menu is the last word before quitting.
                self.click_repeat_album(player, window)
                wait_for(lambda: self.mpris.get("LoopStatus") == "Playlist", "Playlist again")
                self.assertTrue(self.menu_checked(player, window))

            with desktop.Player(display, PLAYER, [self.document], keep_settings=True) as again:
                window = again.window()
                self.mpris.wait()
                self.assertEqual(self.mpris.get("LoopStatus"), "Playlist", "kept across launches")
                self.assertTrue(self.menu_checked(again, window))


if __name__ == "__main__":
    unittest.main()
