"""An update that the next launch runs: the player, installed from its release archive and
started from there, installs the next version from a local update server in place of its own
bundle, and the next start from the same place runs that version. A forged next version
leaves the installed one running and intact; a player that does not run from a bundle installs
nothing.

The two versions are test builds of the real player (tests/e2e/TestRelease.cpp): this version
and the next, both trusting the tests' throwaway release key. Set PLATTERLY_E2E_SHOTS to a
folder to keep screenshots of the update panel."""
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PANEL = r"^Software Update$"


def snapshot(folder):
    """Every file under folder with its mode and content digest."""
    files = {}
    for root, dirs, names in os.walk(folder):
        for name in dirs + names:
            path = os.path.join(root, name)
            entry = [oct(os.lstat(path).st_mode)]
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    entry.append(hashlib.sha256(f.read()).hexdigest())
            files[os.path.relpath(path, folder)] = entry
    return files


def wait_for(condition, timeout=60, step=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step)
    return False


class UpdateNextLaunch(unittest.TestCase):
    def setUp(self):
        desktop.need("Xvfb", "xdotool", "unzip", "zip")
        self.release = desktop.Release()
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        home = os.path.join(self.root, "home")
        # The player's settings, Downloads folder and Trash: a home of the test's own.
        self.saved = dict(os.environ)
        os.environ.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                          XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                          XDG_CACHE_HOME=os.path.join(home, ".cache"))
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            os.makedirs(os.environ[name])
        self.downloads = os.path.join(home, "Downloads")
        self.trash = os.path.join(os.environ["XDG_DATA_HOME"], "Trash", "files")
        self.apps = os.path.join(self.root, "Applications")
        self.shots = os.environ.get("PLATTERLY_E2E_SHOTS")

    def tearDown(self):
        os.environ.clear()
        os.environ.update(self.saved)
        self.tmp.cleanup()

    def build(self, release, key=None, tamper=False):
        """The signed bundle of a test build of the player, and its archive's bytes."""
        folder = tempfile.mkdtemp(dir=self.root)
        bundle = self.release.bundle(folder, self.release.player(release),
                                     self.release.version(release), key)
        if tamper:
            with open(os.path.join(bundle, "bin", "platterly"), "ab") as f:
                f.write(b"\0tampered")
        archive = self.release.pack(bundle, os.path.join(folder, "platterly.zip"))
        with open(archive, "rb") as f:
            return bundle, archive, f.read()

    def install_current(self):
        """This version as a user installs it: the documented command into the Applications
        folder; a link in a bin folder to its player, as a command on the PATH would be."""
        _, archive, _ = self.build("current")
        unpacked = tempfile.mkdtemp(dir=self.root)
        subprocess.run(["unzip", "-q", archive], cwd=unpacked, check=True)
        subprocess.run([os.path.join(unpacked, self.release.name + ".app", "install.sh"),
                        "--user", "--to", self.apps], check=True, capture_output=True)
        bundle = os.path.join(self.apps, self.release.name + ".app")
        link = os.path.join(self.root, "bin", "platterly")
        os.makedirs(os.path.dirname(link))
        os.symlink(os.path.join(bundle, "bin", "platterly"), link)
        return bundle, link

    def serve(self, archive):
        feed = json.dumps([{"name": self.release.name, "vers": self.release.version("next")}])
        return desktop.UpdateServer({"/xapp.json": feed.encode(), "/apps/platterly.zip": archive})

    def start(self, display, program, server, settings=None):
        return desktop.Player(display, program,
                              settings={"VQ": 0, "UpdateServer": server.base, **(settings or {})})

    def click_install(self, display):
        """Presses the panel's install button (bottom right), as the user does."""
        panel = display.wait_window(PANEL, timeout=30)
        x, y, w, h = display.geometry(panel)
        display.click(x + w - 40, y + h - 20)

    def shot(self, display, name):
        if self.shots:
            os.makedirs(self.shots, exist_ok=True)
            display.screenshot(os.path.join(self.shots, name + ".png"))

    def version_of(self, program):
        return subprocess.run([program, "--version"], capture_output=True, text=True,
                              check=True).stdout.strip()

    def test_next_launch_runs_the_installed_update(self):
        bundle, link = self.install_current()
        current, following = self.release.version("current"), self.release.version("next")
        self.assertEqual(self.version_of(link), f"Platterly {current}")
        _, _, archive = self.build("next")
        with self.serve(archive) as server, desktop.Display() as display:
            with self.start(display, link, server) as player:
                player.window()
                self.click_install(display)
                self.assertTrue(server.wait_request("/apps/platterly.zip"))
                # The old bundle goes to the Trash, then the archive: the installation is over.
                self.assertTrue(wait_for(lambda: os.path.exists(
                    os.path.join(self.trash, "platterly.zip"))), player.output())
                self.shot(display, "update-done")
                self.assertIsNone(player.process.poll(), "the running player goes on")
                with open(os.path.join(bundle, "MANIFEST")) as f:
                    self.assertIn(f"version {following}\n", f.read())
                self.assertTrue(os.path.isfile(os.path.join(
                    self.trash, self.release.name + ".app", "bin", "platterly")))

            # Started again from the same place: the new version runs, by the link, by the
            # bundle's own path and by the launcher entry install.sh wrote.
            self.assertEqual(self.version_of(link), f"Platterly {following}")
            with open(os.path.join(os.environ["XDG_DATA_HOME"], "applications",
                                   self.release.app_id + ".desktop")) as f:
                command = next(line for line in f if line.startswith("Exec="))
            self.assertEqual(command, f"Exec={bundle}/bin/platterly %F\n")
            asked = len(server.requests)
            with self.start(display, link, server) as player:
                player.window()
                self.assertEqual(os.path.realpath(f"/proc/{player.process.pid}/exe"),
                                 os.path.join(bundle, "bin", "platterly"))
                self.assertTrue(wait_for(lambda: server.requests[asked:] == ["/xapp.json"], 30))
                # An absence: the panel would show soon after the answer; give it that time.
                time.sleep(1.5)
                self.assertEqual(display.windows(PANEL), [], "the same version is no update")

    def test_forged_update_leaves_the_installed_version_running_and_intact(self):
        bundle, link = self.install_current()
        before = snapshot(bundle)
        other_key = self.release.keygen(self.root)
        current = self.release.version("current")
        for name, forged in (("signed by another key", self.build("next", key=other_key)),
                             ("changed after signing", self.build("next", tamper=True))):
            with self.subTest(name), self.serve(forged[2]) as server, \
                    desktop.Display() as display:
                with self.start(display, link, server) as player:
                    player.window()
                    self.click_install(display)
                    self.assertTrue(server.wait_request("/apps/platterly.zip"))
                    # The archive lands in Downloads (it is written unnamed until complete),
                    # is unpacked and checked for a while, and is refused: then nothing of the
                    # attempt is left there.
                    archive = os.path.join(self.downloads, "platterly.zip")
                    self.assertTrue(wait_for(lambda: os.path.exists(archive), 60, 0.005))
                    self.assertTrue(wait_for(lambda: not os.listdir(self.downloads), 60),
                                    os.listdir(self.downloads))
                    self.shot(display, f"update-forged-{name.split()[0]}")
                    self.assertIsNone(player.process.poll(), player.output())
                self.assertEqual(snapshot(bundle), before)
                self.assertFalse(os.path.exists(self.trash))
                self.assertEqual(self.version_of(link), f"Platterly {current}")

    def test_player_outside_a_bundle_installs_nothing(self):
        _, _, archive = self.build("next")
        elsewhere = os.path.join(self.root, "Elsewhere")
        with self.serve(archive) as server, desktop.Display() as display:
            # The build's player, trusting the key the served bundle is signed with; even an
            # Applications folder in its settings is no place to install to.
            with self.start(display, self.release.player("current"), server,
                            {"ApplicationsFolder": elsewhere}) as player:
                player.window()
                display.wait_window(PANEL, timeout=30)
                self.shot(display, "update-not-from-bundle")
                self.click_install(display)  # where the button would be; it is hidden
                # An absence: no download starts and nothing fails for a while after the click.
                time.sleep(2)
                self.assertIsNone(player.process.poll())
            self.assertEqual(server.requests, ["/xapp.json"])
        self.assertFalse(os.path.exists(elsewhere))
        self.assertFalse(os.path.exists(self.downloads) and any(os.scandir(self.downloads)))


if __name__ == "__main__":
    unittest.main()
