"""Axis-aligned boxes: the only geometry the demo engine knows."""

from dataclasses import dataclass


@dataclass(frozen=True)
class Box:
    width: float
    depth: float
    height: float

    def volume(self):
        return self.width * self.depth * self.height

    def surface_area(self):
        w, d, h = self.width, self.depth, self.height
        return 2 * (w * d + w * h + d * h)
