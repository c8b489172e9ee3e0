"""Quit and come back to the same place: the player records the album, the track and the place
in its XDG state folder, and a launch without documents reopens them paused, so that Space goes
on from there. Heard at the sound server's monitor: the second track is a rising sweep, whose
pitch tells where in it the player is."""
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]
DRAG_SOURCE = os.environ["PLATTERLY_DRAG_SOURCE"]


def sweep(t):
    return 300 + 40 * t  # Hz at t seconds: 0.5 s is 20 Hz


def state_record(folder):
    """The place record as (inode, time), or None: a record replaces its file whole, written
    first under another name."""
    try:
        st = os.stat(os.path.join(folder, "resume.json"))
    except FileNotFoundError:
        return None
    return st.st_ino, st.st_mtime_ns


def wait_until(check, timeout):
    deadline = time.monotonic() + timeout
    while not check():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def holds(check, seconds):
    """True when check() stays true for the next `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not check():
            return False
        time.sleep(0.05)
    return check()


class Resume(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.state = os.path.join(self.folder.name, "state")
        constant = os.path.join(self.folder.name, "01.wav")
        rising = os.path.join(self.folder.name, "02.wav")
        tags = {"artist": "Tones", "album": "Pitches"}
        desktop.tone(constant, 3, 1000, rate=22050, channels=1, tags={"title": "Constant", **tags})
        desktop.tone(rising, 20, sweep, rate=22050, channels=1, tags={"title": "Sweep", **tags})
        self.tracks = [constant, rising]
        self.document = os.path.join(self.folder.name, "Tones.album")
        desktop.album_document(self.document, [(constant, "Constant", "Tones", "Pitches"),
                                               (rising, "Sweep", "Tones", "Pitches")])

    def tearDown(self):
        self.folder.cleanup()

    def player(self, display, args=(), settings=None):
        return desktop.Player(display, PLAYER, args, settings=settings,
                              env={"XDG_STATE_HOME": self.state})

    def play_and_quit(self, display, settings=None):
        """Opens the document, plays the second track for a few seconds and quits with Ctrl+Q;
        returns the pitch heard last."""
        with self.player(display, [self.document], settings) as player:
            window = player.window()
            display.wait_title(window, "^Constant — Tones$")
            with desktop.Monitor() as monitor:
                display.key(window, "ctrl+Right")
                display.wait_title(window, "^Sweep — Tones$")
                self.assertTrue(monitor.wait_frequency(290, 340), "the sweep starts")
                self.assertTrue(monitor.wait_frequency(sweep(3.5), sweep(10), timeout=20),
                                "the sweep plays on")
                heard = monitor.frequency(0.2)
                display.key(window, "ctrl+q")
                player.process.wait(10)
        self.assertGreater(heard, sweep(3))
        return heard

    def test_relaunch_plays_the_same_track_from_the_same_place(self):
        """Drives: the player launched with an album document, Ctrl+Right, Ctrl+Q; launched again
        without documents, Space (XTest); reads the title with xprop and the pitch at the
        monitor."""
        with desktop.Display() as display:
            heard = self.play_and_quit(display)
            with self.player(display) as player:
                window = player.window()
                display.wait_title(window, "^Sweep — Tones$")  # the album and its track, unedited
                with desktop.Monitor() as monitor:
                    # What is tested is that nothing plays: a whole second of silence.
                    self.assertTrue(holds(lambda: monitor.level(0.1) < 0.005, 1.0),
                                    "paused until Space")
                    display.key(window, "space")
                    self.assertTrue(monitor.wait_sound(5), "Space goes on")
                    self.assertTrue(monitor.wait_heard_for(0.2), "Space goes on")
                    again = monitor.frequency(0.2)
            # Within a second of where it stopped (the sweep rises 40 Hz a second).
            self.assertLess(abs(again - heard), 45, f"stopped at {heard:.0f} Hz, went on at "
                                                    f"{again:.0f} Hz")

    def test_a_dropped_album_comes_back_untitled_after_a_crash(self):
        """Drives: the two tracks dropped by XDND on an empty player, Ctrl+Right, play until
        a record is written past the sweep's fourth second, then the player killed (SIGKILL);
        launched again without documents, Space."""
        with desktop.Display() as display:
            with self.player(display) as player:
                window = desktop.drop(display, player, self.tracks, r"^Constant — Tones\*$")
                with desktop.Monitor() as monitor:
                    display.key(window, "ctrl+Right")
                    self.assertTrue(monitor.wait_frequency(290, 340), "the sweep starts")
                    # Once the sweep is heard past its fourth second, the next record of the
                    # five-second beat holds a place past it.
                    self.assertTrue(monitor.wait_frequency(sweep(4.5), sweep(12), timeout=20),
                                    "the sweep plays on")
                    folder = os.path.join(self.state, "platterly")
                    before = state_record(folder)
                    self.assertTrue(wait_until(lambda: state_record(folder) != before, 15),
                                    "a record is written while it plays")
                    heard = monitor.frequency(0.2)
                player.process.kill()
                player.process.wait(10)
            with self.player(display) as player:
                window = player.window()
                # Untitled and unedited: no marker claims edits, none is claimed saved.
                display.wait_title(window, "^Sweep — Tones$")
                with desktop.Monitor() as monitor:
                    display.key(window, "space")
                    self.assertTrue(monitor.wait_sound(5), "Space goes on")
                    self.assertTrue(monitor.wait_heard_for(0.2), "Space goes on")
                    again = monitor.frequency(0.2)
            # Recorded every five seconds while it played: it goes on from the last record.
            self.assertTrue(sweep(4) < again < heard + 25, f"killed at {heard:.0f} Hz, went on "
                                                           f"at {again:.0f} Hz")

    def test_the_setting_switches_it_off(self):
        """Drives: as above with Resume=false in Platterly.conf; the second launch is empty."""
        with desktop.Display() as display:
            self.play_and_quit(display, {"Resume": "false"})
            self.assertFalse(os.path.exists(os.path.join(self.state, "platterly")))
            with self.player(display, settings={"Resume": "false"}) as player:
                window = player.window()
                # What is tested is that no album comes back: the title stays for a second.
                self.assertTrue(holds(lambda: display.title(window) == "Platterly", 1.0),
                                display.title(window))


if __name__ == "__main__":
    unittest.main()
