"""Stand-in for the CadQuery package that a full runtime ships.

Only present so that importing it succeeds; it provides no modelling.
"""

__version__ = "0.0-kestrum-demo"


class Workplane:
    """Placeholder with the real package's entry-point name."""

    def __init__(self, plane="XY"):
        self.plane = plane
