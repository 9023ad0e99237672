"""Argument handling of the demo engine.

Accepted:
    [--json] ui [--no-browser] [--port N]
    [--json] version
With --json every outcome is a JSON event line on standard output;
without it the same facts are printed as plain text.
"""

import sys

from kestrum_cli import __version__, events

USAGE = "usage: python3 -m kestrum_cli [--json] (ui [--no-browser] [--port N] | version)"


class UsageError(Exception):
    pass


def parse(argv):
    """Returns (json_mode, command, options) or raises UsageError."""
    json_mode = False
    rest = []
    for arg in argv:
        if arg == "--json":
            json_mode = True
        else:
            rest.append(arg)
    if not rest:
        raise UsageError(json_mode, "缺少命令。" + USAGE)

    command, options_in = rest[0], rest[1:]
    options = {"browser": True, "port": 0}
    if command == "ui":
        i = 0
        while i < len(options_in):
            arg = options_in[i]
            if arg == "--no-browser":
                options["browser"] = False
            elif arg == "--port" and i + 1 < len(options_in):
                i += 1
                options["port"] = parse_port(json_mode, options_in[i])
            elif arg.startswith("--port="):
                options["port"] = parse_port(json_mode, arg[len("--port="):])
            else:
                raise UsageError(json_mode, "不认识的参数：" + arg)
            i += 1
    elif command in ("version", "--version"):
        if options_in:
            raise UsageError(json_mode, "不认识的参数：" + options_in[0])
        command = "version"
    else:
        raise UsageError(json_mode, "不认识的命令：" + command)
    return json_mode, command, options


def parse_port(json_mode, text):
    if text.isdigit() and 0 <= int(text) <= 65535:
        return int(text)
    raise UsageError(json_mode, "端口号无效：" + text)


def main(argv):
    try:
        json_mode, command, options = parse(argv)
    except UsageError as err:
        json_mode, message = err.args
        if json_mode:
            events.failed(message)
        else:
            print(message, file=sys.stderr)
        return 2

    if command == "version":
        if json_mode:
            events.emit({"ok": True, "data": {"version": __version__}})
        else:
            print("kestrum (demo engine) " + __version__)
        return 0

    from kestrum_cli import server

    return server.run(json_mode=json_mode, open_browser=options["browser"], port=options["port"])
