#!/usr/bin/env python3
"""Measures kestrum-desktop against the bare WebKitGTK baseline.

Run through bench/run.sh, which builds the programs and provides a display.
Every figure is the median of --runs runs; shell and baseline runs
alternate so that a passing disturbance hits both. See bench/README.md for
what each measure means and how it is taken.
"""

import argparse
import contextlib
import ctypes
import json
import os
import platform
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import motion

HERE = os.path.dirname(os.path.abspath(__file__))
TICKS = os.sysconf("SC_CLK_TCK")
SPLASH_ADDRESS = "kestrum://localhost/index.html"
LOG_DIR = os.path.join("app.kestrum.desktop", "logs")


def now():
    """CLOCK_MONOTONIC in seconds, the clock the first-paint probe prints."""
    return time.monotonic_ns() / 1e9


# ---------------------------------------------------------------- log lines


class LogWatch:
    """Notes when each line of a log file first appears.

    A thread follows the file through inotify on its folder, so a line is
    seen within a millisecond or so of its write, for the shell's log and
    the baseline's alike.
    """

    IN_MODIFY, IN_CLOSE_WRITE, IN_CREATE = 0x2, 0x8, 0x100

    def __init__(self, path):
        self.path = path
        self.lines = []  # (time seen, text)
        self.changed = threading.Condition()
        self.stopping = False
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_CLOEXEC | os.O_NONBLOCK)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        mask = self.IN_MODIFY | self.IN_CLOSE_WRITE | self.IN_CREATE
        if self.fd < 0 or libc.inotify_add_watch(self.fd, os.path.dirname(path).encode(), mask) < 0:
            raise OSError(ctypes.get_errno(), "inotify")
        self.thread = threading.Thread(target=self._follow, daemon=True)
        self.thread.start()

    def _follow(self):
        offset, partial = 0, b""
        while not self.stopping:
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if ready:
                with contextlib.suppress(BlockingIOError):
                    os.read(self.fd, 65536)
            with contextlib.suppress(FileNotFoundError):
                with open(self.path, "rb") as log:
                    log.seek(offset)
                    chunk = log.read()
                    offset += len(chunk)
                    partial += chunk
            if b"\n" in partial:
                seen = now()
                *complete, partial = partial.split(b"\n")
                with self.changed:
                    self.lines += [(seen, line.decode(errors="replace")) for line in complete]
                    self.changed.notify_all()

    def wait_for(self, text, timeout):
        """Time the first line containing text was seen, None on timeout."""
        deadline = now() + timeout
        with self.changed:
            while True:
                for seen, line in self.lines:
                    if text in line:
                        return seen, line
                left = deadline - now()
                if left <= 0:
                    return None, None
                self.changed.wait(left)

    def close(self):
        self.stopping = True
        self.thread.join()
        os.close(self.fd)


# ------------------------------------------------------------ process tree


def children_map():
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            with contextlib.suppress(OSError):
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                parents.setdefault(int(fields[1]), []).append(int(entry))
    return parents


def is_engine(pid):
    with contextlib.suppress(OSError):
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return b"fake_engine.py" in cmdline.read()
    return False


def program_tree(pid):
    """The program and its descendants (the WebKit processes), without the
    engine and whatever the engine started."""
    parents, tree, todo = children_map(), [], [pid]
    while todo:
        current = todo.pop()
        if is_engine(current):
            continue
        tree.append(current)
        todo += parents.get(current, [])
    return tree


def cpu_seconds(pids):
    used = {}
    for pid in pids:
        with contextlib.suppress(OSError):
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            used[pid] = (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime
    return used


def pss_mib(pids):
    """PSS of the processes, and its anonymous part (which, unlike the
    file-backed part, does not depend on who else maps the libraries)."""
    total = {"Pss:": 0, "Pss_Anon:": 0}
    for pid in pids:
        with contextlib.suppress(OSError):
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    field = line.split()
                    if field[0] in total:
                        total[field[0]] += int(field[1])
    return total["Pss:"] / 1024, total["Pss_Anon:"] / 1024


def x_server():
    """The pid of the Xvfb serving DISPLAY, when the bench started one."""
    display = os.environ.get("DISPLAY", "")
    if not os.environ.get("KESTRUM_BENCH_XVFB") or not display:
        return None
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            with contextlib.suppress(OSError):
                with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                    words = cmdline.read().split(b"\0")
                if words[0].endswith(b"Xvfb") and display.encode() in words:
                    return int(entry)
    return None


def names(pids):
    found = []
    for pid in pids:
        with contextlib.suppress(OSError):
            with open(f"/proc/{pid}/comm") as comm:
                found.append(comm.read().strip())
    return sorted(found)


# Splash screenshots: several, spread over one cycle of the tile's motion,
# so that what moves can be told from what differs.
SHOTS, SHOT_SPACING = 4, 1.25


def program_windows():
    """The viewable windows titled Kestrum (one program runs at a time)."""
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Kestrum$"],
                          capture_output=True, text=True).stdout.split()


def screenshot(path):
    """The window titled Kestrum, without any frame a window manager adds."""
    found = program_windows()
    if found:
        subprocess.run(["import", "-window", found[0], path], check=True)


@contextlib.contextmanager
def covered(cover):
    """The screen covered by another window for the duration."""
    helper = subprocess.Popen([cover], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        if helper.stdout.readline().strip() != b"covered":
            raise RuntimeError("the cover window did not map")
        yield
    finally:
        helper.stdin.close()
        helper.wait(timeout=10)


@contextlib.contextmanager
def unmapped():
    """The program's windows unmapped, as a window manager does when it
    minimises a window, for the duration; mapped again afterwards."""
    windows = program_windows()
    if not windows:
        raise RuntimeError("no window titled Kestrum to unmap")
    for window in windows:
        subprocess.run(["xdotool", "windowunmap", "--sync", window], check=True)
    try:
        yield
    finally:
        for window in windows:
            subprocess.run(["xdotool", "windowmap", window], check=True)


@contextlib.contextmanager
def scaled_display(scale):
    """None at 1× (the bench's own display); otherwise the name of a
    private Xvfb large enough for the window at that scale."""
    if scale == 1:
        yield None
        return
    with private_display(1320 * scale + 64, 880 * scale + 64) as (display, _):
        yield display


@contextlib.contextmanager
def private_display(width, height):
    """The name and pid of a private Xvfb of that size, for the duration."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                               f"{width}x{height}x24", "-nolisten", "tcp"],
                              pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    try:
        with os.fdopen(read) as announced:
            number = announced.readline().strip()
        if not number:
            raise RuntimeError("the private Xvfb did not start")
        yield f":{number}", server.pid
    finally:
        server.terminate()
        server.wait(timeout=10)


def busy_cores(window):
    """How many cores' worth of work the whole machine did over window s."""
    def sample():
        with open("/proc/stat") as stat:
            fields = [int(x) for x in stat.readline().split()[1:]]
        return sum(fields), fields[3] + fields[4]  # total, idle + iowait
    total0, idle0 = sample()
    time.sleep(window)
    total1, idle1 = sample()
    return (1 - (idle1 - idle0) / max(1, total1 - total0)) * os.cpu_count()


# ---------------------------------------------------------------- programs


class Program:
    """One run of the shell or the baseline in fresh XDG folders."""

    def __init__(self, bench, kind, engine="silent", address=None, env=None):
        self.bench, self.kind = bench, kind
        self.folder = tempfile.mkdtemp(prefix=f"kestrum-bench-{kind}-")
        data = os.path.join(self.folder, "data")
        # A home and a runtime folder of its own too, so nothing a run starts
        # falls back on the real home's (WebKit's page sandbox keeps its
        # per-process folders under the runtime folder).
        runtime = os.path.join(self.folder, "run")
        os.mkdir(runtime, 0o700)
        self.env = dict(os.environ, HOME=self.folder, XDG_RUNTIME_DIR=runtime,
                        XDG_DATA_HOME=data, XDG_CACHE_HOME=os.path.join(self.folder, "cache"),
                        XDG_CONFIG_HOME=os.path.join(self.folder, "config"))
        self.env.update(env or {})
        if kind == "shell":
            self.log_path = os.path.join(data, LOG_DIR, "desktop.log")
            self.command = [bench.shell]
            self.env.update(KESTRUM_RUNTIME=bench.runtime, KESTRUM_BENCH_ENGINE=engine)
        else:
            self.log_path = os.path.join(self.folder, "baseline.log")
            self.command = ([bench.baseline, "--log", self.log_path] + (["--sandbox"] if bench.sandbox else [])
                            + ([address] if address else []))
        self.log = LogWatch(self.log_path)
        self.process = None

    stderr = None

    def start(self, cores=None):
        """Starts the program, with its processes kept to cores (a taskset
        list) when given."""
        if cores:
            self.command = ["taskset", "-c", cores] + self.command
        self.stderr = open(os.path.join(self.folder, "stderr.txt"), "wb")
        self.started = now()
        self.process = subprocess.Popen(self.command, env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr)
        return self

    def wait_line(self, text, timeout=60):
        seen, line = self.log.wait_for(text, timeout)
        if seen is None:
            raise RuntimeError(f"{self.kind}: no log line '{text}' within {timeout} s; see {self.folder}")
        return seen, line

    def tree(self):
        return program_tree(self.process.pid)

    def terminate(self):
        """SIGTERM, then the seconds until the program has ended."""
        sent = now()
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise RuntimeError(f"{self.kind} did not end within 30 s of SIGTERM")
        return now() - sent

    def close(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.kill_leftover_engines()
        self.log.close()
        if self.stderr:
            self.stderr.close()
        if not self.bench.keep:
            shutil.rmtree(self.folder, ignore_errors=True)


    def kill_leftover_engines(self):
        """An engine of this run that outlived the program (a stubborn one
        whose shell failed): found by the run's folder in its environment."""
        marker = f"XDG_DATA_HOME={self.folder}/".encode()
        for entry in os.listdir("/proc"):
            if entry.isdigit() and is_engine(int(entry)):
                with contextlib.suppress(OSError):
                    with open(f"/proc/{entry}/environ", "rb") as environ:
                        if marker in environ.read():
                            os.kill(int(entry), signal.SIGKILL)


class Engine:
    """The fake engine run on its own, as the baseline's server or alone."""

    def __init__(self, bench, mode):
        env = dict(os.environ, KESTRUM_BENCH_ENGINE=mode)
        self.process = subprocess.Popen([os.path.join(bench.runtime, "python", "bin", "python3"),
                                         "-m", "kestrum_cli", "--json", "ui", "--no-browser"],
                                        env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)

    def address(self):
        return json.loads(self.process.stdout.readline())["data"]["url"]

    def error_line(self, text, timeout):
        """The first line of its standard error containing text, None on timeout."""
        deadline = now() + timeout
        while now() < deadline:
            ready, _, _ = select.select([self.process.stderr], [], [], max(0, deadline - now()))
            if not ready:
                break
            line = self.process.stderr.readline().decode(errors="replace")
            if not line:
                break
            if text in line:
                return line
        return None

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


# ---------------------------------------------------------------- measures


def frames_per_second(line):
    """The scene page's count, as the fake engine wrote it."""
    found = re.search(r"frames ([0-9]+) in ([0-9.]+) s", line or "")
    if not found:
        raise RuntimeError(f"the scene page counted no frames: {line!r}")
    return int(found.group(1)) / float(found.group(2)), float(found.group(2))


def busy_seconds(line):
    """Wall and processor seconds of the fake engine's fixed work."""
    found = re.search(r"work took ([0-9.]+) s \(cpu ([0-9.]+) s\)", line)
    return float(found.group(1)), float(found.group(2))


class Bench:
    def __init__(self, args):
        self.shell, self.baseline, self.probe = args.shell, args.baseline, args.probe
        self.runtime, self.keep = args.runtime, args.keep
        self.runs, self.cpu_window, self.settle = args.runs, args.cpu_seconds, args.settle
        self.shots = args.shots
        self.paint_runs, self.cover, self.hidden_settle = args.paint_runs, args.cover, args.hidden_settle
        self.motion_probe, self.motion_seconds = args.motion_probe, args.motion_seconds
        self.motion_interval, self.motion_scale = args.motion_interval, args.motion_scale
        self.motion_frames = args.motion_frames
        self.motion_env = {"GDK_SCALE": str(args.motion_scale)} if args.motion_scale != 1 else {}
        self.quiet_below = args.quiet_below
        self.scene_cores = args.scene_cores.split(":") if args.scene_cores else None
        self.scene_in_turns = args.scene_in_turns
        self.waited = 0.0
        self.results = {}
        self.sandbox = False

    def wait_for_quiet(self, timeout=300):
        """Lets other work on the machine (builds, tests) end before a
        measure starts: waits until the machine is near idle for a second."""
        if self.quiet_below <= 0:
            return
        began = now()
        while busy_cores(1.0) >= self.quiet_below and now() - began < timeout:
            pass
        if now() - began > 1.5:
            print(f"  (waited {now() - began:.0f} s for the machine to be quiet)", file=sys.stderr)
        self.waited += now() - began - 1.0

    def note(self, key, value):
        self.results.setdefault(key, []).append(value)
        print(f"  {key}: {value:.4f}", file=sys.stderr, flush=True)

    def tree_cpu(self, program, key, suffix=""):
        """Share of one core the program's tree used over the CPU window,
        and the private X server's apart."""
        tree, server = program.tree(), x_server()
        watched = tree + ([server] if server else [])
        before, begun = cpu_seconds(watched), now()
        time.sleep(self.cpu_window)
        after, ended = cpu_seconds(watched), now()
        used = sum(after.get(pid, 0) - before.get(pid, 0) for pid in tree if pid in before)
        self.note(f"{key}_cpu.{program.kind}{suffix}", used / (ended - begun))
        if server:
            drawn = after.get(server, 0) - before.get(server, 0)
            self.note(f"{key}_xcpu.{program.kind}{suffix}", drawn / (ended - begun))

    def splash_run(self, kind, env=None, key_suffix="", cpu=True, startup=True, hidden=False, shot=None):
        """Start-up (splash load finished, first paint), then CPU use while
        the splash waits: shown, then (hidden) with the window covered by
        another and with it unmapped, as when minimised."""
        program = Program(self, kind, engine="silent", env=env)
        probe = subprocess.Popen([self.probe, "Kestrum", "60"], stdout=subprocess.PIPE)
        try:
            time.sleep(0.1)  # the probe is connected and looking
            program.start()
            painted = float(probe.communicate(timeout=70)[0]) / 1e9
            if probe.returncode:
                raise RuntimeError(f"{kind}: the splash never showed")
            if startup:
                loaded, _ = program.log.wait_for("page loaded " + SPLASH_ADDRESS, 10)
                if loaded is not None:
                    self.note(f"startup_load.{kind}{key_suffix}", loaded - program.started)
                self.note(f"startup_paint.{kind}{key_suffix}", painted - program.started)
            if cpu or hidden:
                time.sleep(self.settle)
            if cpu:
                self.tree_cpu(program, "splash", key_suffix)
                if shot:
                    for n in range(SHOTS):
                        screenshot(f"{shot}-{n}.png")
                        time.sleep(SHOT_SPACING)
            if hidden:
                with covered(self.cover):
                    time.sleep(self.hidden_settle)
                    self.tree_cpu(program, "covered")
                time.sleep(self.hidden_settle)
                with unmapped():
                    time.sleep(self.hidden_settle)
                    self.tree_cpu(program, "unmapped")
            program.terminate()
        finally:
            if probe.poll() is None:
                probe.kill()
                probe.wait()
            program.close()

    def motion_run(self):
        """Samples the splash's moving parts over --motion-seconds and
        compares them with the specified motion (bench/motion.py). Above
        1× the window (1320×880 CSS px) outgrows the usual screen, so it
        gets a private X server of its own size."""
        with scaled_display(self.motion_scale) as display:
            env = dict(self.motion_env, **({"DISPLAY": display} if display else {}))
            program = Program(self, "shell", engine="silent", env=env)
            try:
                program.start()
                program.wait_line("page loaded " + SPLASH_ADDRESS)
                time.sleep(self.settle)  # the tile's entrance is over
                sampled = subprocess.run([self.motion_probe, "Kestrum", str(self.motion_seconds),
                                          str(self.motion_interval), str(self.motion_scale)],
                                         env=dict(os.environ, **({"DISPLAY": display} if display else {})),
                                         capture_output=True, text=True, timeout=self.motion_seconds + 30)
                if sampled.returncode:
                    raise RuntimeError(f"motion probe (status {sampled.returncode}): {sampled.stderr.strip()}")
                program.terminate()
            finally:
                program.close()
        if self.motion_frames:
            with open(self.motion_frames, "w") as out:
                out.write(sampled.stdout)
        found = motion.analyse(sampled.stdout, self.motion_scale)
        self.results["motion"] = found
        return found

    def workbench_run(self, kind):
        """Ready time, then shutdown once the workbench has settled."""
        engine = Engine(self, "answer") if kind == "baseline" else None
        program = Program(self, kind, engine="answer", address=engine.address() if engine else None)
        if engine:
            # The shell's measure starts on a quiet machine; so does this
            # one, not right after its engine's start warmed the caches.
            self.wait_for_quiet()
        try:
            program.start()
            rendered, _ = program.wait_line("workbench rendered")
            self.note(f"ready.{kind}", rendered - program.started)
            time.sleep(self.settle)
            self.note(f"shutdown.{kind}", program.terminate())
        finally:
            program.close()
            if engine:
                engine.stop()

    def close_run(self):
        """The user's way out: Ctrl+Q on the window at rest on the workbench
        (the page is asked first, the window state is saved), then the
        seconds until the program's process has ended."""
        program = Program(self, "shell", engine="answer")
        try:
            program.start()
            program.wait_line("workbench rendered")
            time.sleep(self.settle)
            windows = program_windows()
            if not windows:
                raise RuntimeError("no window titled Kestrum to close")
            subprocess.run(["xdotool", "windowfocus", "--sync", windows[0]], check=True)
            sent = now()
            subprocess.run(["xdotool", "key", "ctrl+q"], check=True)
            try:
                program.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                raise RuntimeError("shell did not end within 30 s of Ctrl+Q")
            self.note("close.shell", now() - sent)
        finally:
            program.close()

    def memory_run(self, shell_first):
        """Both programs at rest on the workbench at the same time, their
        PSS read one right after the other: whatever else on the machine
        maps the same libraries then weighs on both alike."""
        engine = Engine(self, "answer")
        programs = {"shell": Program(self, "shell", engine="answer"),
                    "baseline": Program(self, "baseline", address=engine.address())}
        try:
            for program in programs.values():
                program.start()
            for program in programs.values():
                program.wait_line("workbench rendered")
            time.sleep(self.settle + 1)
            for kind in ("shell", "baseline") if shell_first else ("baseline", "shell"):
                tree = programs[kind].tree()
                pss, anon = pss_mib(tree)
                self.note(f"pss.{kind}", pss)
                self.note(f"pss_anon.{kind}", anon)
                self.results["pss_processes." + kind] = names(tree)
            for program in programs.values():
                program.terminate()
        finally:
            for program in programs.values():
                program.close()
            engine.stop()

    def workbench_shot(self, env, path):
        program = Program(self, "shell", engine="answer", env=env)
        try:
            program.start()
            program.wait_line("workbench rendered")
            time.sleep(self.settle)
            screenshot(path)
            program.terminate()
        finally:
            program.close()

    def scene_run(self, env=None, baseline_env=None, key_suffix="", shell_first=True):
        """The lit WebGL2 scene (bench/scene.html) as the workbench in both
        programs, each on a private X server of its own: at the same time, so
        that whatever else the machine does weighs on both alike, or with
        --scene-in-turns one after the other. The page counts its frames
        itself, after its warm-up; the processor time of each program's tree,
        of its own process and of its X server is read as it starts and
        stops counting."""
        engine = Engine(self, "scene")
        order = ("shell", "baseline") if shell_first else ("baseline", "shell")
        # With two sets of cores, each program gets one, the other one on
        # the next run.
        cores = dict(zip(order, self.scene_cores or [None, None]))
        found = {}
        try:
            with private_display(1400, 960) as (shell_display, shell_server), \
                    private_display(1400, 960) as (baseline_display, baseline_server):
                shell = Program(self, "shell", engine="scene", env=dict(env or {}, DISPLAY=shell_display))
                baseline = Program(self, "baseline", address=engine.address(),
                                   env=dict(baseline_env or {}, DISPLAY=baseline_display))
                runs = {"shell": (shell, shell_server, lambda text: shell.wait_line(text, 90)[1]),
                        "baseline": (baseline, baseline_server, lambda text: engine.error_line(text, 90))}
                groups = [[kind] for kind in order] if self.scene_in_turns else [list(order)]
                for group in groups:
                    watchers = [threading.Thread(target=self._count_scene, args=(kind, *runs[kind], cores[kind], found))
                                for kind in group]
                    for watcher in watchers:
                        watcher.start()
                    for watcher in watchers:
                        watcher.join()
        finally:
            engine.stop()
        for kind in ("shell", "baseline"):
            if isinstance(found.get(kind), Exception):
                raise found[kind]
            fps, frames, tree, own, server = found[kind]
            self.note(f"scene_fps.{kind}{key_suffix}", fps)
            self.note(f"scene_cpu_ms.{kind}{key_suffix}", 1000 * tree / frames)
            self.note(f"scene_uicpu_ms.{kind}{key_suffix}", 1000 * own / frames)
            self.note(f"scene_xcpu_ms.{kind}{key_suffix}", 1000 * server / frames)

    @staticmethod
    def _count_scene(kind, program, server, wait, cores, found):
        """One program's part of scene_run: frames a second, frames, and the
        processor seconds of its tree, its own process and its X server."""
        try:
            program.start(cores)
            if wait("bench engine: counting frames") is None:
                raise RuntimeError(f"{kind}: the scene page never started counting")
            begun = cpu_seconds(program.tree() + [server])
            line = wait("bench engine: frames")
            ended = cpu_seconds(program.tree() + [server])
            program.terminate()
            fps, seconds = frames_per_second(line)
            spent = {pid: ended[pid] - begun[pid] for pid in ended if pid in begun}
            found[kind] = (fps, fps * seconds, sum(used for pid, used in spent.items() if pid != server),
                           spent.get(program.process.pid, 0), spent.get(server, 0))
        except Exception as error:  # raised again by scene_run
            found[kind] = error
        finally:
            program.close()

    def stubborn_run(self):
        program = Program(self, "shell", engine="stubborn")
        try:
            program.start()
            program.wait_line("workbench rendered")
            time.sleep(1)
            self.note("shutdown_stubborn.shell", program.terminate())
        finally:
            program.close()

    def busy_run(self):
        engine = Engine(self, "busy")
        wall, cpu = busy_seconds(engine.process.stderr.readline().decode())
        self.note("engine_work.alone", wall)
        self.note("engine_cpu.alone", cpu)
        engine.address()
        engine.stop()

        program = Program(self, "shell", engine="busy")
        try:
            program.start()
            _, line = program.wait_line("bench engine: work took")
            wall, cpu = busy_seconds(line)
            self.note("engine_work.shell", wall)
            self.note("engine_cpu.shell", cpu)
            program.wait_line("workbench rendered")
            program.terminate()
        finally:
            program.close()

    def shell_sandbox(self):
        """Whether the shell runs its page processes in WebKit's sandbox on
        this machine (its log says), so the baseline can make the same choice."""
        program = Program(self, "shell", engine="silent")
        try:
            program.start()
            _, line = program.wait_line("page sandbox:")
            program.terminate()
        finally:
            program.close()
        return line.split("page sandbox:", 1)[1].strip().startswith("on")

    def run(self, only):
        def wanted(name):
            return not only or name in only

        # Not counted: starts the accessibility bus and fills the file cache.
        print("warming up", file=sys.stderr)
        self.sandbox = self.shell_sandbox()
        self.splash_run("shell", cpu=False, startup=False)
        self.splash_run("baseline", cpu=False, startup=False)

        quiet = self.wait_for_quiet
        # The start-up and ready figures take more runs than the heavier
        # measures: the runs past --runs measure only those.
        total = max(self.runs, self.paint_runs) if wanted("splash") or wanted("workbench") else self.runs
        for i in range(total):
            print(f"run {i + 1} of {total}", file=sys.stderr)
            if i >= self.runs:
                for kind in ("shell", "baseline"):
                    if wanted("splash"):
                        quiet()
                        self.splash_run(kind, cpu=False)
                    if wanted("workbench"):
                        quiet()
                        self.workbench_run(kind)
                continue
            if wanted("splash") or wanted("hidden"):
                last = i == self.runs - 1 and self.shots and wanted("splash")
                for kind in ("shell", "baseline"):
                    quiet()
                    self.splash_run(kind, cpu=wanted("splash"), startup=wanted("splash"), hidden=wanted("hidden"),
                                    shot=os.path.join(self.shots, f"splash-{kind}") if last else None)
            if wanted("workbench"):
                for kind in ("shell", "baseline"):
                    quiet()
                    self.workbench_run(kind)
                quiet()
                self.close_run()
            if wanted("memory"):
                quiet()
                self.memory_run(shell_first=i % 2 == 0)
            if wanted("engine"):
                quiet()
                self.busy_run()
            if wanted("stubborn"):
                quiet()
                self.stubborn_run()
            if wanted("webgl"):
                for suffix, _, env, baseline_env in [("", "", {}, {})] + SCENE_VARIANTS:
                    quiet()
                    self.scene_run(env=env, baseline_env=baseline_env, key_suffix=suffix, shell_first=i % 2 == 0)
            if wanted("renderers"):
                last = i == self.runs - 1 and self.shots
                extra = [] if wanted("splash") else [("", {})]  # the default's figures come from "splash"
                for suffix, env in extra + RENDERER_VARIANTS:
                    quiet()
                    self.splash_run("shell", env=env, key_suffix=suffix, startup=False,
                                    shot=os.path.join(self.shots, f"splash-shell{suffix}") if last else None)
                if last:
                    for suffix, env in [("", {})] + RENDERER_VARIANTS:
                        self.workbench_shot(env, os.path.join(self.shots, f"workbench-shell{suffix}.png"))
        if wanted("motion"):
            print("motion", file=sys.stderr)
            quiet()
            self.motion_run()
        return self.results


# Other rendering paths for the splash CPU figure. The shell leaves an
# explicit setting alone; "0" counts as unset for WebKit.
RENDERER_VARIANTS = [
    (".dmabuf_on", {"WEBKIT_DISABLE_DMABUF_RENDERER": "0"}),
    (".no_compositing", {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}),
]


# The 3D view again: the shell against the baseline left to WebKit's own
# renderer choice (what a bare program gets), then both under it.
WEBKIT_DEFAULT = {"WEBKIT_DISABLE_DMABUF_RENDERER": "0"}
SCENE_VARIANTS = [
    (".bare", "baseline with WEBKIT_DISABLE_DMABUF_RENDERER=0", {}, WEBKIT_DEFAULT),
    (".dmabuf_on", "both with WEBKIT_DISABLE_DMABUF_RENDERER=0", WEBKIT_DEFAULT, WEBKIT_DEFAULT),
]


# ------------------------------------------------------------------ report


def median(results, key):
    values = results.get(key)
    return statistics.median(values) if values else None


def machine_lines(args):
    cpu = "unknown"
    with contextlib.suppress(OSError):
        with open("/proc/cpuinfo") as info:
            cpu = next(line.split(":", 1)[1].strip() for line in info if line.startswith("model name"))
    with open("/proc/meminfo") as info:
        memory_gib = int(info.readline().split()[1]) / 1024 / 1024
    webkit = subprocess.run(["pkg-config", "--modversion", "webkit2gtk-4.1"], capture_output=True, text=True).stdout.strip()
    has_node = any(name.startswith("renderD") for name in (os.listdir("/dev/dri") if os.path.isdir("/dev/dri") else []))
    renderer = os.environ.get("WEBKIT_DISABLE_DMABUF_RENDERER")
    if renderer is None:
        renderer = ("DMA-BUF (render node present)" if has_node
                    else "shared memory: WEBKIT_DISABLE_DMABUF_RENDERER=1, set by both programs (no /dev/dri render node)")
    else:
        renderer = f"WEBKIT_DISABLE_DMABUF_RENDERER={renderer} from the environment"
    display = "Xvfb" if os.environ.get("KESTRUM_BENCH_XVFB") else os.environ.get("DISPLAY", "?")
    return [
        f"machine:  {os.cpu_count()} cores, {cpu}, {memory_gib:.1f} GiB, {platform.system()} {platform.release()}",
        f"WebKit:   WebKitGTK {webkit}; renderer: {renderer}; display {display}",
        f"runs:     {args.runs} each (medians); load average at start {os.getloadavg()[0]:.2f}, at end {{end_load}}",
    ]


def size_mib(program):
    with tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, "stripped")
        subprocess.run(["strip", "-o", copy, program], check=True)
        return os.path.getsize(copy) / 1024 / 1024


def table(results, args):
    rows = []

    def show(value, unit, scale=1.0, digits=0, sign=""):
        return "-" if value is None else f"{value * scale:{sign}.{digits}f} {unit}"

    def pair(key):
        shell = median(results, key + ".shell")
        base = median(results, key + ".baseline")
        return shell, base if base is not None else median(results, key + ".alone")

    def ratio_row(name, key, goal, unit, scale=1.0, digits=0):
        shell, base = pair(key)
        if shell is None:
            return
        ratio = shell / base if base else None
        rows.append([name, show(shell, unit, scale, digits), show(base, unit, scale, digits),
                     "-" if ratio is None else f"× {ratio:.3f}", f"≤ × {goal:.2f}",
                     "-" if ratio is None else ("yes" if ratio <= goal else "NO")])

    def diff_row(name, key, unit, scale, digits, goal_text, met):
        shell, base = pair(key)
        if shell is None:
            return
        diff = None if base is None else shell - base
        rows.append([name, show(shell, unit, scale, digits), show(base, unit, scale, digits),
                     show(diff, unit, scale, digits, "+"), goal_text,
                     "" if met is None else ("yes" if met(shell, diff) else "NO")])

    paints = len(results.get("startup_paint.shell", []))
    ratio_row(f"Start-up: splash load finished (median of {paints})", "startup_load", 1.00, "ms", 1000)
    ratio_row(f"Start-up: splash first paint (median of {paints})", "startup_paint", 1.00, "ms", 1000)
    readies = len(results.get("ready.shell", []))
    ratio_row(f"Ready: workbench rendered (median of {readies})", "ready", 1.15, "ms", 1000)
    diff_row("Memory (PSS, tree, on workbench)", "pss", "MiB", 1, 1, "≤ +3 MiB",
             lambda shell, diff: diff is not None and diff <= 3)
    diff_row("  of which anonymous", "pss_anon", "MiB", 1, 1, "", None)
    diff_row("Splash CPU (tree, share of one core)", "splash_cpu", "%", 100, 1, "≤ 3 %",
             lambda shell, diff: shell <= 0.03)
    diff_row("  X server meanwhile", "splash_xcpu", "%", 100, 1, "", None)
    diff_row("Splash CPU, window fully covered", "covered_cpu", "%", 100, 1, "≤ 1 %",
             lambda shell, diff: shell <= 0.01)
    diff_row("  X server meanwhile", "covered_xcpu", "%", 100, 1, "", None)
    diff_row("Splash CPU, window unmapped (minimised)", "unmapped_cpu", "%", 100, 1, "≤ 1 %",
             lambda shell, diff: shell <= 0.01)
    diff_row("  X server meanwhile", "unmapped_xcpu", "%", 100, 1, "", None)
    for suffix, env in RENDERER_VARIANTS:
        value = median(results, "splash_cpu.shell" + suffix)
        if value is not None:
            setting = " ".join(f"{k}={v}" for k, v in env.items())
            server = median(results, "splash_xcpu.shell" + suffix)
            also = "" if server is None else f" + X {server * 100:.0f} %"
            rows.append([f"  shell with {setting}", show(value, "%", 100, 1) + also, "", "", "", ""])
    found = results.get("motion")
    if found:
        tile, spin = found["tile"], found["spinner"]
        if "steady_step_error_max_ms" in tile:
            rows.append([f"Motion: tile bob at {found['scale']}×", f"{tile['off_grid_px']:.3f} px off-grid, "
                         f"steps ≤ {tile['steady_step_error_max_ms']:.0f} ms off", "", "",
                         f"whole px, ≤ {motion.STEP_ERROR_MAX * 1000:.0f} ms", "yes" if tile["met"] else "NO"])
        else:
            rows.append([f"Motion: tile bob at {found['scale']}×", tile.get("error", "?"), "", "", "", "NO"])
        if "period_s" in spin:
            rows.append(["Motion: spinner", f"{spin['period_s']:.3f} s a turn, "
                         f"{spin['single_frame_share']:.0%} single-frame steps", "", "",
                         f"0.9 s, ≥ {motion.SINGLE_FRAME_SHARE:.0%} at 60 Hz", "yes" if spin["met"] else "NO"])
        else:
            rows.append(["Motion: spinner", spin.get("error", "?"), "", "", "", "NO"])
    def faster_row(name, key, goal, suffix=""):
        shell, base = median(results, f"{key}.shell{suffix}"), median(results, f"{key}.baseline{suffix}")
        if shell is None or base is None:
            return
        rows.append([name, show(shell, "fps", 1, 1), show(base, "fps", 1, 1), f"× {shell / base:.3f}",
                     f"≥ × {goal:.2f}", "yes" if shell / base >= goal else "NO"])

    def per_frame_row(name, key, suffix=""):
        shell, base = median(results, f"{key}.shell{suffix}"), median(results, f"{key}.baseline{suffix}")
        if shell is not None and base is not None:
            rows.append([name, show(shell, "ms", 1, 1), show(base, "ms", 1, 1), show(shell - base, "ms", 1, 1, "+"), "", ""])

    scenes = len(results.get("scene_fps.shell", []))
    for suffix, label, _, _ in [("", "", {}, {})] + SCENE_VARIANTS:
        faster_row(f"3D view: lit WebGL2 scene, 200k triangles (median of {scenes})" if not suffix
                   else f"3D view, {label}", "scene_fps", 1.00, suffix)
        per_frame_row("  processor time a frame (tree)", "scene_cpu_ms", suffix)
        per_frame_row("    of which the program's own process", "scene_uicpu_ms", suffix)
        per_frame_row("  X server's time a frame", "scene_xcpu_ms", suffix)
    ratio_row("Engine slowdown (fixed CPU work)", "engine_work", 1.10, "s", 1, 3)
    diff_row("  processor time the engine got", "engine_cpu", "s", 1, 3, "", None)
    diff_row("Shutdown, engine ends on EOF", "shutdown", "ms", 1000, 0, "≤ 120 ms",
             lambda shell, diff: shell <= 0.120)
    diff_row("Close (Ctrl+Q), engine ends on EOF", "close", "ms", 1000, 0, "≤ 120 ms",
             lambda shell, diff: shell <= 0.120)
    diff_row("Shutdown, engine ignores EOF", "shutdown_stubborn", "ms", 1000, 0, "5.0–5.2 s",
             lambda shell, diff: 5.0 <= shell <= 5.2)

    results["size.shell"], results["size.baseline"] = [size_mib(args.shell)], [size_mib(args.baseline)]
    diff_row("Size (stripped program)", "size", "KiB", 1024, 0, "< 1 MiB", lambda shell, diff: shell < 1)

    header = ["measure", "shell", "baseline", "ratio/diff", "goal", "met"]
    widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(len(header))]
    lines = [" | ".join(str(cell).ljust(widths[i]) for i, cell in enumerate(row)).rstrip() for row in [header] + rows]
    lines.insert(1, "-+-".join("-" * width for width in widths))
    return lines


def spread_lines(results):
    lines = ["", "per-run values (min … max):"]
    for key in sorted(results):
        values = results[key]
        if isinstance(values, list) and values and isinstance(values[0], float) and not key.startswith("size."):
            lines.append(f"  {key:<34} {min(values):.4f} … {max(values):.4f}  (n={len(values)})")
    for key in sorted(results):
        # The 3D view's pairs ran side by side: each pair's own ratio too.
        if key.startswith("scene_fps.shell"):
            other = results.get(key.replace(".shell", ".baseline", 1), [])
            ratios = [shell / base for shell, base in zip(results[key], other) if base]
            if ratios:
                lines.append(f"  {key.replace('.shell', '.ratio', 1):<34} {min(ratios):.4f} … {max(ratios):.4f}"
                             f"  (n={len(ratios)}, median {statistics.median(ratios):.4f}, each pair shell / baseline)")
    for key in sorted(results):
        if key.startswith("pss_processes."):
            lines.append(f"  {key:<34} {', '.join(results[key])}")
    return lines


def look_lines(shots):
    """Pixels that differ between the default renderer and each other one:
    on the workbench (a still page) all of them; on the splash those
    outside what moves (the tile, the spinner, the clock), found as the
    pixels that change between screenshots of one program."""
    if not shutil.which("compare"):
        return []
    lines = []
    for suffix, env in RENDERER_VARIANTS:
        setting = " ".join(f"{k}={v}" for k, v in env.items())
        still = [os.path.join(shots, f"workbench-shell{s}.png") for s in ("", suffix)]
        splash = [[os.path.join(shots, f"splash-shell{s}-{n}.png") for n in range(SHOTS)] for s in ("", suffix)]
        if all(os.path.exists(path) for path in still + splash[0] + splash[1]):
            moving, changed = splash_difference(*splash)
            lines.append(f"  {setting}: workbench {pixel_difference(*still)}, "
                         f"splash {changed} (outside {moving} moving pixels)")
    return ["", "look under other renderers (pixels that differ, compare -metric AE):"] + lines if lines else []


def pixel_difference(first, second):
    result = subprocess.run(["compare", "-metric", "AE", first, second, "null:"], capture_output=True, text=True)
    return result.stderr.strip()


def splash_difference(first_shots, second_shots):
    folder = os.path.dirname(first_shots[0])
    masks = []
    for shots in (first_shots, second_shots):
        for n, later in enumerate(shots[1:]):
            mask = os.path.join(folder, f"moving-{len(masks)}.png")
            subprocess.run(["convert", shots[0], later, "-compose", "difference", "-composite", "-colorspace", "gray",
                            "-threshold", "0", "-morphology", "Dilate", "Square:3", mask], check=True)
            masks.append(mask)
    moving = os.path.join(folder, "moving.png")
    subprocess.run(["convert"] + masks + ["-evaluate-sequence", "max", moving], check=True)
    masked = []
    for n, shot in enumerate((first_shots[0], second_shots[0])):
        out = os.path.join(folder, f"still-{n}.png")
        subprocess.run(["convert", shot, moving, "-compose", "lighten", "-composite", out], check=True)
        masked.append(out)
    count = subprocess.run(["convert", moving, "-format", "%[fx:mean*w*h]", "info:"], capture_output=True, text=True)
    return count.stdout.strip().split(".")[0], pixel_difference(*masked)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--shell", required=True)
    parser.add_argument("--baseline", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--runtime", default=os.path.join(HERE, "fake-runtime"))
    parser.add_argument("--cover", required=True, help="the helper that covers the screen with a window")
    parser.add_argument("--motion-probe", required=True, help="the helper that samples the splash's motion")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--paint-runs", type=int, default=9,
                        help="runs of the start-up (splash load, first paint) and ready figures; those past --runs measure only those")
    parser.add_argument("--hidden-settle", type=float, default=1,
                        help="seconds a covered or unmapped window is left before its CPU is measured")
    parser.add_argument("--motion-seconds", type=float, default=10, help="how long the motion is sampled")
    parser.add_argument("--motion-interval", type=float, default=4, help="ms between reads of the screen")
    parser.add_argument("--motion-scale", type=int, default=1,
                        help="device pixels per CSS pixel for the motion check (GDK_SCALE); 2 needs a screen of"
                             " at least 2640×1760")
    parser.add_argument("--motion-frames", default="", help="write the motion samples here")
    parser.add_argument("--scene-cores", default="",
                        help="two taskset core lists, A:B, for the 3D view: one program on each, swapped from run to run")
    parser.add_argument("--scene-in-turns", action="store_true",
                        help="the 3D view's two programs one after the other instead of at the same time")
    parser.add_argument("--cpu-seconds", type=float, default=10)
    parser.add_argument("--settle", type=float, default=2, help="seconds a page is left to settle before measuring")
    parser.add_argument("--quiet-below", type=float, default=0.25,
                        help="before each measure, wait until the whole machine uses fewer cores than this (0: never wait)")
    parser.add_argument("--only", default="",
                        help="comma list: splash,hidden,workbench,memory,engine,stubborn,renderers,motion,webgl")
    parser.add_argument("--shots", default="", help="folder for splash screenshots (enables the look check)")
    parser.add_argument("--json", default="", help="write every run's values here")
    parser.add_argument("--keep", action="store_true", help="keep the runs' folders (logs, stderr)")
    args = parser.parse_args()

    began = now()
    machine = machine_lines(args)
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
        for name in os.listdir(args.shots):  # no stale screenshots in the look check
            if name.endswith(".png") and name.startswith(("splash-", "workbench-", "moving", "still-")):
                os.remove(os.path.join(args.shots, name))
    bench = Bench(args)
    results = bench.run(set(filter(None, args.only.split(","))))
    if args.json:
        with open(args.json, "w") as out:
            json.dump(results, out, indent=1)
    machine[-1] = machine[-1].format(end_load=f"{os.getloadavg()[0]:.2f}")
    machine.insert(2, "sandbox:  " + ("WebKit's page sandbox on in both programs (the shell's trial of bubblewrap passed)"
                                      if bench.sandbox else "off in both programs (the shell found it unusable or was told so)"))
    motion_table = ["", "motion of the splash (frames read from the screen):"] + motion.report_lines(
        results["motion"]) if "motion" in results else []
    print("\n".join(machine + [""] + table(results, args) + spread_lines(results) + motion_table
                    + (look_lines(args.shots) if args.shots else [])
                    + ["", f"bench took {now() - began:.0f} s, of which {bench.waited:.0f} s waiting for other work"
                           " on the machine to end"]))


if __name__ == "__main__":
    main()
