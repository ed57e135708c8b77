#!/usr/bin/env python3
"""Checks that includes between the top-level folders go along the layers.

engine/ sees only itself; the game's folders see engine/ and each other as their dependency lines allow;
desktop/ sees everything. The build enforces the same through include roots; this check also catches what
a compiler lets through (a relative "../home/X.h", a new folder nobody gave a root yet) and SDL's headers
outside the files that are allowed them. Prints every offending include with its file and exits 1.
"""

import os
import re
import sys

GAME = {"app", "midi", "songdata", "game", "home", "guilib", "platform"}
# What each folder may include besides itself. Keep in step with cmake/Game.cmake and docs/architecture.md.
ALLOWED = {
    "engine": set(),
    "app": {"engine", "midi", "songdata", "game", "home", "guilib", "platform"},
    "game": {"engine", "app", "midi", "songdata", "home", "guilib", "platform"},
    "home": {"engine", "app", "midi", "songdata", "game", "guilib", "platform"},
    "songdata": {"engine", "midi", "guilib", "platform"},
    "midi": {"engine", "songdata"},
    "guilib": {"engine", "app"},
    "platform": {"engine"},
    "desktop": {"engine"} | GAME,
    "phone": {"engine"},
    "web": {"engine", "desktop"} | GAME,
    "tests": {"engine", "desktop", "phone"} | GAME,
    "bench": {"engine", "desktop", "tests"} | GAME,
    "fuzz": {"engine"} | GAME,
    "tools": set(),
}
# The one helper every subsystem shares, whatever its lines say.
SHARED = {"guilib/Classes/gui/CSingleton.h"}
# SDL stays behind the engine's SDL-backed sources and the desktop host (and their tests and benchmarks).
SDL_ALLOWED = [r"engine/[^/]+\.cpp$", r"desktop/", r"tests/(desktop|render)/", r"bench/"]

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE = re.compile(r"\.(h|hpp|c|cc|cpp)$")


def top_folder(rel):
    return rel.split("/", 1)[0]


def resolve(root, including, target):
    """The repository path a quoted include names: next to the including file first, then from the root."""
    local = os.path.normpath(os.path.join(os.path.dirname(including), target))
    if not local.startswith("..") and os.path.exists(os.path.join(root, local)):
        return local.replace(os.sep, "/")
    if os.path.exists(os.path.join(root, target)):
        return os.path.normpath(target).replace(os.sep, "/")
    return None


def check(root):
    problems = []
    files = edges = 0
    for folder in sorted(ALLOWED):
        for dirpath, dirs, names in os.walk(os.path.join(root, folder)):
            dirs[:] = [d for d in dirs if d != "node_modules"]
            for name in sorted(names):
                if not SOURCE.search(name):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                files += 1
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        kind, target = m.groups()
                        where = f"{rel}:{number}"
                        if kind == "<":
                            if target.startswith("SDL") and not any(re.match(p, rel) for p in SDL_ALLOWED):
                                problems.append(f"{where}: includes <{target}>, but SDL is private to "
                                                "engine/*.cpp and desktop/")
                            continue
                        resolved = resolve(root, rel, target)
                        if resolved is None:
                            continue  # not ours (or missing): the compiler has the last word
                        to = top_folder(resolved)
                        if to == folder or to not in ALLOWED:
                            continue
                        edges += 1
                        if to in ALLOWED[folder] or (folder in GAME and resolved in SHARED):
                            continue
                        allowed = ", ".join(sorted(f + "/" for f in ALLOWED[folder])) or "only itself"
                        problems.append(f"{where}: includes {resolved}: {folder}/ may not include {to}/ "
                                        f"({folder}/ may include: {allowed})")
    return files, edges, problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    files, edges, problems = check(os.path.abspath(root))
    if problems:
        print("[layers] includes against the layers (see docs/architecture.md, 'How the build is laid out'):")
        for p in problems:
            print("  " + p)
        return 1
    print(f"[layers] {files} files, {edges} includes across folders, all along the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
