#!/usr/bin/env python3
"""Speed and memory of the running player on a real X server, measured as a user meets them.

Each measure starts an Xvfb of its own and the built (or installed) player, on the caller's
session bus and sound server (bench/x11/run.sh makes private ones), and drives it from outside:

  launch        launch with an album document -> its window mapped
  first-sound   launch with an album document, Space as soon as the window maps -> the first
                sample at the null sink's monitor
  drop N        a generated library of N tagged MP3s in nested folders (one cover per 10 files),
                dropped by XDND from a second process: mouse release -> the player answers
                Ctrl+S with its Save panel; beside it, the plain TagLib loop over the same tree
  cue-drop N    N single-file FLAC rips with CUE sheets of 12 tracks, one folder each, dropped as
                one folder: mouse release -> the player answers Ctrl+I with its track list's
                popup (a key from an xdotool already running, the popup's map seen by the
                watcher); beside it, the plain TagLib loop over the same FLAC files, and the
                drop of a single rip, whose time is mostly that of answering the key
  memory        PSS of the player's process tree and its CPU share while it plays an MP3 album
  cue-next      Next while the first of two CUE tracks of one FLAC file plays: the key -> the
                second track's first sample at the null sink's monitor
  memory --lyrics  the same album without lyrics and with them shown (a line every 3 s), in
                turns, 30 s each: the CPU each takes and the difference, in percentage points

  player.py [--build DIR] [--runs N] [--platform xcb|wayland|offscreen|both]
            [--peer PROGRAM | --versus PROGRAM] [--lyrics] MEASURE [ARG]
Prints one line per run and the median. On Wayland (a headless sway, tests/e2e/wayland.py) the
maps are the compositor's "new" window events and the Space comes from the harness's virtual
keyboard; "both" measures launch and first-sound on X and on Wayland in turns, run by run, with
each pair's ratio (Wayland over X).
"""
import argparse
import contextlib
import json
import os
import plistlib
import queue
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import desktop  # noqa: E402
import wayland  # noqa: E402


class Watch:
    """Window maps as the X server makes them (platterly-map-watch)."""

    def __init__(self, build, display, space_on=None, popups=False):
        command = [os.path.join(build, "bench", "platterly-map-watch")]
        if popups:
            command += ["--popups"]
        if space_on:
            command += ["--space-on", space_on]
        self.process = subprocess.Popen(command, env=display.env(), stdout=subprocess.PIPE,
                                        text=True)
        assert self.process.stdout.readline().strip() == "ready"
        # Read on a thread of its own, so that a map that never comes times out.
        self.lines = queue.Queue()
        threading.Thread(target=lambda: [self.lines.put(line) for line in self.process.stdout],
                         daemon=True).start()

    def next_map(self, name=None, timeout=60):
        """(time, window id) of the next map whose class is `name` or whose name contains it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=max(0, deadline - time.monotonic()))
            except queue.Empty:
                break
            at, window, klass, *title = line.rstrip("\n").split(" ", 3)
            if name is None or name == klass or name in (title[0] if title else ""):
                return float(at), window
        raise TimeoutError(f"no window {name!r} mapped")

    def close(self):
        self.process.kill()
        self.process.wait()


class CompositorWatch:
    """Window maps as the compositor makes them (its "new" window events, sent when a window's
    first frame is committed); Space sent through the virtual keyboard as soon as the window
    whose app id contains `space_on` has the focus, right after its map."""

    def __init__(self, compositor, space_on=None):
        self.events = wayland.WindowEvents(compositor, (space_on, ["space"]) if space_on else None)

    def next_map(self, name=None, timeout=60):
        """(time, window id) of the next map whose app id contains `name`."""
        at, view = self.events.next("new", name, timeout)
        return at, str(view["id"])

    def close(self):
        self.events.close()


def map_watch(args, display, space_on=None):
    if isinstance(display, wayland.Compositor):
        return CompositorWatch(display, space_on)
    return Watch(args.build, display, space_on)


def mp3_album(folder, tracks=3, seconds=30):
    """An album document of tagged MP3 tone tracks (made once per folder)."""
    document = os.path.join(folder, "Bench.album")
    if os.path.exists(document):
        return document
    entries = []
    for i in range(tracks):
        path = os.path.join(folder, f"{i + 1:02} Tone.mp3")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        f"sine=frequency={330 + 110 * i}:duration={seconds}", "-ac", "2",
                        "-b:a", "192k", "-metadata", f"title=Tone {i + 1}", "-metadata",
                        "artist=Bench", "-metadata", "album=Bench", path], check=True)
        entries.append(path)
    with open(document, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE plist PUBLIC '
                '"-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
                '<plist version="1.0">\n<array>\n')
        for i, path in enumerate(entries):
            f.write(f"<dict><key>path</key><string>{path}</string><key>title</key>"
                    f"<string>Tone {i + 1}</string><key>artist</key><string>Bench</string>"
                    "<key>album</key><string>Bench</string></dict>\n")
        f.write("</array>\n</plist>\n")
    return document


def cue_album(folder):
    """An album document of two parts of one FLAC file (a CD-like single-file rip): the first
    part too quiet for the listener, the second loud, so that the first sample heard after Next
    is the second part's first (made once per folder)."""
    document = os.path.join(folder, "Rip.album")
    if os.path.exists(document):
        return document
    path = os.path.join(folder, "Rip.flac")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "aevalsrc=if(lt(t\\,40)\\,0.004\\,0.5)*sin(2*PI*440*t):s=44100:d=80",
                    "-ac", "2", "-sample_fmt", "s16", "-c:a", "flac", path], check=True)
    records = [{"path": path, "title": "Quiet", "artist": "Bench", "album": "Rip",
                "start": "0", "end": str(40 * 75)},
               {"path": path, "title": "Loud", "artist": "Bench", "album": "Rip",
                "start": str(40 * 75)}]
    with open(document, "wb") as f:
        plistlib.dump(records, f, fmt=plistlib.FMT_XML)
    return document


def with_lyrics(document, folder, every=3.0, seconds=30):
    """The album's tracks copied into `folder`, each with a lyrics file beside it: a line every
    `every` seconds. Returns the new document."""
    os.makedirs(folder, exist_ok=True)
    out = os.path.join(folder, "Bench.album")
    if os.path.exists(out):
        return out
    with open(document) as f:
        text = f.read()
    for path in album_tracks(document):
        copy = os.path.join(folder, os.path.basename(path))
        shutil.copyfile(path, copy)
        with open(os.path.splitext(copy)[0] + ".lrc", "w") as lrc:
            lrc.write("[ti:Tone]\n[ar:Bench]\n")
            t, n = 0.5, 1
            while t < seconds:
                lrc.write(f"[{int(t // 60):02}:{t % 60:05.2f}]A line of the song, number {n}\n")
                t, n = t + every, n + 1
        text = text.replace(f"<string>{path}</string>", f"<string>{copy}</string>")
    with open(out, "w") as f:
        f.write(text)
    return out


def library(folder, files):
    """N tagged MP3s in Artist/Album folders of ten, the first of each album with a cover."""
    root = os.path.join(folder, f"library-{files}")
    if os.path.isdir(root):
        return root
    work = os.path.join(folder, "templates")
    os.makedirs(work, exist_ok=True)
    plain, covered = os.path.join(work, "plain.mp3"), os.path.join(work, "covered.mp3")
    cover = os.path.join(work, "cover.jpg")
    run = lambda *a: subprocess.run(["ffmpeg", "-v", "error", "-y", *a], check=True)
    run("-f", "lavfi", "-i", "sine=duration=0.5", "-b:a", "64k", "-id3v2_version", "3",
        "-metadata", "title=A Title", "-metadata", "artist=An Artist", "-metadata",
        "album=An Album", plain)
    run("-f", "lavfi", "-i", "testsrc=size=600x600", "-frames:v", "1", cover)
    run("-i", plain, "-i", cover, "-map", "0", "-map", "1", "-c", "copy", "-id3v2_version", "3",
        "-metadata:s:v", "comment=Cover (front)", covered)
    partial = root + ".partial"
    shutil.rmtree(partial, ignore_errors=True)
    for n in range(files):
        album = os.path.join(partial, f"Artist {n // 1000:03}", f"Album {n // 10:05}")
        if n % 10 == 0:
            os.makedirs(album)
        shutil.copyfile(covered if n % 10 == 0 else plain,
                        os.path.join(album, f"{n % 10 + 1:02} Track.mp3"))
    os.rename(partial, root)
    return root


def rips(folder, count, tracks=12):
    """N folders, each one FLAC file (tagged, 2 s) and its CUE sheet of `tracks` tracks."""
    root = os.path.join(folder, f"rips-{count}")
    if os.path.isdir(root):
        return root
    partial = root + ".partial"
    shutil.rmtree(partial, ignore_errors=True)
    for n in range(count):
        rip = os.path.join(partial, f"Artist {n // 20:03} - Album {n:04}")
        os.makedirs(rip)
        name = f"Album {n:04}.flac"
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "sine=duration=2:sample_rate=44100", "-ac", "2", "-sample_fmt", "s16",
                        "-metadata", f"album=Album {n:04}", "-metadata", "artist=An Artist",
                        "-c:a", "flac", os.path.join(rip, name)], check=True)
        lines = ['REM GENRE Rock', 'REM DATE 1999', 'REM REPLAYGAIN_ALBUM_GAIN -7.10 dB',
                 'PERFORMER "An Artist"', f'TITLE "Album {n:04}"', f'FILE "{name[:-5]}.wav" WAVE']
        for t in range(tracks):
            frames = t * 10
            lines += [f"  TRACK {t + 1:02} AUDIO", f'    TITLE "Track {t + 1}"',
                      '    PERFORMER "An Artist"', f"    REM REPLAYGAIN_TRACK_GAIN -6.{t:02} dB",
                      f"    INDEX 01 00:{frames // 75:02}:{frames % 75:02}"]
        with open(os.path.join(rip, f"Album {n:04}.cue"), "w", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n")
    os.rename(partial, root)
    return root


def album_tracks(document):
    with open(document) as f:
        return [line.split("<string>")[1].split("</string>")[0]
                for line in f if line.startswith("<dict><key>path</key>")]


def start(args, display, album, peer=None, settings=None):
    """The player with the album document, or the peer with the document's tracks."""
    if peer:
        return desktop.Player(display, peer, album_tracks(album))
    if isinstance(display, wayland.Compositor):
        platform = "wayland"
    else:
        platform = "xcb" if args.platform == "both" else args.platform
    return desktop.Player(display, args.player, [album], env={"QT_QPA_PLATFORM": platform},
                          settings=settings)


def measure_launch(args, display, album, sound=False, peer=None):
    # Space goes from the watcher itself the moment the window maps; a peer plays by itself.
    name = None if peer else "Platterly"
    watch = map_watch(args, display, name if sound and not peer else None)
    listener = None
    if sound:
        listener = subprocess.Popen([os.path.join(args.build, "bench", "platterly-first-sound")],
                                    stdout=subprocess.PIPE, text=True)
        assert listener.stdout.readline().strip() == "ready"
    started = time.monotonic()
    player = start(args, display, album, peer)
    try:
        mapped, window = watch.next_map(name)
        if not sound:
            return (mapped - started) * 1000
        # A Space that plays nothing is reported, and the run left out rather than waited on
        # forever.
        ready, _, _ = select.select([listener.stdout], [], [], 10)
        if not ready:
            print(f"  no sound within 10 s of the launch, the window mapped at "
                  f"{(mapped - started) * 1000:.1f} ms", flush=True)
            return None
        heard = float(listener.stdout.readline())
        if args.verbose:
            print(f"  mapped at {(mapped - started) * 1000:.1f} ms")
        return (heard - started) * 1000
    finally:
        watch.close()
        if listener:
            listener.kill()
            listener.wait()
        player.quit()


def measure_drop(args, display, tree, cue=False):
    """Mouse release -> the player's answer to the next key. A drop is handled to its end before
    the player answers XDND's drop message, so the key is read only after the drop's work.
    The drop of a library answers Ctrl+S with its Save panel (the figures quoted so far); a CUE
    drop answers Ctrl+I with the track list's popup, whose own cost, small against building a
    file dialog, the drop of one rip shows, and the key comes from an xdotool already running:
    the key's answer is then hardly more than the drop's work."""
    watch = Watch(args.build, display, popups=cue)
    player = desktop.Player(display, args.player)
    keys = None
    try:
        _, window = watch.next_map("Platterly")
        x, y, w, h = display.geometry(window)
        source = desktop.DragSource(display, os.path.join(args.build, "tests", "e2e",
                                                          "platterly-drag-source"), [tree])
        watch.next_map("drag-source")
        if cue:
            keys = subprocess.Popen(["xdotool", "-"], stdin=subprocess.PIPE, text=True,
                                    env=display.env())
        dropped, released = source.drop_on(x + w // 2, y + h // 2)
        if not dropped:
            raise RuntimeError("the drop was refused")
        if cue:
            # No pause between Ctrl and I: xdotool's own (12 ms) is no part of the player.
            keys.stdin.write(f"key --delay 0 --window {window} ctrl+i\n")
            keys.stdin.flush()
            answered, _ = watch.next_map("Album Info", timeout=600)
        else:
            display.key(window, "ctrl+s")
            answered, _ = watch.next_map("Save", timeout=600)
        source.close()
        return (answered - released) * 1000
    finally:
        if keys:
            keys.stdin.close()
            keys.wait()
        watch.close()
        player.quit(30)


def measure_cue_next(args, display, album):
    """Key -> the next part's first sample at the monitor, for each of args.runs presses of Next
    from the first part of a file into the second while the first plays; Previous goes back."""
    mpris = desktop.Mpris()
    player = desktop.Player(display, args.player, [album],
                            env={"QT_QPA_PLATFORM": args.platform})
    # One xdotool for every key, reading commands as they come: no process start in the timing.
    keys = subprocess.Popen(["xdotool", "-"], stdin=subprocess.PIPE, text=True,
                            env=display.env())
    results = []
    try:
        window = player.window()
        mpris.wait()
        display.wait_title(window, "^Quiet")
        display.key(window, "space")
        while len(results) < args.runs:
            deadline = time.monotonic() + 10
            while mpris.get("PlaybackStatus") != "Playing" and time.monotonic() < deadline:
                time.sleep(0.05)
            # Time itself: the part plays a moment before the listener presses Next, as one does.
            time.sleep(1.5)
            listener = subprocess.Popen(
                [os.path.join(args.build, "bench", "platterly-first-sound")],
                stdout=subprocess.PIPE, text=True)
            assert listener.stdout.readline().strip() == "ready"
            sent = time.monotonic()
            keys.stdin.write(f"key --window {window} ctrl+Right\n")
            keys.stdin.flush()
            ready, _, _ = select.select([listener.stdout], [], [], 10)
            if ready:
                ms = (float(listener.stdout.readline()) - sent) * 1000
                results.append(ms)
                print(f"cue-next: {ms:.1f} ms", flush=True)
            else:
                print("  no sound within 10 s of Next", flush=True)
            listener.kill()
            listener.wait()
            display.wait_title(window, "^Loud")
            display.key(window, "ctrl+Left")
            display.wait_title(window, "^Quiet")
    finally:
        keys.stdin.close()
        keys.wait()
        player.quit()
    return results


def tree_pss(pid):
    """PSS in kB of a process and its descendants."""
    total = 0
    pids = [pid]
    while pids:
        p = pids.pop()
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
            with open(f"/proc/{p}/task/{p}/children") as f:
                pids += [int(c) for c in f.read().split()]
        except FileNotFoundError:
            pass
    return total


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def task_cpu_seconds(pid):
    """CPU time of the process's threads to the nanosecond (the scheduler's own count): the
    clock ticks of /proc/PID/stat are a tenth of a percentage point over 10 s."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1e9


def measure_memory(args, display, album, peer=None, settings=None, seconds=10):
    player = start(args, display, album, peer, settings)
    try:
        if not peer:
            window = player.window()
            time.sleep(1)
            display.key(window, "space")
        time.sleep(5)
        pss = tree_pss(player.process.pid)
        clock = task_cpu_seconds if seconds > 10 else cpu_seconds
        before, t0 = clock(player.process.pid), time.monotonic()
        time.sleep(seconds)
        cpu = (clock(player.process.pid) - before) / (time.monotonic() - t0) * 100
        return pss / 1024, cpu
    finally:
        player.quit()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--player", help="the player binary (default: BUILD/platterly)")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--platform", default="xcb",
                        choices=["xcb", "wayland", "offscreen", "both"])
    parser.add_argument("--verbose", action="store_true", help="the steps of each run too")
    parser.add_argument("--peer", help="another player to measure in the same way, started with "
                        "the album's tracks, which it plays by itself (launch, first-sound, "
                        "memory), e.g. audacious")
    parser.add_argument("--versus", metavar="PEER", help="the player and PEER in turns, run by "
                        "run, with the ratio of each pair: on a busy machine the two then meet "
                        "the same moments (launch, first-sound, memory)")
    parser.add_argument("--data", default=os.path.join(tempfile.gettempdir(), "platterly-bench"),
                        help="where generated albums and libraries are kept between runs")
    parser.add_argument("--lyrics", action="store_true", help="memory: the album without and "
                        "with lyrics shown, in turns")
    parser.add_argument("measure", choices=["launch", "first-sound", "drop", "cue-drop",
                                            "memory", "cue-next"])
    parser.add_argument("files", nargs="?", type=int,
                        help="files of the drop (10000) or rips of the cue-drop (200)")
    args = parser.parse_args()
    if args.files is None:
        args.files = 200 if args.measure == "cue-drop" else 10000
    args.player = args.player or os.path.join(args.build, "platterly")
    if args.peer and args.versus:
        parser.error("--peer and --versus exclude each other")
    if args.platform == "both" and (args.versus or args.measure not in ("launch", "first-sound")):
        parser.error("--platform both measures only launch and first-sound, without --versus")
    os.environ.setdefault("PLATTERLY_WL_INPUT",
                          os.path.join(args.build, "tests", "e2e", "platterly-wl-input"))
    os.makedirs(args.data, exist_ok=True)
    results = []
    platforms = ["xcb", "wayland"] if args.platform == "both" else [args.platform]
    with contextlib.ExitStack() as stack:
        displays = [stack.enter_context(wayland.Compositor() if p == "wayland" else
                                        desktop.Display()) for p in platforms]
        display = displays[0]
        # What each run measures, in turns: the player and a peer, or the player on each
        # display system; the ratio is the first over the second, or Wayland over X.
        if args.versus:
            subjects, ratio_of = [(display, None), (display, args.versus)], lambda r: r[0] / r[1]
        else:
            subjects = [(d, args.peer) for d in displays]
            ratio_of = (lambda r: r[1] / r[0]) if len(displays) == 2 else None
        players = [peer for _, peer in subjects]
        if args.measure in ("launch", "first-sound"):
            os.makedirs(os.path.join(args.data, "album"), exist_ok=True)
            album = mp3_album(os.path.join(args.data, "album"))
            sound = args.measure == "first-sound"
            for on, peer in subjects:  # warm-up
                measure_launch(args, on, album, sound, peer)
            lost = 0
            while len(results) < args.runs:
                run = [measure_launch(args, on, album, sound, peer) for on, peer in subjects]
                if None in run:
                    lost += 1
                    if lost > args.runs:
                        sys.exit("first-sound: more runs without sound than runs asked for")
                    continue
                results.append(run)
                print(f"{args.measure}: " + ", ".join(f"{ms:.1f} ms" for ms in run)
                      + (f", ratio {ratio_of(run):.2f}" if ratio_of else ""), flush=True)
            medians = ", ".join(f"{statistics.median(r[i] for r in results):.1f} ms"
                                for i in range(len(subjects)))
            ratio = (f", median ratio {statistics.median(ratio_of(r) for r in results):.2f}"
                     if ratio_of else "")
            print(f"median {args.measure}: {medians} ({', '.join(platforms)}){ratio}")
        elif args.measure == "cue-next":
            album = cue_album(args.data)
            results = measure_cue_next(args, display, album)
            print(f"median cue-next: {statistics.median(results):.1f} ms ({args.platform})")
        elif args.measure in ("drop", "cue-drop"):
            cue = args.measure == "cue-drop"
            tree = rips(args.data, args.files) if cue else library(args.data, args.files)
            loop = [os.path.join(args.build, "bench", "platterly-taglib-loop"), tree,
                    ".flac" if cue else ".mp3"]
            subprocess.run(loop, capture_output=True)  # warm the page cache
            # What answering the key costs whatever the drop holds: the drop of one rip.
            single = rips(args.data, 1) if cue else None
            for _ in range(args.runs):
                files, seconds, _ = subprocess.run(loop, capture_output=True, text=True,
                                                   check=True).stdout.split()
                ms = measure_drop(args, display, tree, cue)
                ref = float(seconds) * 1000
                floor = measure_drop(args, display, single, cue) if cue else 0.0
                results.append((ms, ref, floor))
                print(f"drop of {files} files: {ms:.0f} ms, TagLib loop {ref:.0f} ms, "
                      f"ratio {ms / ref:.2f}"
                      + (f"; one rip {floor:.0f} ms, beyond it {(ms - floor) / ref:.2f}"
                         if cue else ""), flush=True)
            ratio = statistics.median(r[0] / r[1] for r in results)
            print(f"median drop {statistics.median(r[0] for r in results):.0f} ms, TagLib loop "
                  f"{statistics.median(r[1] for r in results):.0f} ms, ratio {ratio:.2f}"
                  + (f"; one rip {statistics.median(r[2] for r in results):.0f} ms, ratio "
                     f"beyond it {statistics.median((r[0] - r[2]) / r[1] for r in results):.2f}"
                     if cue else ""))
        elif args.lyrics:
            os.makedirs(os.path.join(args.data, "album"), exist_ok=True)
            album = mp3_album(os.path.join(args.data, "album"))
            sung = with_lyrics(album, os.path.join(args.data, "album-lyrics"))
            for _ in range(args.runs):
                plain = measure_memory(args, display, album, seconds=30)[1]
                shown = measure_memory(args, display, sung, settings={"ShowLyrics": "true"},
                                       seconds=30)[1]
                results.append((plain, shown))
                print(f"CPU without lyrics {plain:.3f} %, with lyrics shown {shown:.3f} %, "
                      f"difference {shown - plain:+.3f} points", flush=True)
            print(f"median CPU without lyrics {statistics.median(r[0] for r in results):.3f} %, "
                  f"with {statistics.median(r[1] for r in results):.3f} %, median difference "
                  f"{statistics.median(r[1] - r[0] for r in results):+.3f} percentage points")
        else:
            os.makedirs(os.path.join(args.data, "album"), exist_ok=True)
            album = mp3_album(os.path.join(args.data, "album"))
            # A peer's first start in a fresh home may do more (Audacious scans its plugins).
            for peer in players:
                if peer:
                    measure_memory(args, display, album, peer)
            for _ in range(args.runs):
                run = [measure_memory(args, display, album, peer) for peer in players]
                results.append(run)
                print(", ".join(f"PSS {pss:.1f} MB, CPU {cpu:.2f} %" for pss, cpu in run),
                      flush=True)
            for i, who in enumerate(["the player", args.versus] if args.versus else [None]):
                print(f"median PSS {statistics.median(r[i][0] for r in results):.1f} MB, CPU "
                      f"{statistics.median(r[i][1] for r in results):.2f} % of one core"
                      + (f" ({who})" if who else ""))
            if args.versus:
                print(f"median PSS ratio "
                      f"{statistics.median(r[0][0] / r[1][0] for r in results):.2f}")


if __name__ == "__main__":
    main()
