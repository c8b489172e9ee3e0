"""The release archive installs with one command: install.sh inside the bundle puts it in place
and registers the launcher entry, the album document type and the icons with the desktop.

The bundles here hold a tiny player script that says its version and records how it was
started, so that what a launcher starts can be told apart; the real player's bundle is
installed by test_update_next_launch.py."""
import os
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER_SCRIPT = """#!/bin/sh
printf '%s\\n' "$0" "$@" >"$PLATTERLY_TEST_RECORD"
echo "Platterly {version}"
"""

# Characters a shell or a desktop entry gives a meaning to, and commands that must never run.
# (A % is refused: launchers look for the program before they expand the entry's %%.)
AWKWARD = "Apps $(touch PWNED) `touch PWNED2` \"quoted\" 'single' back\\slash ;&|<>*?#~=@,"


class InstallScript(unittest.TestCase):
    def setUp(self):
        self.release = desktop.Release()
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        self.home = os.path.join(self.root, "home")
        self.data = os.path.join(self.home, ".local", "share")
        os.makedirs(self.data)
        self.record = os.path.join(self.root, "record")
        self.env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=self.data,
                        PLATTERLY_TEST_RECORD=self.record)
        self.env.pop("XDG_DATA_DIRS", None)
        self.builds = 0

    def tearDown(self):
        self.tmp.cleanup()

    def archive(self, version, extra=None):
        """A signed release archive whose player is the script, as a user downloads it."""
        self.builds += 1
        folder = os.path.join(self.root, f"build{self.builds}")
        os.makedirs(folder)
        player = os.path.join(folder, "player")
        with open(player, "w") as f:
            f.write(PLAYER_SCRIPT.format(version=version))
        helper = os.path.join(folder, "platterly-fetch")
        with open(helper, "w") as f:
            f.write("helper\n")
        bundle = self.release.bundle(folder, player, version, helpers=[helper])
        for name, text in (extra or {}).items():
            with open(os.path.join(bundle, name), "w") as f:
                f.write(text)
        if extra:
            self.release.sign(bundle, version)
        return self.release.pack(bundle, os.path.join(folder, "platterly.zip"))

    def install(self, archive, *args, umask=0o022, check=True):
        """The documented command: unpack in a fresh folder, run install.sh from there."""
        unpacked = tempfile.mkdtemp(dir=self.root)
        old = os.umask(umask)
        try:
            subprocess.run(["unzip", "-q", archive], cwd=unpacked, check=True)
        finally:
            os.umask(old)
        return subprocess.run([os.path.join(".", self.release.name + ".app", "install.sh"), *args],
                              cwd=unpacked, env=self.env, capture_output=True, text=True,
                              check=check)

    def entry(self):
        return os.path.join(self.data, "applications", self.release.app_id + ".desktop")

    def exec_line(self):
        with open(self.entry()) as f:
            return next(line for line in f if line.startswith("Exec="))

    def launch(self, *files):
        """Starts the registered entry as a launcher does (gio launch); what started it."""
        if os.path.exists(self.record):
            os.remove(self.record)
        desktop._run("gio", "launch", self.entry(), *files, env=self.env)
        for _ in range(100):
            if os.path.exists(self.record) and os.path.getsize(self.record):
                break
            time.sleep(0.05)
        with open(self.record) as f:
            return f.read().splitlines()

    def version(self, bundle):
        return subprocess.run([os.path.join(bundle, "bin", "platterly")], env=self.env,
                              capture_output=True, text=True, check=True).stdout.strip()

    def test_installs_and_registers_with_awkward_paths(self):
        desktop.need("unzip", "gio", "desktop-file-validate", "update-mime-database")
        apps = os.path.join(self.root, AWKWARD)
        result = self.install(self.archive("1.0.0"), "--user", "--to", apps, umask=0o077)
        bundle = os.path.join(apps, self.release.name + ".app")
        self.assertIn(bundle, result.stdout)
        self.assertEqual(self.version(bundle), "Platterly 1.0.0")

        # Modes as signed, whatever the umask of the unpacking.
        for folder, dirs, files in os.walk(bundle):
            for name in dirs:
                self.assertEqual(stat.S_IMODE(os.stat(os.path.join(folder, name)).st_mode), 0o755)
            for name in files:
                mode = stat.S_IMODE(os.stat(os.path.join(folder, name)).st_mode)
                self.assertIn(mode, (0o755, 0o644), name)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(bundle, "install.sh")).st_mode), 0o755)

        # The entry is valid and starts the player inside the bundle, the files handed over.
        desktop._run("desktop-file-validate", self.entry())
        album = os.path.join(self.root, "My Album.album")
        with open(album, "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><array/></plist>\n')
        started = self.launch(album)
        self.assertEqual(started[0], os.path.join(bundle, "bin", "platterly"))
        self.assertEqual(started[1:], [album])
        for name in ("PWNED", "PWNED2"):
            self.assertFalse(os.path.exists(os.path.join(self.root, name)))
            self.assertFalse(os.path.exists(os.path.join(self.home, name)))

        # The album document type and the icons.
        out = desktop._run("gio", "info", "-a", "standard::content-type", album,
                           env=self.env).stdout
        self.assertIn("application/x-platterly-album", out)
        for path in ("icons/hicolor/scalable/apps/" + self.release.app_id + ".svg",
                     "icons/hicolor/scalable/mimetypes/application-x-platterly-album.svg",
                     "mime/packages/" + self.release.app_id + ".xml"):
            self.assertTrue(os.path.isfile(os.path.join(self.data, path)), path)

    def test_default_place_for_a_user_and_replacing_an_earlier_version(self):
        desktop.need("unzip")
        self.install(self.archive("1.0.0", {"old-only.txt": "gone with 1.0.0\n"}), "--user")
        bundle = os.path.join(self.home, ".local", "opt", self.release.name + ".app")
        self.assertEqual(self.version(bundle), "Platterly 1.0.0")
        self.assertEqual(self.exec_line(), f"Exec={bundle}/bin/platterly %F\n")

        self.install(self.archive("1.1.0"), "--user")
        self.assertEqual(self.version(bundle), "Platterly 1.1.0")
        # The earlier bundle is replaced whole, and nothing of the work is left beside it.
        self.assertFalse(os.path.exists(os.path.join(bundle, "old-only.txt")))
        self.assertEqual(os.listdir(os.path.dirname(bundle)), [self.release.name + ".app"])

        # Run from the installed bundle itself, it registers again and leaves the bundle alone.
        before = sorted(os.listdir(bundle))
        os.remove(self.entry())
        subprocess.run([os.path.join(bundle, "install.sh"), "--user"], env=self.env, check=True,
                       capture_output=True)
        self.assertTrue(os.path.exists(self.entry()))
        self.assertEqual(self.version(bundle), "Platterly 1.1.0")
        self.assertEqual(before, sorted(os.listdir(bundle)))

        subprocess.run([os.path.join(bundle, "install.sh"), "--user", "--uninstall"],
                       env=self.env, check=True, capture_output=True)
        self.assertFalse(os.path.exists(bundle))
        self.assertFalse(os.path.exists(self.entry()))
        self.assertFalse(os.path.exists(
            os.path.join(self.data, "mime", "packages", self.release.app_id + ".xml")))

    def test_what_is_not_a_bundle_stays(self):
        desktop.need("unzip")
        apps = os.path.join(self.root, "Apps")
        theirs = os.path.join(apps, self.release.name + ".app")
        os.makedirs(theirs)
        with open(os.path.join(theirs, "notes.txt"), "w") as f:
            f.write("the user's own\n")
        archive = self.archive("1.0.0")
        result = self.install(archive, "--user", "--to", apps, check=False)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("not a", result.stderr)
        self.assertEqual(os.listdir(theirs), ["notes.txt"])
        self.assertEqual(os.listdir(apps), [self.release.name + ".app"])
        self.assertFalse(os.path.exists(self.entry()))
        result = subprocess.run(
            [os.path.join(self.root, "build1", self.release.name + ".app", "install.sh"),
             "--user", "--to", apps, "--uninstall"],
            env=self.env, capture_output=True, text=True)
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(os.listdir(theirs), ["notes.txt"])

        percent = os.path.join(self.root, "100% Apps")
        result = self.install(archive, "--user", "--to", percent, check=False)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("%", result.stderr)
        self.assertFalse(os.path.exists(percent))


if __name__ == "__main__":
    unittest.main()
