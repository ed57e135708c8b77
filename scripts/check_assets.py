#!/usr/bin/python3
"""Checks that every generated asset is reproducible: regenerates the songs, the art and the sounds from
tools/ in a temporary copy of the repository and compares each file with the committed one, byte for byte.
A mismatch names the file and the command that regenerates it. (Debian's python3, for PIL and numpy.)
"""

import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GENERATORS = [  # (command, what it writes besides resources/)
    ("tools/build_songs.py", ["tools/songs/manifest.tsv", "tools/songs/SOURCES.md"]),
    ("tools/art/build_art.py", ["web/shell/icon-192.png", "web/shell/icon-512.png", "web/shell/icon-maskable-512.png",
                                "web/shell/apple-touch-icon.png"]),
    ("tools/sounds/build_sounds.py", []),
]


def files_under(top):
    for dirpath, _, names in os.walk(top):
        for name in names:
            yield os.path.relpath(os.path.join(dirpath, name), top)


def main():
    problems = []
    with tempfile.TemporaryDirectory(prefix="hq-assets-") as tmp:
        for folder in ("tools", "resources"):
            shutil.copytree(os.path.join(ROOT, folder), os.path.join(tmp, folder),
                            ignore=shutil.ignore_patterns("__pycache__"))
        before = {rel: os.stat(os.path.join(tmp, "resources", rel)).st_mtime_ns
                  for rel in files_under(os.path.join(tmp, "resources"))}
        for command, extra in GENERATORS:
            start = time.monotonic()
            run = subprocess.run([sys.executable, os.path.join(tmp, command)], capture_output=True, text=True)
            if run.returncode != 0:
                problems.append(f"{command} failed:\n{run.stdout}{run.stderr}")
                continue
            print(f"[assets] {command}: {time.monotonic() - start:.0f} s")
            for rel in extra:
                if not filecmp.cmp(os.path.join(tmp, rel), os.path.join(ROOT, rel), shallow=False):
                    problems.append(f"{rel} differs from what {command} writes")
        written = 0
        for rel in sorted(files_under(os.path.join(tmp, "resources"))):
            made = os.path.join(tmp, "resources", rel)
            if before.get(rel) == os.stat(made).st_mtime_ns:
                continue  # not generated (written by hand)
            written += 1
            committed = os.path.join(ROOT, "resources", rel)
            if not os.path.exists(committed):
                problems.append(f"resources/{rel} is generated but not committed")
            elif not filecmp.cmp(made, committed, shallow=False):
                problems.append(f"resources/{rel} differs from what the tools make of its sources")
    if problems:
        print("[assets] generated files that do not match their sources:")
        for p in problems:
            print("  " + p)
        print("[assets] regenerate with tools/build_songs.py, tools/art/build_art.py, tools/sounds/build_sounds.py "
              "and commit the result")
        return 1
    print(f"[assets] {written} generated files match their sources byte for byte")
    return 0


if __name__ == "__main__":
    sys.exit(main())
