#!/usr/bin/env python3
"""Compares sampled splash frames with the specified motion.

The samples come from kestrum-bench-motion (motion.cpp): per read of the
screen, its time, the tile's vertical position and the spinner's angle.

Tile: the bob moves the tile 4 CSS px up and back over 4.8 s, each half
eased with ease-in-out, drawn at whole device pixels. So every frame must
show the tile at a whole device pixel (0 down to -4 × scale), and it must
step from one to the next when the eased curve crosses the half pixel in
between. One phase is fitted (when the cycle began); each step is then
compared with its crossing.

Spinner: one linear turn every 0.9 s, drawn at 60 frames a second: the
fitted period, how far the frames stray from the line, and the angle
steps between consecutive distinct frames in units of one 60 Hz frame.

Run on its own on a saved capture:  python3 bench/motion.py FRAMES [SCALE]
"""

import math
import statistics
import sys

BOB_PERIOD = 4.8  # s
BOB_HEIGHT = 4.0  # CSS px
SPIN_PERIOD = 0.9  # s
FRAME = 1 / 60  # s

# Goals of the check.
OFF_GRID_MAX = 0.1  # device px: further from a whole pixel counts as a blended position
STEP_ERROR_MAX = 2 * FRAME  # s
PERIOD_TOLERANCE = 0.01  # share of 0.9 s
SINGLE_FRAME_SHARE = 0.9  # of the spinner's steps
SPIN_NOISE = 1.0  # degrees: a smaller change is the measurement's own noise


def bezier(p1, p2, t):
    """One coordinate of a CSS cubic Bézier from (0,0) to (1,1)."""
    return 3 * (1 - t) ** 2 * t * p1 + 3 * (1 - t) * t * t * p2 + t ** 3


def ease_in_out(x):
    """CSS ease-in-out, cubic-bezier(.42, 0, .58, 1), at progress x."""
    lo, hi = 0.0, 1.0
    for _ in range(60):
        mid = (lo + hi) / 2
        if bezier(0.42, 0.58, mid) < x:
            lo = mid
        else:
            hi = mid
    return bezier(0.0, 1.0, (lo + hi) / 2)


def bob_offset(fraction, scale):
    """The specified offset in device pixels (negative: up) at a fraction of the cycle."""
    fraction %= 1.0
    half = fraction * 2 if fraction < 0.5 else 2 - fraction * 2
    return -BOB_HEIGHT * scale * ease_in_out(half)


def crossing(target):
    """Progress of one eased half at which it reaches target (0..1)."""
    lo, hi = 0.0, 1.0
    for _ in range(60):
        mid = (lo + hi) / 2
        if ease_in_out(mid) < target:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def expected_steps(scale):
    """{(from, to): fraction of the cycle}: where the rounded curve steps,
    at the crossings of each half device pixel, up and then back down."""
    pixels = int(BOB_HEIGHT * scale)
    steps = {}
    for k in range(pixels):
        up = crossing((k + 0.5) / pixels)
        steps[(-k, -k - 1)] = up / 2
        steps[(-k - 1, -k)] = 0.5 + (1 - up) / 2
    return steps


def parse(text):
    """Header fields and the samples [(seconds, tile y, spinner degrees)]."""
    header, samples = {}, []
    for line in text.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "f" and len(words) == 4:
            samples.append((int(words[1]) / 1e9, float(words[2]), float(words[3])))
        else:
            header[words[0]] = [float(w) for w in words[1:]]
    return header, samples


def wrap(value, period):
    """value moved into (-period/2, period/2]."""
    return value - period * math.floor(value / period + 0.5)


def in_stall(start, end, stalls):
    """Whether [start, end] touches a stall of the frames (widened by a frame)."""
    return any(a - FRAME <= end and start <= b + FRAME for a, b in stalls)


def analyse_tile(samples, scale, stalls=()):
    """stalls: spans without a new frame for more than 2.5 frames (from the
    spinner, which changes every frame): the machine held the program or
    the reads up, so a step seen there is late through no fault of its
    timing. Such steps and frames are counted apart."""
    ys = [y for _, y, _ in samples if not math.isnan(y)]
    if len(ys) < 2:
        return {"error": "no tile positions"}
    lowest = max(ys)  # at rest the tile is lowest on screen
    rest = statistics.median([y for y in ys if y > lowest - 0.15])
    frames = [(t, y - rest) for t, y, _ in samples if not math.isnan(y)]
    off_grid = max(abs(o - round(o)) for _, o in frames)
    levels = {}
    for _, o in frames:
        levels[round(o)] = levels.get(round(o), 0) + 1

    # Each change of level, at the middle of the two reads around it.
    changes, previous = [], frames[0]
    for current in frames[1:]:
        before, after = round(previous[1]), round(current[1])
        if before != after:
            changes.append(((previous[0] + current[0]) / 2, (current[0] - previous[0]) / 2, before, after))
        previous = current

    expected = expected_steps(scale)
    known = [(t, expected[(a, b)]) for t, _, a, b in changes if (a, b) in expected]
    unexpected = [(a, b) for _, _, a, b in changes if (a, b) not in expected]
    result = {
        "frames": len(frames), "off_grid_px": off_grid, "levels": {str(k): v for k, v in sorted(levels.items())},
        "changes": len(changes), "unexpected_changes": len(unexpected),
        "capture_span_s": frames[-1][0] - frames[0][0],
    }
    if not known:
        result["error"] = ("no change of level is a step of the curve" if changes
                           else "the tile never changed level")
        result["met"] = False
        return result

    # One phase for all: the cycle's start, from the circular mean.
    angles = [2 * math.pi * ((t - f * BOB_PERIOD) % BOB_PERIOD) / BOB_PERIOD for t, f in known]
    mean = math.atan2(sum(map(math.sin, angles)), sum(map(math.cos, angles)))
    phase = (mean / (2 * math.pi) * BOB_PERIOD) % BOB_PERIOD
    errors = [wrap(t - f * BOB_PERIOD - phase, BOB_PERIOD) for t, f in known]
    steady = [e for (t, _), e in zip(known, errors) if not in_stall(min(t, t - e), max(t, t - e), stalls)]

    # Steps the curve makes within the capture that no change matched.
    first, last = frames[0][0], frames[-1][0]
    due = 0
    for f in expected.values():
        moment = phase + f * BOB_PERIOD
        moment += BOB_PERIOD * math.ceil((first - moment) / BOB_PERIOD)
        while moment <= last:
            due += 1
            moment += BOB_PERIOD

    # Frames at another level than the rounded curve, away from its steps.
    moments = sorted(phase + f * BOB_PERIOD for f in expected.values())
    wrong = wrong_in_stalls = 0
    for t, o in frames:
        near = min(abs(wrap(t - m, BOB_PERIOD)) for m in moments)
        if near > STEP_ERROR_MAX and round(o) != round(bob_offset((t - phase) / BOB_PERIOD, scale)):
            if in_stall(t - STEP_ERROR_MAX, t, stalls):
                wrong_in_stalls += 1
            else:
                wrong += 1

    result.update({
        "matched_changes": len(known), "due_changes": due,
        "step_error_max_ms": max(abs(e) for e in errors) * 1000,
        "step_error_rms_ms": math.sqrt(statistics.mean(e * e for e in errors)) * 1000,
        "steady_steps": len(steady),
        "steady_step_error_max_ms": max((abs(e) for e in steady), default=math.nan) * 1000,
        "read_uncertainty_ms": max(u for _, u, _, _ in changes) * 1000,
        "frames_off_curve": wrong,
        "frames_off_curve_in_stalls": wrong_in_stalls,
    })
    # Most steps must fall in steady frames, or the capture says nothing.
    result["met"] = (off_grid <= OFF_GRID_MAX and not unexpected and due - len(known) <= 0
                     and len(steady) * 2 >= len(known)
                     and result["steady_step_error_max_ms"] <= STEP_ERROR_MAX * 1000 and wrong == 0
                     and min(levels) >= -BOB_HEIGHT * scale and max(levels) <= 0)
    return result


def analyse_spinner(samples):
    reads = [(t, a) for t, _, a in samples if not math.isnan(a)]
    if len(reads) < 3:
        return {"error": "no spinner angles"}
    gaps = [b[0] - a[0] for a, b in zip(reads, reads[1:])]

    # Distinct frames: the first read showing each new angle, unwrapped.
    distinct, turned, shown = [], reads[0][1], reads[0][1]
    last_same = reads[0][0]
    for t, a in reads[1:]:
        step = wrap(a - shown, 360)
        if abs(step) > SPIN_NOISE:
            turned += step
            distinct.append(((last_same + t) / 2, turned, t - last_same))
            shown = a
        last_same = t
    if len(distinct) < 3:
        return {"error": "the spinner did not turn"}

    times = [t for t, _, _ in distinct]
    angles = [a for _, a, _ in distinct]
    mean_t, mean_a = statistics.mean(times), statistics.mean(angles)
    slope = (sum((t - mean_t) * (a - mean_a) for t, a in zip(times, angles))
             / sum((t - mean_t) ** 2 for t in times))
    residual_ms = [(a - mean_a - slope * (t - mean_t)) / slope * 1000 for t, a in zip(times, angles)]

    unit = 360 / SPIN_PERIOD * FRAME  # degrees per 60 Hz frame
    histogram, skipped = {}, 0
    for (_, a0, _), (_, a1, read_gap) in zip(distinct, distinct[1:]):
        frames = max(0, round((a1 - a0) / unit))
        key = "<1" if frames < 1 else str(frames) if frames < 4 else "4+"  # <1: a frame drawn early or late
        histogram[key] = histogram.get(key, 0) + 1
        if frames >= 2 and read_gap <= 0.010:
            skipped += 1  # reads this close would have seen the frame in between
    stalls = [(a[0], b[0]) for a, b in zip(distinct, distinct[1:]) if b[0] - a[0] > 2.5 * FRAME]
    steps = sum(histogram.values())
    single = histogram.get("1", 0) / steps
    period = 360 / slope
    return {
        "distinct_frames": len(distinct),
        "frames_per_s": (len(distinct) - 1) / (times[-1] - times[0]),
        "period_s": period,
        "jitter_rms_ms": math.sqrt(statistics.mean(r * r for r in residual_ms)),
        "jitter_max_ms": max(abs(r) for r in residual_ms),
        "steps": histogram,
        "single_frame_share": single,
        "skipped_by_program": skipped,
        "stalls": stalls,
        "read_interval_median_ms": statistics.median(gaps) * 1000,
        "read_interval_max_ms": max(gaps) * 1000,
        "met": abs(period - SPIN_PERIOD) <= PERIOD_TOLERANCE * SPIN_PERIOD and single >= SINGLE_FRAME_SHARE,
    }


def analyse(text, scale=1):
    header, samples = parse(text)
    spinner = analyse_spinner(samples)
    return {"scale": scale, "reads": len(samples), "header": header,
            "tile": analyse_tile(samples, scale, spinner.get("stalls", ())), "spinner": spinner}


def report_lines(found):
    """A small table of the check."""
    tile, spin, scale = found["tile"], found["spinner"], found["scale"]
    rows = [["check", "measured", "goal", "met"]]
    if "off_grid_px" in tile:
        levels = " ".join(f"{k}:{v}" for k, v in tile["levels"].items())
        rows += [
            ["tile: furthest from a whole device px", f"{tile['off_grid_px']:.3f} px",
             f"≤ {OFF_GRID_MAX} px", "yes" if tile["off_grid_px"] <= OFF_GRID_MAX else "NO"],
            ["tile: frames per level (device px)", levels, f"0 … {-int(BOB_HEIGHT * scale)}", ""],
        ]
    if "matched_changes" in tile:
        rows += [
            ["tile: steps matched / due in capture", f"{tile['matched_changes']} / {tile['due_changes']}"
             f" (+{tile['unexpected_changes']} unexpected)", "all, none unexpected",
             "yes" if tile["matched_changes"] >= tile["due_changes"] and not tile["unexpected_changes"] else "NO"],
            ["tile: step time vs curve (one phase)", f"max {tile['steady_step_error_max_ms']:.1f} ms over "
             f"{tile['steady_steps']} steps in steady frames; all {tile['matched_changes']}: max "
             f"{tile['step_error_max_ms']:.1f} ms, rms {tile['step_error_rms_ms']:.1f} ms "
             f"(reads ±{tile['read_uncertainty_ms']:.1f} ms)",
             f"≤ {STEP_ERROR_MAX * 1000:.0f} ms", "yes" if tile["steady_step_error_max_ms"] <= STEP_ERROR_MAX * 1000
             and tile["steady_steps"] * 2 >= tile["matched_changes"] else "NO"],
            ["tile: frames off the rounded curve", f"{tile['frames_off_curve']} "
             f"(+{tile['frames_off_curve_in_stalls']} in stalls)", "0",
             "yes" if tile["frames_off_curve"] == 0 else "NO"],
        ]
    if "error" in tile:
        rows.append(["tile", f"{tile['error']} ({tile.get('changes', 0)} changes, "
                     f"{tile.get('unexpected_changes', 0)} not a step of one device px)", "", "NO"])
    if "error" in spin:
        rows.append(["spinner", spin["error"], "", "NO"])
    else:
        order = ["<1", "1", "2", "3", "4+"]
        steps = " ".join(f"{k}:{spin['steps'][k]}" for k in order if k in spin["steps"])
        rows += [
            ["spinner: fitted period", f"{spin['period_s']:.4f} s", f"{SPIN_PERIOD} s ± {PERIOD_TOLERANCE:.0%}",
             "yes" if abs(spin["period_s"] - SPIN_PERIOD) <= PERIOD_TOLERANCE * SPIN_PERIOD else "NO"],
            ["spinner: frames off the line", f"rms {spin['jitter_rms_ms']:.1f} ms, max {spin['jitter_max_ms']:.1f} ms",
             "", ""],
            ["stalls (no new frame for > 2.5 frames)", f"{len(spin['stalls'])}, longest "
             f"{max((b - a for a, b in spin['stalls']), default=0) * 1000:.0f} ms", "", ""],
            ["spinner: steps in 60 Hz frames", f"{steps} ({spin['skipped_by_program']} skipped between close reads)",
             f"≥ {SINGLE_FRAME_SHARE:.0%} single", "yes" if spin["single_frame_share"] >= SINGLE_FRAME_SHARE else "NO"],
            ["spinner: distinct frames a second", f"{spin['frames_per_s']:.1f}", "60", ""],
            ["reads of the screen", f"{found['reads']}, every {spin['read_interval_median_ms']:.1f} ms "
             f"(longest gap {spin['read_interval_max_ms']:.1f} ms)", "", ""],
        ]
    widths = [max(len(row[i]) for row in rows) for i in range(4)]
    lines = [" | ".join(cell.ljust(widths[i]) for i, cell in enumerate(row)).rstrip() for row in rows]
    lines.insert(1, "-+-".join("-" * w for w in widths))
    return lines


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    with open(sys.argv[1]) as frames:
        found = analyse(frames.read(), int(sys.argv[2]) if len(sys.argv) > 2 else 1)
    print("\n".join(report_lines(found)))


if __name__ == "__main__":
    main()
