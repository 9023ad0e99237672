"""The demo workbench server.

Serves one page on 127.0.0.1 at a port the system chooses, announces the
address in the event line, and, when KR_UI_WATCH_STDIN is "1", ends as
soon as its standard input reaches end of file: closing that pipe is how
the desktop shell stops it.
"""

import os
import sys
import threading
import webbrowser
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from kestrum_cli import __version__, events, page

HOST = "127.0.0.1"
# How often the serving loop looks for a shutdown request; bounds the
# time between the end of standard input and the end of the process.
POLL_SECONDS = 0.05


def log(message):
    sys.stderr.write("[kestrum-demo] " + message + "\n")
    sys.stderr.flush()


class WorkbenchHandler(BaseHTTPRequestHandler):
    server_version = "KestrumDemo/" + __version__
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        self.respond(send_body=True)

    def do_HEAD(self):
        self.respond(send_body=False)

    def respond(self, send_body):
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        if path == "/":
            status, ctype, body = 200, "text/html; charset=utf-8", page.workbench_html(self.server.server_port)
        elif path == "/healthz":
            status, ctype, body = 200, "application/json", b'{"ok": true}\n'
        else:
            status, ctype, body = 404, "text/html; charset=utf-8", page.not_found_html()
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if send_body:
            self.wfile.write(body)

    def log_message(self, format, *args):  # noqa: A002 (name fixed by the base class)
        log("%s %s" % (self.address_string(), format % args))


class WorkbenchServer(ThreadingHTTPServer):
    daemon_threads = True
    # A restart on a fixed --port must not fail on the old socket.
    allow_reuse_address = True


def watch_stdin(server):
    """Reads standard input to its end, then stops the server."""
    try:
        while os.read(0, 65536):
            pass
    except OSError:
        pass  # a broken or closed input counts as its end
    log("standard input closed; stopping")
    server.shutdown()


def run(json_mode, open_browser, port=0):
    try:
        server = WorkbenchServer((HOST, port), WorkbenchHandler)
    except OSError as err:
        message = "无法启动工作台服务：" + str(err)
        if json_mode:
            events.failed(message)
        else:
            print(message, file=sys.stderr)
        return 1

    url = "http://%s:%d/" % (HOST, server.server_port)
    if json_mode:
        events.ready(url)
    else:
        print("Kestrum 工作台（演示引擎）：" + url, flush=True)
    log("workbench serving at " + url)

    if os.environ.get("KR_UI_WATCH_STDIN") == "1":
        threading.Thread(target=watch_stdin, args=(server,), name="stdin-watch", daemon=True).start()
    if open_browser:
        threading.Thread(target=webbrowser.open, args=(url,), name="browser", daemon=True).start()

    try:
        server.serve_forever(poll_interval=POLL_SECONDS)
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    log("stopped")
    return 0
