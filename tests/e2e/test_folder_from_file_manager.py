"""Folders opened from the file manager: "platterly FOLDER", a second launch with a folder
while the player runs, and the media controls' OpenUri of a folder each add the folder's
tracks to the album, as a drop of that folder does."""
import os
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]


class FolderFromFileManager(unittest.TestCase):
    def test_folders_from_the_command_line_a_second_launch_and_the_media_controls(self):
        """Starts the player with a folder, launches it again with another folder (which
        hands it over and ends), calls OpenUri with a third folder's URI through busctl, saves
        with Ctrl+S and the Save panel's keys, and reads the document back."""
        with tempfile.TemporaryDirectory() as music, desktop.Display() as display:
            folders = {}
            for name, titles in (("A", ["A2", "A1"]), ("B", ["B1"]), ("C", ["C2", "C1"])):
                folders[name] = os.path.join(music, f"{name} side")
                os.makedirs(os.path.join(folders[name], "disc"))
                for title in titles:
                    # Written out of order, one of them a level down: path order rules.
                    place = "disc" if title == "C2" else ""
                    desktop.tone(os.path.join(folders[name], place, title + ".wav"), 1,
                                 tags={"title": title})
                with open(os.path.join(folders[name], "notes.txt"), "w") as f:
                    f.write("not audio")
            document = os.path.join(music, "Sides.album")
            with desktop.Player(display, PLAYER, args=[folders["A"]]) as player:
                window = player.window()
                display.wait_title(window, r"^A1\*$")  # the folder's tracks, as an edit

                second = subprocess.run([PLAYER, folders["B"]], env=display.env(),
                                        capture_output=True, timeout=30)
                self.assertEqual(second.returncode, 0, second.stdout[-2000:])
                self.assertEqual(len(player.windows()), 1, "no second player")

                mpris = desktop.Mpris()
                mpris.wait()
                uri = "file://" + urllib.parse.quote(folders["C"])
                called = mpris.call("OpenUri", "s", uri)
                self.assertEqual(called.returncode, 0, called.stderr)

                desktop.save_as(display, window, document)
            self.assertEqual(desktop.document_titles(document), ["A1", "A2", "B1", "C1", "C2"])


if __name__ == "__main__":
    unittest.main()
