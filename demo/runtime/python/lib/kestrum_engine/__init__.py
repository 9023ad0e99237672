"""CAD engine of the Kestrum demo runtime: a tiny stand-in for the real one.

It exists so that the desktop shell's warm-up import check
(`import kestrum_engine.cad, kestrum_engine.geometry, cadquery`) succeeds.
"""

__version__ = "0.1.3-demo"
