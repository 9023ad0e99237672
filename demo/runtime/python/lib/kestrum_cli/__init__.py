"""Command line of the Kestrum demo engine.

A small stand-in for the real engine, enough to run the desktop shell
against: `python3 -m kestrum_cli --json ui --no-browser` starts a local
workbench server and announces its address in one JSON event line.
"""

__version__ = "0.1.3-demo"
