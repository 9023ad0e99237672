"""Model building of the demo engine, on top of the `cadquery` stand-in."""

import cadquery

from kestrum_engine.geometry import Box


def box(width, depth, height):
    """A box model with its size; the real engine builds a solid here."""
    return {"kind": "box", "shape": Box(width, depth, height), "backend": cadquery.__version__}
