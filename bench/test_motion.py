#!/usr/bin/env python3
"""Checks bench/motion.py on made-up captures whose faults are known.

    python3 bench/test_motion.py
"""

import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import motion  # noqa: E402

READ = 0.004  # s between reads, as the probe samples
REST_Y = 336.0  # where the cube's centroid sits at rest


def capture(tile, spinner, seconds=10.0, start=100.0):
    """A probe's output: tile(t) gives the offset shown, spinner(t) the angle."""
    lines = ["tile 0 0 10 10", "spinner 5 5 8"]
    t = start
    while t < start + seconds:
        lines.append(f"f {round(t * 1e9)} {REST_Y + tile(t):.4f} {spinner(t) % 360:.3f}")
        t += READ
    return "\n".join(lines)


def frame_time(t, fps=60):
    """The start of the display frame showing time t."""
    return math.floor(t * fps) / fps


def stepped(scale=1, phase=0.3, late=None):
    """The tile as it should be: the rounded curve, sampled at 60 Hz.
    late: (fraction of the cycle, seconds) delays the step at that fraction."""
    steps = sorted(motion.expected_steps(scale).items(), key=lambda item: item[1])

    def tile(t):
        shown = frame_time(t)
        fraction = ((shown - phase) / motion.BOB_PERIOD) % 1
        level = 0
        for (_, to), at in steps:
            delay = late[1] / motion.BOB_PERIOD if late and abs(at - late[0]) < 1e-6 else 0
            if fraction >= at + delay:
                level = to
        return level
    return tile


def continuous(t, phase=0.3):
    return motion.bob_offset((frame_time(t) - phase) / motion.BOB_PERIOD, 1)


def spinning(period=0.9, fps=60):
    return lambda t: frame_time(t, fps) * 360 / period


class TileCheck(unittest.TestCase):
    def test_tables_of_cases(self):
        cases = [
            ("stepped at 1×", stepped(), 1, True),
            ("stepped at 2×", stepped(scale=2), 2, True),
            ("continuous curve: blended positions", continuous, 1, False),
            ("one step 60 ms late", stepped(late=(motion.expected_steps(1)[(-2, -3)], 0.060)), 1, False),
            ("1× steps shown at 2×: two device pixels a step", lambda t: 2 * stepped()(t), 2, False),
            ("still tile", lambda t: 0, 1, False),
        ]
        for name, tile, scale, met in cases:
            with self.subTest(name):
                found = motion.analyse(capture(tile, spinning()), scale)
                self.assertEqual(found["tile"]["met"], met, found["tile"])

    def test_step_times_are_the_half_pixel_crossings(self):
        at_1x = sorted(round(f * 100, 3) for f in motion.expected_steps(1).values())
        self.assertEqual(at_1x, [12.302, 21.325, 28.675, 37.698, 62.302, 71.325, 78.675, 87.698])
        at_2x = sorted(round(f * 100, 3) for f in motion.expected_steps(2).values())
        self.assertEqual(at_2x[:8], [8.781, 15.004, 19.387, 23.181, 26.819, 30.613, 34.996, 41.219])

    def test_blended_position_is_reported_as_off_grid(self):
        found = motion.analyse(capture(continuous, spinning()), 1)
        self.assertGreater(found["tile"]["off_grid_px"], 0.4)

    def test_timing_error_is_measured(self):
        late = motion.expected_steps(1)[(-2, -3)]
        found = motion.analyse(capture(stepped(late=(late, 0.060)), spinning()), 1)
        # The phase absorbs a share of the one late step; the rest shows.
        self.assertGreater(found["tile"]["step_error_max_ms"], 40)
        on_time = motion.analyse(capture(stepped(), spinning()), 1)
        self.assertLess(on_time["tile"]["step_error_max_ms"], 1000 / 60 + 1)


class SpinnerCheck(unittest.TestCase):
    def test_tables_of_cases(self):
        cases = [
            ("0.9 s at 60 Hz", spinning(), True),
            ("0.9 s at 30 Hz", spinning(fps=30), False),
            ("1.0 s at 60 Hz", spinning(period=1.0), False),
            ("still", lambda t: 0, False),
        ]
        for name, spinner, met in cases:
            with self.subTest(name):
                found = motion.analyse(capture(stepped(), spinner), 1)
                self.assertEqual(found["spinner"].get("met", False), met, found["spinner"])

    def test_period_and_steps(self):
        found = motion.analyse(capture(stepped(), spinning(fps=30)), 1)["spinner"]
        self.assertAlmostEqual(found["period_s"], 0.9, delta=0.002)
        self.assertEqual(set(found["steps"]), {"2"})


if __name__ == "__main__":
    unittest.main()
