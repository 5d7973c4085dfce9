#!/usr/bin/env python3
"""Start-up, idle cost and memory of the real launcher.exe (Release) under Xvfb on the xcb platform, no web view,
run by hand.

Start-up, each run a fresh launcher folder after one warm-up start: process start to the gate request (nginx's access log) and to the
MapNotify of the main window (a small XCB watcher built from map_watch.c), on an X server without a window
manager so the map is the launcher's own. Idle, on an X server with openbox and trayer as the tray: CPU share of
one core (user + system from /proc) over SECONDS after its own update of a few small files has reached rest,
with the main window shown and then hidden to the tray, and VmRSS at the end of each. With --hwm: VmHWM over its
own update of a 1 GiB file with the window shown. Figures are medians with min and max; the load is printed.

    bench/launcher/startup_idle.py --build BUILD [--runs 5] [--idle 60] [--idle-runs 1] [--hwm RUNS] [--work DIR]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# The shared parts of the end-to-end bench, read without leaving compiled files in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_bench import Launcher, Nginx, gate_reply, log, make_corpus, proc_figures  # noqa: E402

SMALL = [("rest/file%02d.bin" % i, 16 << 10) for i in range(8)]
BIG = [("big/game.pak", 1 << 30)]
HERE = os.path.dirname(os.path.abspath(__file__))


def load():
    return open("/proc/loadavg").read().split()[0]


class XServer:
    """A private Xvfb, with openbox and trayer when a desktop with a tray is wanted."""

    def __init__(self, desktop):
        self.procs = []
        for number in range(90, 140):
            if not os.path.exists("/tmp/.X11-unix/X%d" % number) and not os.path.exists("/tmp/.X%d-lock" % number):
                break
        self.display = ":%d" % number
        self.procs.append(subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        env = self.env()
        for _ in range(500):
            if subprocess.run(["xdpyinfo"], env=env, capture_output=True).returncode == 0:
                break
            time.sleep(0.01)
        if desktop:
            for command in (["openbox"], ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                          "--height", "24", "--SetDockType", "true"]):
                self.procs.append(subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL))
            time.sleep(1)

    def env(self):
        env = {k: v for k, v in os.environ.items() if k != "DBUS_SESSION_BUS_ADDRESS"}
        env["DISPLAY"] = self.display
        return env

    def stop(self):
        for proc in reversed(self.procs):
            proc.terminate()
            proc.wait(timeout=10)


def on_display(launcher, xserver):
    launcher.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    launcher.env["DISPLAY"] = xserver.display
    launcher.env["QT_QPA_PLATFORM"] = "xcb"


def startup_run(launcher, nginx, watcher, folder):
    """(gate request, main window mapped) in seconds from process start, and the CPU seconds the process had
    used when the window mapped (less bent by a loaded machine than the wall times)."""
    launcher.prepare(folder, "http1")
    watch = subprocess.Popen([watcher, "launcher.exe", "30"], env=launcher.env, stdout=subprocess.PIPE, text=True)
    try:
        if watch.stdout.readline().strip() != "ready":
            raise RuntimeError("map watcher did not start")
        offset = nginx.log_size()
        started = time.time()
        pid = launcher.start(folder)
        mapped = float(watch.stdout.readline() or "nan")
        cpu, _ = proc_figures(pid)
        launcher.wait_for(os.path.join(folder, "launcher_version_map.txt"), limit=60)
    finally:
        watch.kill()
        watch.wait()
        launcher.stop()
    gate = nginx.first_request_after(offset, "/gate/")
    return (gate - started) if gate else float("nan"), mapped - started, cpu


def idle_run(launcher, folder, files, seconds):
    """Rows of (window, CPU % of a core, VmRSS MiB) with the window shown, then hidden to the tray."""
    figures = launcher.update_road(folder, "http1", files, keep_running=True)
    if figures is None:
        raise RuntimeError("the idle run's files are wrong")
    rows = []
    try:
        # The road's last steps after the promoted map, then rest.
        time.sleep(3)
        for window, message in (("shown", "2026"), ("hidden", "2027")):
            subprocess.run([launcher.window_message, "Launcher", message, "0", "0", "--post"], env=launcher.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1)
            share, rss = launcher.idle(seconds)
            rows.append((window, share, rss))
    finally:
        launcher.stop()
    return rows


def spread(values):
    return "median %.3f  min %.3f  max %.3f" % (statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="a Release build folder holding app/launcher.exe")
    parser.add_argument("--work", default=None, help="a folder on a disk file system (default: under /var/tmp)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=60, help="seconds of each idle measurement; 0 leaves it out")
    parser.add_argument("--idle-runs", type=int, default=1)
    parser.add_argument("--hwm", type=int, default=0, help="runs of VmHWM over the own update of a 1 GiB file")
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="launcher-startup-", dir="/var/tmp")
    os.makedirs(work, exist_ok=True)
    www = os.path.join(work, "www")
    watcher = os.path.join(work, "map_watch")
    subprocess.run(["cc", "-O2", "-o", watcher, os.path.join(HERE, "map_watch.c"), "-lxcb"], check=True)
    nginx = xserver = None
    try:
        files = make_corpus(os.path.join(www, "launcher"), SMALL)
        nginx = Nginx(work, www)
        launcher = Launcher(args.build, work, nginx)
        gate_reply(www, nginx, "http1", files, launcher.exe)
        out = os.path.join(work, "out")
        print("launcher: %s" % launcher.exe)
        xserver = XServer(desktop=False)
        on_display(launcher, xserver)
        # The first start in a fresh environment also installs the fonts: a warm-up, not counted.
        startup_run(launcher, nginx, watcher, out)
        gates, maps, cpus, loads = [], [], [], [load()]
        for run in range(args.runs):
            gate, mapped, cpu = startup_run(launcher, nginx, watcher, out)
            log("  start-up run %d: gate request %.3f s, main window mapped %.3f s, CPU by then %.3f s"
                % (run + 1, gate, mapped, cpu))
            gates.append(gate)
            maps.append(mapped)
            cpus.append(cpu)
        loads.append(load())
        print("start-up, xcb under Xvfb, %d runs, load %s:" % (args.runs, " -> ".join(loads)))
        print("  process start to gate request:      " + spread(gates) + " s")
        print("  process start to main window mapped: " + spread(maps) + " s")
        print("  CPU time used when the window mapped: " + spread(cpus) + " s")
        xserver.stop()
        xserver = None
        if args.idle > 0 or args.hwm:
            xserver = XServer(desktop=True)
            on_display(launcher, xserver)
        if args.idle > 0:
            shares, rsses, loads = {}, {}, [load()]
            for run in range(args.idle_runs):
                for window, share, rss in idle_run(launcher, out, files, args.idle):
                    log("  idle run %d, window %-6s: %.3f %% of a core, VmRSS %.1f MiB" % (run + 1, window, share, rss))
                    shares.setdefault(window, []).append(share)
                    rsses.setdefault(window, []).append(rss)
            loads.append(load())
            print("idle over %.0f s, %d runs, load %s:" % (args.idle, args.idle_runs, " -> ".join(loads)))
            for window in shares:
                print("  window %-6s: CPU %% of a core %s;  VmRSS MiB %s"
                      % (window, spread(shares[window]), spread(rsses[window])))
        if args.hwm:
            files = make_corpus(os.path.join(www, "launcher"), BIG)
            gate_reply(www, nginx, "http1", files, launcher.exe)
            peaks, loads = [], [load()]
            for run in range(args.hwm):
                figures = launcher.update_road(out, "http1", files)
                if figures is None:
                    log("  1 GiB run %d: files wrong, not counted" % (run + 1))
                    continue
                log("  1 GiB run %d: wall %.2f s, VmHWM %.1f MiB" % (run + 1, figures[0], figures[2]))
                peaks.append(figures[2])
            loads.append(load())
            if peaks:
                print("own update of 1 GiB, window shown, %d runs, load %s: VmHWM MiB %s"
                      % (len(peaks), " -> ".join(loads), spread(peaks)))
    finally:
        if xserver:
            xserver.stop()
        if nginx:
            nginx.stop()
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
