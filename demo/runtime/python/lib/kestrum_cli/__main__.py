import sys

from kestrum_cli.cli import main

sys.exit(main(sys.argv[1:]))
