"""Fake engine for the performance bench.

Started as the runtime's python3 (any arguments are ignored), it behaves
as the mode in KESTRUM_BENCH_ENGINE says:

  answer    serves the workbench page at once and prints its event line;
            ends as soon as its standard input reaches end of file
  silent    never answers; ends at end of file
  stubborn  like answer, but ignores end of file (only SIGKILL ends it)
  busy      first a fixed amount of CPU work, then like answer; writes
            "bench engine: work took S s (cpu C s)" to standard error (the
            shell appends it to its log): wall time from this script's first
            line, and the processor time it got
  scene     like answer, but the workbench page is scene.html (a lit WebGL2
            scene); what it posts to /frames is written to standard error:
            "bench engine: counting frames" as it starts counting, then
            "bench engine: frames N in S s"
"""

import time

STARTED = time.monotonic()

import os  # noqa: E402
import sys  # noqa: E402

MODE = os.environ.get("KESTRUM_BENCH_ENGINE", "answer")


def wait_for_eof():
    while os.read(0, 4096):
        pass


# A silent engine stays as light as Python allows: the start-up figure
# should show the shell, not this script's imports.
if MODE == "silent":
    wait_for_eof()
    os._exit(0)

import http.server  # noqa: E402
import json  # noqa: E402
import threading  # noqa: E402

BUSY_LOOPS = int(os.environ.get("KESTRUM_BENCH_BUSY_LOOPS", "75000000"))

PAGE = """<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="UTF-8">
<title>Kestrum</title>
<style>
  body { margin: 0; font: 14px/1.6 sans-serif; color: #121315; background: #f7f7f5; display: flex; height: 100vh; }
  nav { width: 240px; background: #f2f1ed; border-right: 1px solid #ddd; padding: 16px; box-sizing: border-box; }
  main { flex: 1; display: flex; flex-direction: column; }
  header { height: 48px; border-bottom: 1px solid #ddd; display: flex; align-items: center; padding: 0 16px; }
  #log { flex: 1; padding: 16px; }
  textarea { margin: 16px; height: 80px; border-radius: 10px; border: 1px solid #ccc; padding: 8px; }
  button { height: 36px; border-radius: 10px; border: 1px solid #ccc; background: #fff; padding: 0 14px; }
</style>
</head>
<body>
  <nav><button id="new-chat" type="button">新建对话</button><p>最近的对话</p></nav>
  <main>
    <header><strong>Kestrum 工作台</strong></header>
    <section id="log"><p>本机工作台已就绪。</p></section>
    <textarea placeholder="输入消息"></textarea>
  </main>
</body>
</html>
""".encode()


if MODE == "scene":
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "scene.html"), "rb") as scene:
        PAGE = scene.read()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):  # noqa: N802 (the base class names it)
        if self.path.split("?")[0] != "/":
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)

    def do_POST(self):  # noqa: N802
        if self.path != "/frames":
            self.send_error(404)
            return
        counted = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode(errors="replace")
        if counted == "counting":
            print("bench engine: counting frames", file=sys.stderr, flush=True)
        else:
            frames, _, seconds = counted.partition(" ")
            print(f"bench engine: frames {frames} in {seconds or '?'} s", file=sys.stderr, flush=True)
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


def busy_work():
    total = 0
    for i in range(BUSY_LOOPS):
        total += i & 7
    return total


def main():
    if MODE == "busy":
        busy_work()
        print(f"bench engine: work took {time.monotonic() - STARTED:.4f} s (cpu {time.process_time():.4f} s)",
              file=sys.stderr, flush=True)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/"
    print(json.dumps({"ok": True, "data": {"url": url}}), flush=True)

    if MODE == "stubborn":
        threading.Event().wait()
    wait_for_eof()


if __name__ == "__main__":
    main()
    os._exit(0)
