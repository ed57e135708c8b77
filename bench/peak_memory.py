#!/usr/bin/env python3
"""Peak resident memory of a minute of play, and what of it is the graphics driver's.

Runs the game (song 1, the autoplay bot, the default SoundFont, SDL's dummy audio driver) three ways, in
turn, for each binary given:
  headless   the software renderer into an offscreen surface (--headless);
  window/sw  a window on an X display drawn by SDL's software renderer (SDL_RENDER_DRIVER=software);
  window/gl  the same window drawn through OpenGL (on Xvfb: Mesa's software rasteriser).
The peak is the kernel's (ru_maxrss of the finished child) or the largest resident size sampled from
/proc/PID/statm every 10 ms, whichever is larger: the kernel updates its high-water mark lazily, and pages
given back by madvise (the allocator's trim) can take a peak with them that it never saw. At each new
largest sample /proc/PID/smaps is read too, and the resident pages are split into the graphics driver's
libraries (Mesa, LLVM, libGL and friends), the X client libraries, other files, and anonymous memory
(heaps, stacks, the driver's own allocations). The driver's share is window/gl minus window/sw: the same
game in the same window, once with and once without the driver (both keep one copy of every texture: SDL's
surfaces or the driver's), of which its libraries' pages are listed on their own.

    bench/peak_memory.py [--seconds 60] [--rounds 1] [--display :132] BINARY [BINARY...]

With no display given, Xvfb is started on :199 (or the first free number after it) for the window runs.
Binaries are run interleaved (A B A B ...) so that the machine's load falls on both alike.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

DRIVER = re.compile(r"/(dri/|libLLVM|libgallium|libGLX|libGL\.|libGLdispatch|libglapi|libEGL|libgbm|libdrm|"
                    r"libvulkan|libOpenGL|libxshmfence|libelf|libz3|libsensors)")
XLIBS = re.compile(r"/lib(X|xcb)")
MIB = 1024.0 * 1024.0


def sample(pid):
    """Resident bytes of pid's mappings by kind, or None when it is gone."""
    kinds = {"driver": 0, "x11": 0, "files": 0, "anon": 0}
    try:
        with open(f"/proc/{pid}/smaps", encoding="utf-8", errors="replace") as f:
            kind = "anon"
            for line in f:
                if line[0] in "0123456789abcdef" and "-" in line.split(" ", 1)[0]:
                    parts = line.split(None, 5)
                    path = parts[5].strip() if len(parts) > 5 else ""
                    if not path or path.startswith("["):
                        kind = "anon"
                    elif DRIVER.search(path):
                        kind = "driver"
                    elif XLIBS.search(path):
                        kind = "x11"
                    elif path.startswith("/memfd:") or path.startswith("/SYSV") or "(deleted)" in path:
                        kind = "anon"
                    else:
                        kind = "files"
                elif line.startswith("Rss:"):
                    kinds[kind] += int(line.split()[1]) * 1024
    except (FileNotFoundError, ProcessLookupError):
        return None
    return kinds


def resident(pid):
    """Resident bytes of pid now, or None when it is gone."""
    try:
        with open(f"/proc/{pid}/statm", encoding="ascii") as f:
            return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
    except (FileNotFoundError, ProcessLookupError, IndexError, ValueError):
        return None


def run(binary, mode, seconds, display, data_dir):
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    args = [binary, "--verbose", "--data-dir", data_dir, "--song", "1", "--autoplay", "--seconds", str(seconds)]
    if mode == "headless":
        args.insert(1, "--headless")
        env.pop("DISPLAY", None)
        env["SDL_VIDEODRIVER"] = "dummy"
    else:
        env["DISPLAY"] = display
        env.pop("SDL_VIDEODRIVER", None)
        env["SDL_RENDER_DRIVER"] = "software" if mode == "window/sw" else "opengl"
        # Without this SDL presents a software window through an OpenGL texture, loading the driver anyway.
        env["SDL_FRAMEBUFFER_ACCELERATION"] = "0" if mode == "window/sw" else "1"
    log = open(os.path.join(data_dir, "run.log"), "w", encoding="utf-8")
    child = subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT)
    best = None
    largest = 0
    while True:
        pid, status, usage = os.wait4(child.pid, os.WNOHANG)
        if pid:
            break
        now = resident(child.pid)
        if now is not None and now > largest:
            largest = now
            kinds = sample(child.pid)
            if kinds:
                best = kinds
        time.sleep(0.01)
    log.close()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        with open(os.path.join(data_dir, "run.log"), encoding="utf-8", errors="replace") as f:
            sys.stderr.write(f.read()[-2000:])
        raise SystemExit(f"{binary} ({mode}) exited with {code}")
    with open(os.path.join(data_dir, "run.log"), encoding="utf-8", errors="replace") as f:
        renderer = re.findall(r"SdlRenderer: ([\w ]+), \d+x\d+ pixels", f.read())
    return max(usage.ru_maxrss * 1024, largest), best or {}, renderer[-1] if renderer else "?"


def free_display(start):
    n = start
    while os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
        n += 1
    return f":{n}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binaries", nargs="+")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--display")
    parser.add_argument("--modes", default="headless,window/sw,window/gl")
    opts = parser.parse_args()

    xvfb = None
    display = opts.display
    modes = opts.modes.split(",")
    if any(m != "headless" for m in modes) and not display:
        if not shutil.which("Xvfb"):
            raise SystemExit("window runs need Xvfb (apt-get install xvfb) or --display")
        display = free_display(199)
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1400x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)

    print(f"load: {os.getloadavg()[0]:.1f} {os.getloadavg()[1]:.1f} {os.getloadavg()[2]:.1f} "
          f"(1, 5, 15 min) on {os.cpu_count()} cores; {opts.seconds:g} s of play of song 1 per run")
    results = {}
    try:
        for _ in range(opts.rounds):
            for mode in modes:
                for binary in opts.binaries:
                    with tempfile.TemporaryDirectory(prefix="hq-peak-memory-") as data_dir:
                        peak, at_peak, renderer = run(binary, mode, opts.seconds, display, data_dir)
                    results.setdefault((binary, mode), []).append((peak, at_peak, renderer))
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
    print(f"load: {os.getloadavg()[0]:.1f} {os.getloadavg()[1]:.1f} {os.getloadavg()[2]:.1f} at the end")

    def median(values):
        values = sorted(values)
        return values[len(values) // 2]

    print()
    print("| binary | run | renderer | peak MiB (median) | each run | at the largest sample: driver libs | X libs "
          "| other files | anonymous |")
    print("|---|---|---|---:|---|---:|---:|---:|---:|")
    peaks = {}
    for (binary, mode), runs in results.items():
        peak = median([r[0] for r in runs])
        peaks[(binary, mode)] = peak
        at = sorted(runs, key=lambda r: r[0])[len(runs) // 2][1]
        each = " ".join(f"{r[0] / MIB:.1f}" for r in runs)
        print(f"| {binary} | {mode} | {runs[-1][2]} | {peak / MIB:.1f} | {each} | {at.get('driver', 0) / MIB:.1f} "
              f"| {at.get('x11', 0) / MIB:.1f} | {at.get('files', 0) / MIB:.1f} | {at.get('anon', 0) / MIB:.1f} |")
    if "window/gl" in modes and "window/sw" in modes:
        print()
        print("| binary | driver's share (window/gl - window/sw) MiB | of window/gl |")
        print("|---|---:|---:|")
        for binary in opts.binaries:
            gl = peaks[(binary, "window/gl")]
            sw = peaks[(binary, "window/sw")]
            print(f"| {binary} | {(gl - sw) / MIB:.1f} | {(gl - sw) / gl:.2f} |")
    if len(opts.binaries) == 2:
        print()
        print("| run | second / first peak |")
        print("|---|---:|")
        for mode in modes:
            a = peaks[(opts.binaries[0], mode)]
            b = peaks[(opts.binaries[1], mode)]
            print(f"| {mode} | {b / a:.3f} |")


if __name__ == "__main__":
    main()
