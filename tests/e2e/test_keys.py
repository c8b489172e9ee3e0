"""Keys pressed in the player's windows: the keyboard's media keys, and closing the help."""
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]


def stays_silent(monitor, seconds, threshold=0.005):
    """True when nothing is heard at the monitor for the next `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if monitor.level(0.1) >= threshold:
            return False
        time.sleep(0.05)
    return True


class MediaKeys(unittest.TestCase):
    def test_media_keys_in_the_window_play_pause_skip_and_stop(self):
        """Drives: XF86AudioPlay, XF86AudioPause, XF86AudioNext, XF86AudioPrev and
        XF86AudioStop typed into the focused main window (XTest); listens on the sound
        server's monitor for sound, silence and the pitch of each track."""
        with tempfile.TemporaryDirectory() as music, desktop.Display() as display:
            tracks = []
            for i, frequency in enumerate((440, 880)):
                path = os.path.join(music, f"{i + 1:02} Tone.wav")
                desktop.tone(path, 20, frequency)
                tracks.append((path, f"Tone {frequency}", "Tones", "Tones"))
            document = os.path.join(music, "Tones.album")
            desktop.album_document(document, tracks)
            with desktop.Player(display, PLAYER, [document]) as player:
                window = player.window()
                with desktop.Monitor() as monitor:
                    steps = [
                        ("XF86AudioPlay", "plays the first track", (400, 480)),
                        ("XF86AudioPause", "pauses", None),
                        ("XF86AudioPause", "leaves it paused", "hold"),
                        ("XF86AudioPlay", "resumes", (400, 480)),
                        ("XF86AudioNext", "plays the next track", (820, 940)),
                        ("XF86AudioPrev", "plays the previous track", (400, 480)),
                        ("XF86AudioStop", "stops", None),
                    ]
                    for key, what, pitch in steps:
                        display.key(window, key)
                        if pitch == "hold":
                            # Already silent: only a whole second of it shows that the key
                            # did not play.
                            self.assertTrue(stays_silent(monitor, 1.0), f"{key} {what}")
                        elif pitch:
                            self.assertTrue(monitor.wait_frequency(*pitch), f"{key} {what}")
                        else:
                            self.assertTrue(monitor.wait_silence(), f"{key} {what}")


class HelpWindow(unittest.TestCase):
    def test_escape_and_ctrl_w_close_the_help(self):
        """Drives: F1 on the main window opens the help, then Esc, and after F1 again Ctrl+W,
        typed into the help window (XTest); watches the help window go."""
        with desktop.Display() as display, desktop.Player(display, PLAYER) as player:
            window = player.window()
            for close in ("Escape", "ctrl+w"):
                with self.subTest(close):
                    display.key(window, "F1")
                    help_window = display.wait_window("^Platterly Help$")
                    display.wait_focus(help_window)
                    display.key(help_window, close)
                    display.wait_no_window("^Platterly Help$", timeout=5)


if __name__ == "__main__":
    unittest.main()
