"""The Debian package of this build (cpack, as `make deb` makes it): lintian finds no error in
it, and the player unpacked from it into a folder of its own (dpkg-deb -x), away from the build
tree, finds its modules where it was installed, reads the tags of a dropped folder and plays
it; told of a newer version by its update server, it says so and installs nothing."""
import glob
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402
from test_update_next_launch import snapshot  # noqa: E402

BUILD = os.path.dirname(os.environ["PLATTERLY_BINARY"])
DRAG_SOURCE = os.environ["PLATTERLY_DRAG_SOURCE"]
APP_ID = "org.platterly.Platterly"


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        made = subprocess.run(["cpack", "-G", "DEB", "--config",
                               os.path.join(BUILD, "CPackConfig.cmake"), "-B",
                               os.path.join(cls.tmp.name, "package")],
                              capture_output=True, text=True)
        if made.returncode != 0:
            raise AssertionError(f"cpack failed: {made.stdout[-2000:]}{made.stderr[-2000:]}")
        cls.deb, = glob.glob(os.path.join(cls.tmp.name, "package", "platterly_*.deb"))
        cls.root = os.path.join(cls.tmp.name, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)
        cls.player = os.path.join(cls.root, "usr", "bin", "platterly")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_lintian_finds_no_error_and_everything_is_under_usr(self):
        lint = subprocess.run(["lintian", "--fail-on", "error", self.deb], capture_output=True,
                              text=True)
        self.assertEqual(lint.returncode, 0, lint.stdout + lint.stderr)
        usr = os.path.join(self.root, "usr")
        self.assertEqual(os.listdir(self.root), ["usr"])
        for path in ("bin/platterly", "lib/platterly/platterly-audio.so",
                     "lib/platterly/platterly-ffmpeg.so", "lib/platterly/platterly-tags.so",
                     "lib/platterly/platterly-fetch", f"share/applications/{APP_ID}.desktop",
                     f"share/metainfo/{APP_ID}.metainfo.xml", f"share/mime/packages/{APP_ID}.xml",
                     f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
                     "share/icons/hicolor/scalable/mimetypes/application-x-platterly-album.svg",
                     "share/doc/platterly/copyright"):
            self.assertTrue(os.path.isfile(os.path.join(usr, path)), path)
        with open(os.path.join(usr, "share", "applications", f"{APP_ID}.desktop")) as f:
            self.assertIn("\nExec=/usr/bin/platterly %F\n", f.read())
        # Computed from the binaries: the libraries of the player and of its modules alike.
        depends = subprocess.run(["dpkg-deb", "-f", self.deb, "Depends"], capture_output=True,
                                 text=True, check=True).stdout
        for library in ("libqt6widgets6", "libpulse0", "libavcodec", "libtag1v5", "libmpg123"):
            self.assertIn(library, depends)
        # Loaded by its soname, which no binary names: given by hand.
        self.assertIn("libuchardet0", depends)

    def test_unpacked_player_plays_a_dropped_folder(self):
        with tempfile.TemporaryDirectory() as music, desktop.Display() as display:
            folder = os.path.join(music, "Album")
            os.mkdir(folder)
            for i, frequency in enumerate((440, 660)):
                desktop.tone(os.path.join(folder, f"{i + 1:02} Track.wav"), 3, frequency,
                             tags={"title": f"Tone {i + 1}", "artist": "Packager"})
            with desktop.Player(display, self.player) as player:
                window = player.window()
                # The tag module read the titles; the audio engine plays them.
                desktop.drop(display, player, [folder], "^Tone 1 — Packager")
                with desktop.Monitor() as monitor:
                    display.key(window, "space")
                    self.assertTrue(monitor.wait_frequency(400, 480), "Space plays the album")
                self.assertNotIn("no module", player.output())

    def test_unpacked_player_hears_of_a_new_version_and_installs_nothing(self):
        version = subprocess.run([self.player, "--version"], capture_output=True, text=True,
                                 check=True).stdout.strip()
        major, minor, patch = map(int, re.search(r"(\d+)\.(\d+)\.(\d+)", version).groups())
        feed = json.dumps([{"name": "Platterly", "vers": f"{major}.{minor}.{patch + 1}"}])
        before = snapshot(self.root)
        with desktop.UpdateServer({"/xapp.json": feed.encode()}) as server, \
                desktop.Display() as display:
            with desktop.Player(display, self.player,
                                settings={"VQ": 0, "UpdateServer": server.base}) as player:
                player.window()
                display.wait_window(r"^Software Update$", timeout=30)
                # What an install would ask for next, given the time to ask.
                time.sleep(2)
                self.assertIsNone(player.process.poll())
            self.assertEqual(server.requests, ["/xapp.json"])
        self.assertEqual(snapshot(self.root), before, "the installed files stay as they were")


if __name__ == "__main__":
    unittest.main()
