"""scripts/screenshots.sh takes its pictures of the built player: every state it shows, with the
window that state opens (the script waits for each and fails without it), and every picture
that the AppStream metainfo names."""
import glob
import os
import re
import struct
import subprocess
import tempfile
import unittest
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
BUILD = os.path.dirname(os.environ["PLATTERLY_BINARY"])
STATES = ("1-empty", "2-album", "3-overlay", "4-popover", "5-help", "6-alert")


def png_pixels(path):
    """(width, height, raw scanlines) of an 8-bit RGB PNG as desktop.write_png writes them."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    width, height = struct.unpack(">II", data[16:24])
    chunks, at = b"", 8
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            chunks += data[at + 8:at + 8 + size]
        at += 12 + size
    return width, height, zlib.decompress(chunks)


class Screenshots(unittest.TestCase):
    def test_every_state_and_every_picture_the_metainfo_names(self):
        with tempfile.TemporaryDirectory() as out:
            run = subprocess.run(["bash", os.path.join(ROOT, "scripts", "screenshots.sh"), BUILD,
                                  out], capture_output=True, text=True, timeout=240)
            self.assertEqual(run.returncode, 0, run.stderr[-3000:])
            made = {os.path.basename(p)[:-4] for p in glob.glob(os.path.join(out, "*.png"))}
            self.assertEqual(made, set(STATES))
            pictures = {name: png_pixels(os.path.join(out, name + ".png")) for name in STATES}
            for name, (width, height, _) in pictures.items():
                self.assertGreater(width * height, 200 * 200, f"{name}: the window, not a speck")
            # Each is a state of its own: the overlay, the popover and help change what the
            # album's picture shows (a lost window leaves the album's picture alone).
            for name in ("3-overlay", "4-popover", "5-help"):
                self.assertNotEqual(pictures[name], pictures["2-album"], name)

            metainfo, = glob.glob(os.path.join(BUILD, "dist", "*.metainfo.xml"))
            with open(metainfo) as f:
                named = re.findall(r"<image>[^<]*/([^/<]+)\.png</image>", f.read())
            self.assertTrue(named)
            self.assertLessEqual(set(named), made, "the metainfo names pictures the script makes")


if __name__ == "__main__":
    unittest.main()
