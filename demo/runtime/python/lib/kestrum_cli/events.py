"""The JSON event line: one object on one line of UTF-8, then a newline."""

import json
import sys


def emit(event):
    line = json.dumps(event, ensure_ascii=False) + "\n"
    out = sys.stdout.buffer
    out.write(line.encode("utf-8"))
    out.flush()


def ready(url):
    emit({"ok": True, "data": {"url": url}})


def failed(message):
    emit({"ok": False, "message": message})
