"""Error alerts say plainly what failed and for which file; the technical words (a parser's,
the system's) are only in the alert's details."""
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]


def text_blocks(display, window):
    """The blocks of text in the window from the top (lines less than a line apart form one),
    each as a point on its first line and a point on the leftmost ink of its middle row."""
    x, y, w, h = display.geometry(window)
    shot = display.shot(x, y, w, h)

    def ink(row):
        return next((col for col in range(w // 5, w - 4) if shot.luma(col, row) < 110), None)

    rows = [row for row in range(h) if ink(row) is not None]
    blocks = []
    for row in rows:
        if blocks and row - blocks[-1][-1] <= 6:
            blocks[-1].append(row)
        else:
            blocks.append([row])
    found = []
    for block in blocks:
        first, middle = block[0], (block[0] + block[-1]) // 2
        left = ink(middle) if ink(middle) is not None else ink(first)
        found.append(((x + ink(first), y + first + 3), (x + left, y + middle)))
    return found


def copy_at(display, window, point):
    """Clicks at the point, then copies what Ctrl+A selects there."""
    display.move_pointer(*point)
    display.xdotool("click", 1)
    return copy_keys(display, window)


EMPTIED = "(nothing copied yet)"


def copy_keys(display, window, timeout=15):
    """Copies what Ctrl+A selects where the keyboard focus is, and waits for the clipboard to
    hold it (a marker put there first tells an old copy from the new one)."""
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=EMPTIED, text=True,
                   env=display.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    display.key(window, "ctrl+a")
    display.key(window, "ctrl+c")
    deadline = time.monotonic() + timeout
    while (text := display.clipboard()) == EMPTIED and time.monotonic() < deadline:
        time.sleep(0.05)
    return text.strip()


def settled_blocks(display, window, timeout=15):
    """The window's text blocks once two shots in a row find the same: after a resize the
    window is drawn anew."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        blocks = text_blocks(display, window)
        if blocks == last or time.monotonic() > deadline:
            return blocks
        last = blocks


def read_alert(player, window):
    """The alert's message, informative text and details, as a user can copy them: the details
    shown with their button (Tab from the default button, Space) and copied with Ctrl+A and
    Ctrl+C, then each text clicked and copied the same way."""
    display = player.display
    alert = player.alert(window)
    display.wait_focus(alert)
    _, _, _, before = display.geometry(alert)
    display.key(alert, "Tab")
    display.key(alert, "space")
    deadline = time.monotonic() + 5
    while alert in player.windows() and display.geometry(alert)[3] == before and \
            time.monotonic() < deadline:
        time.sleep(0.05)
    if alert not in player.windows():
        raise AssertionError("Space closed the alert: it has no details to show")
    details = copy_keys(display, alert)
    # From the top: the message, the informative text, the buttons, the details.
    blocks = settled_blocks(display, alert)
    return copy_at(display, alert, blocks[0][0]), copy_at(display, alert, blocks[1][0]), details


class ErrorAlerts(unittest.TestCase):
    def test_unreadable_documents_are_named_in_plain_words(self):
        """Opens damaged documents from the command line; in each alert opens Show Details with Tab and Space and copies the details with Ctrl+A and Ctrl+C, then clicks each text and copies it the same way, reading the clipboard."""
        cases = [
            ("Truncated.album", '<?xml version="1.0"?>\n<plist version="1.0">\n<array>\n<dict>',
             "The file \u201cTruncated.album\u201d is not an album document, or it is damaged.",
             "Premature end of document"),
            ("Empty.album", "", "The file \u201cEmpty.album\u201d is empty.", None),
        ]
        with tempfile.TemporaryDirectory() as music, desktop.Display() as display:
            for name, content, plain, technical in cases:
                with self.subTest(name):
                    doc = os.path.join(music, name)
                    with open(doc, "w") as f:
                        f.write(content)
                    with desktop.Player(display, PLAYER, args=[doc]) as player:
                        message, informative, details = read_alert(player, player.window())
                    self.assertEqual(message, "The album could not be opened.")
                    self.assertEqual(informative, plain)
                    self.assertIn(doc, details, "the details give the whole path")
                    if technical:
                        self.assertIn(technical, details)

    def test_missing_audio_file_is_named_in_the_details(self):
        """Opens a document whose track has gone, presses Space, then reads the alert by clicking and copying its texts and details."""
        with tempfile.TemporaryDirectory() as music, desktop.Display() as display:
            gone = os.path.join(music, "Gone.wav")
            doc = os.path.join(music, "Gone.album")
            desktop.album_document(doc, [(gone, "Gone", "Unknown", "Unknown")])
            with desktop.Player(display, PLAYER, args=[doc]) as player:
                window = player.window()
                display.wait_title(window, "^Gone$")  # the album is open
                display.key(window, "space")
                message, informative, details = read_alert(player, window)
            self.assertEqual(message, "Missing Audio Files")
            self.assertEqual(informative, "Audio files might be deleted, moved or renamed. "
                                          "Platterly can not play this album.")
            self.assertEqual(details, gone)

if __name__ == "__main__":
    unittest.main()
