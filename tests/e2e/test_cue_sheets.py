"""Single-file rips with CUE sheets, dropped from another process, become the sheet's tracks: a
sheet beside the FLAC file, a sheet inside it (a CUESHEET comment, FLAC's cuesheet block), a
sheet that spans several files, a sheet in Shift-JIS; such an album saved and reopened keeps
its tracks."""
import os
import plistlib
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402

PLAYER = os.environ["PLATTERLY_BINARY"]
DRAG_SOURCE = os.environ["PLATTERLY_DRAG_SOURCE"]


def flac(path, seconds=3, tags=()):
    """A CD-like FLAC file (44.1 kHz, 16 bits, stereo) of a tone, with Vorbis comments."""
    metadata = [arg for tag in tags for arg in ("-metadata", tag)]
    subprocess.run(
        ["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
         f"sine=frequency=440:sample_rate=44100:duration={seconds}", "-ac", "2",
         "-sample_fmt", "s16", *metadata, "-c:a", "flac", path], check=True)


def sheet(file, tracks, title="Live", performer="Band"):
    """A sheet of one FILE: tracks are (title, performer or None, "mm:ss:ff")."""
    lines = [f'PERFORMER "{performer}"', f'TITLE "{title}"', f'FILE "{file}" WAVE']
    for number, (name, artist, start) in enumerate(tracks, 1):
        lines += [f"  TRACK {number:02d} AUDIO", f'    TITLE "{name}"']
        if artist:
            lines.append(f'    PERFORMER "{artist}"')
        lines.append(f"    INDEX 01 {start}")
    return "\n".join(lines) + "\n"


RIP = [("One", None, "00:00:00"), ("Two", "Guest", "00:01:00"), ("Three", None, "00:02:00")]
RIP_TABLE = [["1", "One", "Band", "Live"], ["2", "Two", "Guest", "Live"],
             ["3", "Three", "Band", "Live"]]


class CueSheets(unittest.TestCase):
    def table(self, display, window):
        """The title, artist and album columns of the track list, through AT-SPI."""
        display.key(window, "ctrl+i")
        desktop.wait_accessible("dialog", "^Album Info$")
        table = desktop.wait_accessible("table", "^Tracks$")
        display.key(None, "Escape")
        return [row[:4] for row in table["cells"]]

    def test_a_rip_in_a_folder_becomes_its_tracks_and_is_saved_and_reopened(self):
        """Drives: an XDND drop of a folder (a FLAC file, its sheet, another FLAC file),
        Ctrl+I, Space, Ctrl+Right, Ctrl+S into the Save As panel, a relaunch with the document;
        reads the window title, the track table (AT-SPI), the sink's monitor and the saved
        document."""
        with tempfile.TemporaryDirectory() as music, desktop.AccessibilityBus():
            folder = os.path.join(music, "Live")
            os.mkdir(folder)
            flac(os.path.join(folder, "Live.flac"), tags=["title=Whole File"])
            with open(os.path.join(folder, "Live.cue"), "w") as f:
                f.write(sheet("Live.flac", RIP))
            flac(os.path.join(folder, "Zugabe.flac"), 1, ["title=Encore", "artist=Band"])
            document = os.path.join(music, "Live.album")
            with desktop.Display() as display, desktop.Player(display, PLAYER) as player:
                window = desktop.drop(display, player, [folder])
                display.wait_title(window, r"^One — Band\*$")
                self.assertEqual(self.table(display, window),
                                 RIP_TABLE + [["4", "Encore", "Band", "Unknown"]])
                with desktop.Monitor() as monitor:
                    display.key(window, "space")
                    self.assertTrue(monitor.wait_sound(5), "the first track of the rip plays")
                    display.key(window, "ctrl+Right")
                    display.wait_title(window, r"^Two — Guest\*$")
                display.key(window, "space")  # paused
                desktop.save_as(display, window, document)
            with open(document, "rb") as f:
                saved = plistlib.load(f)
            self.assertEqual([(r["title"], r.get("start"), r.get("end")) for r in saved],
                             [("One", "0", "75"), ("Two", "75", "150"), ("Three", "150", None),
                              ("Encore", None, None)])
            self.assertEqual({r["path"] for r in saved[:3]}, {os.path.join(folder, "Live.flac")})
            with desktop.Display() as display, \
                    desktop.Player(display, PLAYER, args=[document]) as player:
                window = player.window()
                display.wait_title(window, "^One — Band$")
                self.assertEqual(self.table(display, window),
                                 RIP_TABLE + [["4", "Encore", "Band", "Unknown"]])

    def test_sheets_inside_flac_files(self):
        """Drives: an XDND drop of two FLAC files, one with a CUESHEET comment, one with a
        cuesheet block and per-track comments (metaflac); reads the track table."""
        with tempfile.TemporaryDirectory() as music, desktop.AccessibilityBus(), \
                desktop.Display() as display, desktop.Player(display, PLAYER) as player:
            comment = os.path.join(music, "a.flac")
            flac(comment, tags=["CUESHEET=" + sheet("CD.wav", RIP)])
            block = os.path.join(music, "b.flac")
            flac(block, tags=["album=Block", "artist=Someone"])
            cue = os.path.join(music, "block.txt")  # not a .cue: only the block is to count
            with open(cue, "w") as f:
                f.write(sheet("b.flac", [("x", None, "00:00:00"), ("y", None, "00:02:00")]))
            subprocess.run(["metaflac", f"--import-cuesheet-from={cue}", "--no-cued-seekpoints",
                            "--set-tag=CUE_TRACK01_TITLE=Uno", "--set-tag=CUE_TRACK02_TITLE=Dos",
                            "--set-tag=CUE_TRACK02_PERFORMER=Other", block], check=True)
            window = desktop.drop(display, player, [block, comment])
            self.assertEqual(self.table(display, window), RIP_TABLE + [
                ["4", "Uno", "Someone", "Block"], ["5", "Dos", "Other", "Block"]])

    def test_a_sheet_of_several_files_dropped_alone(self):
        """Drives: an XDND drop of the .cue file alone; reads the track table."""
        with tempfile.TemporaryDirectory() as music, desktop.AccessibilityBus(), \
                desktop.Display() as display, desktop.Player(display, PLAYER) as player:
            flac(os.path.join(music, "01.flac"), 2)
            flac(os.path.join(music, "02.flac"), 2)
            path = os.path.join(music, "Set.cue")
            with open(path, "w") as f:
                # The gap before track 2 at the end of the first file, as rippers append it.
                f.write('TITLE "Set"\nPERFORMER "Band"\nFILE "01.wav" WAVE\n'
                        '  TRACK 01 AUDIO\n    TITLE "A"\n    INDEX 01 00:00:00\n'
                        '  TRACK 02 AUDIO\n    TITLE "B"\n    INDEX 00 00:01:50\n'
                        'FILE "02.flac" WAVE\n    INDEX 01 00:00:00\n'
                        '  TRACK 03 AUDIO\n    TITLE "C"\n    INDEX 01 00:01:00\n')
            window = desktop.drop(display, player, [path])
            display.wait_title(window, r"^A — Band\*$")
            self.assertEqual(self.table(display, window), [
                ["1", "A", "Band", "Set"], ["2", "B", "Band", "Set"], ["3", "C", "Band", "Set"]])

    def test_a_sheet_opened_from_the_file_manager(self):
        """Drives: the player started with a .cue file, as Open With starts it; reads the window
        title (the sheet's first track, edited as after a drop, not an alert about a
        document)."""
        with tempfile.TemporaryDirectory() as music, desktop.Display() as display:
            flac(os.path.join(music, "Live.flac"))
            path = os.path.join(music, "Live.CUE")
            with open(path, "w") as f:
                f.write(sheet("Live.flac", RIP))
            with desktop.Player(display, PLAYER, args=[path]) as player:
                display.wait_title(player.window(), r"^One — Band\*$")

    def test_a_sheet_in_shift_jis(self):
        """Drives: an XDND drop of a folder whose sheet is in Shift-JIS; reads the title."""
        with tempfile.TemporaryDirectory() as music, desktop.AccessibilityBus(), \
                desktop.Display() as display, desktop.Player(display, PLAYER) as player:
            folder = os.path.join(music, "夜明け")
            os.mkdir(folder)
            flac(os.path.join(folder, "夜明け.flac"))
            with open(os.path.join(folder, "夜明け.cue"), "wb") as f:
                f.write(sheet("夜明け.flac", [("はじまりの朝に", None, "00:00:00"),
                                              ("夕暮れの歌", "鈴木一郎", "00:01:30")],
                              title="夜明けの歌", performer="山田花子").encode("shift_jis"))
            window = desktop.drop(display, player, [folder])
            display.wait_title(window, r"^はじまりの朝に — 山田花子\*$")
            self.assertEqual(self.table(display, window), [
                ["1", "はじまりの朝に", "山田花子", "夜明けの歌"],
                ["2", "夕暮れの歌", "鈴木一郎", "夜明けの歌"]])


if __name__ == "__main__":
    unittest.main()
