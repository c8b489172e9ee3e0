#!/usr/bin/env python3
"""The player, its helper programs and its modules load their libraries from the system, never
from the folder the player was started in: junk files there named as the libraries they need
must change nothing.

  working_folder_libraries.py --programs P... --modules M...
"""
import argparse
import ctypes
import os
import re
import subprocess
import sys
import tempfile

parser = argparse.ArgumentParser()
parser.add_argument("--programs", nargs="+", default=[])
parser.add_argument("--modules", nargs="+", default=[])
args = parser.parse_args()


def needed(path):
    dynamic = subprocess.run(["readelf", "-d", path], capture_output=True, text=True,
                             check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)


failures = []
with tempfile.TemporaryDirectory() as folder:
    for name in {name for path in args.programs + args.modules for name in needed(path)}:
        with open(os.path.join(folder, name), "w") as junk:
            junk.write("not a library\n")
    for program in args.programs:
        # Whatever the program then says of its arguments, the loader has done its work.
        run = subprocess.run([program, "--version"], cwd=folder, capture_output=True, text=True)
        if "error while loading shared libraries" in run.stderr:
            failures.append(f"{program}: {run.stderr.strip()}")
    os.chdir(folder)
    for module in args.modules:
        try:
            ctypes.CDLL(module)
        except OSError as error:
            failures.append(f"{module}: {error}")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
