#!/usr/bin/python3
"""Draws the symbolic icon: the tile's two boxes as flat shapes on 16 x 16.

Usage: symbolic.py OUTPUT.svg

The larger box is an outline (its hexagon and the three edges that meet
in front), the smaller one a solid box of three faces split by thin gaps,
standing in front with a clear margin cut out of the outline behind it.
Everything is a filled path of one colour, no stroke, gradient or mask:
GTK recolours a symbolic icon by setting the fill of its paths.
"""

import math
import sys

INK = "#2e3436"
SIZE = 16
LARGE_CENTRE, LARGE_RADIUS = (9.75, 6.25), 5.5
SMALL_CENTRE, SMALL_RADIUS = (5.75, 10.75), 4.0
OUTLINE = 1.5  # width of the larger box's lines
MARGIN = 1.0  # clear space between the boxes
FACE_GAP = 0.8  # between the smaller box's faces


def hexagon(centre, radius):
    """Corners of an isometric box's silhouette, clockwise from the top."""
    cx, cy = centre
    return [(cx + radius * math.sin(math.radians(a)), cy - radius * math.cos(math.radians(a)))
            for a in range(0, 360, 60)]


def line_intersection(p1, d1, p2, d2):
    cross = d1[0] * d2[1] - d1[1] * d2[0]
    t = ((p2[0] - p1[0]) * d2[1] - (p2[1] - p1[1]) * d2[0]) / cross
    return (p1[0] + t * d1[0], p1[1] + t * d1[1])


def inset(polygon, distances):
    """A convex clockwise polygon with edge i moved inwards by distances[i]."""
    lines = []
    for i, start in enumerate(polygon):
        end = polygon[(i + 1) % len(polygon)]
        dx, dy = end[0] - start[0], end[1] - start[1]
        length = math.hypot(dx, dy)
        # Inwards of a clockwise edge (y down) is to its right.
        nx, ny = -dy / length, dx / length
        lines.append(((start[0] + nx * distances[i], start[1] + ny * distances[i]), (dx, dy)))
    return [line_intersection(*lines[i - 1], *lines[i]) for i in range(len(lines))]


def path(*polygons):
    return " ".join("M" + " ".join("%.3f,%.3f" % point for point in polygon) + "Z"
                    for polygon in polygons)


def strip(start, end, width):
    """A bar of WIDTH along the segment, as a polygon."""
    dx, dy = end[0] - start[0], end[1] - start[1]
    length = math.hypot(dx, dy)
    nx, ny = -dy / length * width / 2, dx / length * width / 2
    return [(start[0] + nx, start[1] + ny), (end[0] + nx, end[1] + ny),
            (end[0] - nx, end[1] - ny), (start[0] - nx, start[1] - ny)]


def main(output):
    large = hexagon(LARGE_CENTRE, LARGE_RADIUS)
    # The ring between the silhouette and the silhouette moved in by the
    # line width (a hexagon's apothem is its radius times cos 30°).
    inner = hexagon(LARGE_CENTRE, LARGE_RADIUS - OUTLINE / math.cos(math.radians(30)))
    # The front edges meet in the centre: to the upper left, the upper
    # right and the bottom corner, ending in the ring.
    edges = [strip(LARGE_CENTRE, inner[i], OUTLINE) for i in (1, 3, 5)]
    small = hexagon(SMALL_CENTRE, SMALL_RADIUS)
    cut = hexagon(SMALL_CENTRE, SMALL_RADIUS + MARGIN / math.cos(math.radians(30)))
    # Top, right and left faces of the smaller box, each a rhombus from the
    # centre; the edges they share with another face move in by half the gap.
    half = FACE_GAP / 2
    faces = [
        inset([small[5], small[0], small[1], SMALL_CENTRE], [0, 0, half, half]),
        inset([SMALL_CENTRE, small[1], small[2], small[3]], [half, 0, 0, half]),
        inset([small[5], SMALL_CENTRE, small[3], small[4]], [half, half, 0, 0]),
    ]
    square = [(0, 0), (SIZE, 0), (SIZE, SIZE), (0, SIZE)]
    svg = f"""<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">
  <title>Kestrum</title>
  <!-- Made by art/symbolic.py. -->
  <defs>
    <clipPath id="behind-small-box">
      <path clip-rule="evenodd" d="{path(square, cut)}"/>
    </clipPath>
  </defs>
  <g clip-path="url(#behind-small-box)" fill="{INK}">
    <path fill-rule="evenodd" d="{path(large, inner)}"/>
    <path d="{path(*edges)}"/>
  </g>
  <path fill="{INK}" d="{path(*faces)}"/>
</svg>
"""
    with open(output, "w", encoding="utf-8") as out:
        out.write(svg)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
