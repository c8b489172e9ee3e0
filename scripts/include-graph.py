#!/usr/bin/env python3
"""The project's include graph between folders, and whether it points one way.

    scripts/include-graph.py            the edges, lowest layer first, with a count and an example
    scripts/include-graph.py --check    the same; exits 1 when an include points up or sideways

A folder may include its own files and those of folders in lower layers only.
"""
import collections
import os
import re
import sys

# Lowest first. Folders in one layer know nothing of each other.
LAYERS = [
    ["core"],                               # the base: records, album list, bus, service interfaces
    ["resources"],                          # images and translations
    ["playback", "editing", "updater"],     # subsystems
    ["documents"],                          # documents show the track list editor's table
    ["window"],                             # the window and its views
    ["audio/pcm"],                          # the engine's vocabulary and seams
    ["audio/pulse", "audio/ffmpeg", "audio/mpg123"],  # one C library each
    ["audio", "linux"],                     # the engine; the freedesktop services
    ["app"],                                # start-up and the composition root
    ["tools"],                              # programs of their own
    ["tests", "bench", "fuzz"],
]
RANK = {folder: rank for rank, layer in enumerate(LAYERS) for folder in layer}
INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    """The most specific folder of LAYERS that holds path, or None."""
    parts = path.split("/")
    for n in range(len(parts) - 1, 0, -1):
        candidate = "/".join(parts[:n])
        if candidate in RANK:
            return candidate
    return None


def edges(root):
    found = collections.defaultdict(list)
    for top in RANK:
        base = os.path.join(root, top)
        if not os.path.isdir(base) or "/" in top:
            continue
        for dirpath, _, files in os.walk(base):
            for name in files:
                if not name.endswith((".h", ".cpp", ".in")):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), root)
                source = folder_of(path)
                with open(os.path.join(root, path), errors="replace") as f:
                    for line in f:
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = folder_of(m.group(1))
                        if target and source and target != source:
                            found[(source, target)].append(f"{path} -> {m.group(1)}")
    return found


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    check = "--check" in sys.argv[1:]
    found = edges(root)
    wrong = 0
    for (source, target), where in sorted(found.items(), key=lambda e: (RANK[e[0][0]], e[0])):
        ok = RANK[target] < RANK[source]
        wrong += not ok
        mark = "" if ok else "   <-- points " + ("sideways" if RANK[target] == RANK[source] else "up")
        print(f"{source:13} -> {target:13} {len(where):3}  e.g. {where[0]}{mark}")
    print(f"{len(found)} dependencies between folders, {wrong} against the layers")
    return 1 if check and wrong else 0


if __name__ == "__main__":
    sys.exit(main())
