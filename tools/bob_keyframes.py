#!/usr/bin/env python3
"""Prints the splash tile's stepped bob (the BOB_STEPS table of splash/splash.js).

The bob moves the tile AMPLITUDE px up and back over one cycle, each half
eased with CSS's ease-in-out, cubic-bezier(.42, 0, .58, 1). On a screen with
SCALE device pixels per CSS pixel the tile can only stand on whole device
pixels, so the smooth motion is drawn as steps: the tile moves one device
pixel at the moment the eased position crosses the half pixel between two
of them.

    tools/bob_keyframes.py [SCALE] [AMPLITUDE]
    tools/bob_keyframes.py --check splash/splash.js

--check compares the tables "1x" and "2x" of the page's script with the
computed ones, to a thousandth of a percent, and exits 1 on any difference.
"""
import re
import sys


def bezier(t, p1, p2):
    return 3 * (1 - t) ** 2 * t * p1 + 3 * (1 - t) * t * t * p2 + t ** 3


def solve(f, target):
    low, high = 0.0, 1.0
    for _ in range(60):
        middle = (low + high) / 2
        if f(middle) < target:
            low = middle
        else:
            high = middle
    return low


def eased(x):
    """ease-in-out: the eased progress at time fraction x."""
    return bezier(solve(lambda t: bezier(t, .42, .58), x), 0, 1)


def time_of(progress):
    """The time fraction at which ease-in-out reaches `progress`."""
    return solve(eased, progress)


def keyframes(scale, amplitude):
    levels = amplitude * scale
    frames = [(0.0, 0.0)]
    for k in range(levels):
        frames.append((time_of((k + 0.5) / levels) * 50, -(k + 1) / scale))
    for k in range(levels):
        frames.append((50 + time_of((k + 0.5) / levels) * 50, -amplitude + (k + 1) / scale))
    return frames


def script_steps(script, name):
    table = re.search(r'"' + re.escape(name) + r'": \[(.*?)\]\]', script)
    if not table:
        return None
    return [(float(percent), float(offset))
            for percent, offset in re.findall(r"\[([0-9.]+), ([-0-9.]+)", table.group(1) + "]")]


def check(path):
    script = open(path, encoding="utf-8").read()
    failed = False
    for name, scale in (("1x", 1), ("2x", 2)):
        want = [(round(p, 3), o) for p, o in keyframes(scale, 4)]
        have = script_steps(script, name)
        if have != want:
            print(f"{name}: the script has {have}, the curve gives {want}")
            failed = True
        else:
            print(f"{name}: {len(have)} steps match the curve")
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        sys.exit(check(sys.argv[2]))
    scale = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    amplitude = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    for percent, offset in keyframes(scale, amplitude):
        print(f"[{percent:.3f}, {offset:g}]")
