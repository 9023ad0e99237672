#!/usr/bin/python3
"""Outlines the word mark "Kestrum" into one filled SVG path.

Usage: wordmark.py FONT OUTPUT.svg

The glyphs are laid out with the font's own advances and its pair
kerning (GPOS "kern"), plus a slight negative tracking that suits a
display setting, then scaled into a 220 x 35 view box with the letters
centred. The result has no text and no font reference: just one path.
"""

import sys

from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

WORD = "Kestrum"
INK = "#121315"
VIEW_W, VIEW_H = 220.0, 35.0
# Space kept free above the cap height and below the baseline, in view units.
PAD_Y = 4.0
# Tracking in font units per em (negative tightens).
TRACKING_PER_EM = -0.012


def coverage_index(coverage, glyph):
    try:
        return coverage.glyphs.index(glyph)
    except ValueError:
        return None


def pair_adjustment(subtable, left, right):
    """X advance adjustment of one PairPos subtable for (left, right), or None."""
    index = coverage_index(subtable.Coverage, left)
    if index is None:
        return None
    if subtable.Format == 1:
        for record in subtable.PairSet[index].PairValueRecord:
            if record.SecondGlyph == right:
                value = record.Value1
                return getattr(value, "XAdvance", 0) if value else 0
        return None
    if subtable.Format == 2:
        class1 = subtable.ClassDef1.classDefs.get(left, 0)
        class2 = subtable.ClassDef2.classDefs.get(right, 0)
        value = subtable.Class1Record[class1].Class2Record[class2].Value1
        adjust = getattr(value, "XAdvance", 0) if value else 0
        # A zero from class 0 means "no entry"; let later subtables answer.
        return adjust if adjust or class2 != 0 else None
    return None


def kerning(font, left, right):
    if "GPOS" not in font:
        return 0
    table = font["GPOS"].table
    lookups = set()
    for record in table.FeatureList.FeatureRecord:
        if record.FeatureTag == "kern":
            lookups.update(record.Feature.LookupListIndex)
    for lookup_index in sorted(lookups):
        lookup = table.LookupList.Lookup[lookup_index]
        for subtable in lookup.SubTable:
            if lookup.LookupType == 9:  # extension wrapper
                if subtable.ExtensionLookupType != 2:
                    continue
                subtable = subtable.ExtSubTable
            elif lookup.LookupType != 2:
                continue
            adjust = pair_adjustment(subtable, left, right)
            if adjust is not None:
                return adjust
    return 0


def main(font_path, out_path):
    font = TTFont(font_path)
    upem = font["head"].unitsPerEm
    cap_height = font["OS/2"].sCapHeight
    cmap = font.getBestCmap()
    glyph_set = font.getGlyphSet()
    names = [cmap[ord(ch)] for ch in WORD]

    # Pen positions along the baseline, in font units.
    positions = []
    x = 0
    for i, name in enumerate(names):
        positions.append(x)
        x += glyph_set[name].width + TRACKING_PER_EM * upem
        if i + 1 < len(names):
            x += kerning(font, name, names[i + 1])

    # Ink extent: left edge of the first glyph's outline to the right
    # edge of the last one's.
    x_min, x_max = None, None
    for name, pos in zip(names, positions):
        pen = BoundsPen(glyph_set)
        glyph_set[name].draw(pen)
        if pen.bounds is None:
            continue
        gx0, _, gx1, _ = pen.bounds
        x_min = gx0 + pos if x_min is None else min(x_min, gx0 + pos)
        x_max = gx1 + pos if x_max is None else max(x_max, gx1 + pos)

    ink_w = x_max - x_min
    scale = min((VIEW_H - 2 * PAD_Y) / cap_height, VIEW_W / ink_w)
    offset_x = (VIEW_W - ink_w * scale) / 2 - x_min * scale
    baseline_y = (VIEW_H + cap_height * scale) / 2

    svg_pen = SVGPathPen(glyph_set, ntos=lambda v: ("%.2f" % v).rstrip("0").rstrip("."))
    for name, pos in zip(names, positions):
        # Font units are y-up; SVG is y-down.
        transform = (scale, 0, 0, -scale, offset_x + pos * scale, baseline_y)
        glyph_set[name].draw(TransformPen(svg_pen, transform))

    with open(out_path, "w", encoding="utf-8") as out:
        out.write(
            '<svg xmlns="http://www.w3.org/2000/svg" width="220" height="35" '
            'viewBox="0 0 220 35">'
            "<title>Kestrum</title>"
            '<path fill="%s" d="%s"/></svg>\n' % (INK, svg_pen.getCommands())
        )


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: wordmark.py FONT OUTPUT.svg")
    main(sys.argv[1], sys.argv[2])
