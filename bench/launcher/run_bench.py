#!/usr/bin/env python3
"""End-to-end install and update benchmark, run by hand: the real launcher.exe against curl (one connection,
then 5 parallel transfers) and aria2c (5 connections, 32M pieces), each peer followed by its MD5 check and a
sync of its output, all served by one nginx on loopback over plain HTTP/1.1 and over HTTPS with HTTP/2, and
against the machine's limit ("limit": one MD5 pass over the bytes beside their durable write on the same file
system). --baseline runs a second build's launcher in the same turns, for a before and after in one run.

The launcher is timed from its process start (its own update) or from the window message that starts the game
road (game road) to the promoted version map on disk; its CPU time and peak memory are read from /proc at that
moment. Every run's files are checked by MD5 afterwards and a run counts only when all match. Each figure is
the median of the runs (3 by default), the parties taking turns in rotating order. Output lies on the disk file
system of --work (never tmpfs). With --rtt the server sits in a network namespace behind a link of that round
trip (root and vde2 needed; skipped with a word otherwise).

    bench/launcher/run_bench.py --build BUILD [--work DIR] [--full] [--runs 3] [--corpus big,many,small,release]
                                [--transport http1,h2] [--roads launcher,game] [--idle SECONDS] [--rtt MS]
"""
import argparse
import hashlib
import json
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bench_nginx import Nginx, make_corpus, write_curl_config  # noqa: E402
from netns_link import SERVER_ADDRESS, DelayedLink  # noqa: E402


def release(count, large):
    """A game release: count files of 1 KiB to 1 MiB (spread evenly over the powers of two) in 100 folders, and
    three large files of `large` bytes."""
    sizes = random.Random(42)
    files = [("release/d%02d/file%04d.bin" % (i % 100, i), int(1024 * 2 ** sizes.uniform(0, 10)))
             for i in range(count)]
    return files + [("release/pak/data%d.pak" % i, large) for i in range(3)]


FULL = {
    "big": [("big/game.pak", 1 << 30)],
    "many": [("many/file%02d.bin" % i, 16 << 20) for i in range(64)],
    "small": [("small/d%02d/file%04d.bin" % (i % 40, i), 16 << 10) for i in range(2000)],
    "release": release(3003, 64 << 20),
}
# The same shapes at a size that runs in a minute on a shared machine.
QUICK = {
    "big": [("big/game.pak", 160 << 20)],
    "many": [("many/file%02d.bin" % i, 4 << 20) for i in range(16)],
    "small": [("small/d%02d/file%04d.bin" % (i % 40, i), 16 << 10) for i in range(400)],
    "release": release(600, 16 << 20),
}
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def log(text):
    print(text, file=sys.stderr, flush=True)


def write_flat_map(path, files, version):
    entries = {rel: {"md5": md5, "size": size} for rel, md5, size in files}
    entries["version"] = {"md5": version, "size": 0}
    with open(path, "w") as f:
        json.dump(entries, f, indent="\t", sort_keys=True)


def md5_of(path):
    digest = hashlib.md5()
    with open(path, "rb") as f:
        while True:
            block = f.read(8 << 20)
            if not block:
                return digest.hexdigest()
            digest.update(block)


def all_match(folder, files):
    for rel, md5, _ in files:
        path = os.path.join(folder, rel)
        if not os.path.isfile(path) or md5_of(path) != md5:
            log(f"  mismatch: {rel}")
            return False
    return True


def proc_figures(pid):
    """CPU seconds (user + system, every thread) and peak resident MiB of a live process."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
    return cpu, proc_status(pid, "VmHWM") / 1024.0


def proc_status(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def timed_shell(script, work):
    """Runs one shell script under GNU time: wall seconds, CPU seconds of it and its children, peak MiB of the
    largest process."""
    report = os.path.join(work, "time.out")
    proc = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", report, "sh", "-ec", script],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if proc.returncode != 0:
        raise RuntimeError("failed: %s\n%s" % (script[:200], proc.stderr.decode()[-2000:]))
    with open(report) as f:
        e, u, s_, m = f.read().split()[-4:]
    return float(e), float(u) + float(s_), int(m) / 1024.0


class Peers:
    """The public tools, each from its command's start to the end of its MD5 check and the sync of its output."""

    def __init__(self, work, nginx):
        self.work, self.nginx = work, nginx

    def _listing(self, files):
        path = os.path.join(self.work, "md5.list")
        with open(path, "w") as f:
            for rel, md5, _ in files:
                f.write(f"{md5}  {rel}\n")
        return path

    def _curl_config(self, transport, base, out, files, ranged):
        version = "http1.1" if transport == "http1" else "http2"
        return write_curl_config(os.path.join(self.work, "curl.config"), version, self.nginx.cert, base, out,
                                 files, ranged)

    def run(self, tool, transport, files, prefix, out):
        base = self.nginx.base(transport) + prefix
        listing = self._listing(files)
        check = f'cd "{out}" && md5sum --quiet -c "{listing}" && find . -type f -exec sync {{}} +'
        if tool == "curl1":
            config = self._curl_config(transport, base, out, files, False)
            script = f'curl -K "{config}"\n{check}'
        elif tool == "curl5":
            ranged = len(files) == 1
            config = self._curl_config(transport, base, out, files, ranged)
            script = f'curl --parallel --parallel-max 5 -K "{config}"\n'
            if ranged:
                parts = " ".join(f'"{out}/part{i}"' for i in range(5))
                script += f'test "$(cat {parts} | md5sum | cut -c1-32)" = "{files[0][1]}"\nsync {parts}'
            else:
                script += check
        else:
            aria = os.path.join(self.work, "aria2.input")
            with open(aria, "w") as f:
                for rel, md5, _ in files:
                    f.write(f"{base}{rel}\n  out={rel}\n  checksum=md5={md5}\n")
            script = (f'aria2c -q -x5 -s5 -k32M -j5 --ca-certificate="{self.nginx.cert}" -d "{out}" -i "{aria}" '
                      f'--allow-overwrite=true --auto-file-renaming=false --check-integrity=true\n'
                      f'cd "{out}" && find . -type f -exec sync {{}} +')
        return timed_shell(script, self.work)


class Launcher:
    """The real launcher.exe in a folder of its own, its settings pointing at the bench's nginx."""

    def __init__(self, build, work, nginx):
        self.exe = os.path.join(build, "app", "launcher.exe")
        self.window_message = os.path.join(build, "tools", "window_message", "window_message")
        self.work, self.nginx = work, nginx
        self.env = dict(os.environ)
        for name, sub in (("LAUNCHER_RUNTIME_DIR", "runtime"), ("LAUNCHER_FONTS_DIR", "fonts"),
                          ("LAUNCHER_REGISTRY_FILE", "registry.txt"), ("LAUNCHER_AUTOSTART_DIR", "autostart"),
                          ("HOME", "home")):
            self.env[name] = os.path.join(work, "env", sub)
        os.makedirs(self.env["HOME"], exist_ok=True)
        self.env.setdefault("QT_QPA_PLATFORM", "offscreen")
        self.proc = None

    def prepare(self, folder, transport, gate="gate/"):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(os.path.join(folder, "save"))
        shutil.copy2(self.exe, os.path.join(folder, "launcher.exe"))
        shutil.copy2(self.nginx.cert, os.path.join(folder, "cacert.pem"))
        base = self.nginx.base(transport)
        with open(os.path.join(folder, "save", "setting.json"), "w") as f:
            json.dump({"GateURLs": [base + gate], "TrackURL": base + "track"}, f)

    def start(self, folder):
        self.proc = subprocess.Popen([os.path.join(folder, "launcher.exe")], cwd="/", env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.proc.pid

    def wait_for(self, path, limit=900):
        deadline = time.time() + limit
        while not os.path.exists(path):
            if self.proc.poll() is not None:
                raise RuntimeError("launcher.exe ended early with %d" % self.proc.returncode)
            if time.time() > deadline:
                raise RuntimeError("no %s after %d s" % (path, limit))
            time.sleep(0.002)
        return time.time()

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None

    def update_road(self, folder, transport, files, keep_running=False):
        """Its own update from process start to the promoted launcher map; (wall, cpu, peak, start-up)."""
        self.prepare(folder, transport)
        offset = self.nginx.log_size()
        started = time.time()
        pid = self.start(folder)
        try:
            done = self.wait_for(os.path.join(folder, "launcher_version_map.txt"))
            cpu, peak = proc_figures(pid)
        finally:
            if not keep_running:
                self.stop()
        gate = self.nginx.first_request_after(offset, "/gate/")
        figures = (done - started, cpu, peak, (gate - started) if gate else float("nan"))
        return figures if all_match(folder, files) else None

    def game_road(self, folder, transport, files):
        """A first install: the game road from the window message that starts it to the promoted game map;
        (wall, cpu, peak) with the CPU time counted from the message on."""
        self.prepare(os.path.join(folder, "launcher"), transport, gate="gate-game/")
        game = os.path.join(folder, "launcher", "Varneth Game")
        # Made by the install-folder dialog before a first install.
        os.makedirs(game)
        pid = self.start(os.path.join(folder, "launcher"))
        try:
            self.wait_for(os.path.join(folder, "launcher", "launcher_version_map.txt"))
            map_path = os.path.join(game, "version_map.txt")
            offset = self.nginx.log_size()
            while True:
                # The window takes the message once the launcher's own road rests; until then it is asked again.
                started = time.time()
                cpu_before, _ = proc_figures(pid)
                subprocess.run([self.window_message, "Launcher", "2026", "1", "0", "--post"], env=self.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                deadline = time.time() + 1.0
                while time.time() < deadline and not self.nginx.first_request_after(offset, "/launcher/version_map"):
                    time.sleep(0.002)
                if self.nginx.first_request_after(offset, "/launcher/version_map"):
                    break
            done = self.wait_for(map_path)
            cpu, peak = proc_figures(pid)
        finally:
            self.stop()
        return (done - started, cpu - cpu_before, peak) if all_match(game, files) else None

    def idle(self, seconds):
        """CPU share of one core and resident MiB of the running launcher over the next seconds."""
        pid = self.proc.pid
        cpu_before, _ = proc_figures(pid)
        time.sleep(seconds)
        cpu_after, _ = proc_figures(pid)
        return 100.0 * (cpu_after - cpu_before) / seconds, proc_status(pid, "VmRSS") / 1024.0


class Engine:
    """The launcher's download engine alone (the engine's own benchmark program), then a sync of its output."""

    def __init__(self, build, work, nginx):
        self.program = os.path.join(build, "bench", "download", "bench_download_fetch")
        self.work, self.nginx = work, nginx

    def run(self, transport, files, prefix, out):
        listing = os.path.join(self.work, "engine.list")
        with open(listing, "w") as f:
            for rel, md5, size in files:
                f.write(f"{rel} {md5} {size}\n")
        script = (f'"{self.program}" "{self.nginx.cert}" "{self.nginx.base(transport)}{prefix}" "{out}" "{listing}"\n'
                  f'cd "{out}" && find . -type f -exec sync {{}} +')
        return timed_shell(script, self.work)


class Limit:
    """The machine's limit for a download of the files: one MD5 pass over their bytes (md5sum checking them where
    nginx reads them, from the page cache) beside their writing to the output, each file then flushed, eight at
    once as the launcher flushes, and their folders after them."""

    def __init__(self, www, work):
        self.www, self.work = www, work

    def run(self, files, prefix, out):
        source = os.path.join(self.www, prefix)
        names = os.path.join(self.work, "limit.names")
        listing = os.path.join(self.work, "limit.md5")
        with open(names, "w") as f:
            f.write("".join(rel + "\0" for rel, _, _ in files))
        with open(listing, "w") as f:
            f.write("".join(f"{md5}  {rel}\n" for rel, md5, _ in files))
        script = (f'cd "{source}"\n'
                  f'md5sum --quiet -c "{listing}" & hashed=$!\n'
                  f'xargs -0 -a "{names}" cp --parents -t "{out}"\n'
                  f'cd "{out}"\n'
                  f'find . -type f -print0 | xargs -0 -P 8 -n 64 sync\n'
                  f'find . -type d -print0 | xargs -0 -P 8 -n 64 sync\n'
                  f'wait $hashed')
        return timed_shell(script, self.work)


def rotate(items, n):
    n %= len(items)
    return items[n:] + items[:n]


def gate_reply(www, nginx, transport, files, launcher_exe):
    """Two directory servers: "gate" for the launcher's own update of the corpus; "gate-game" for the game
    road, whose game files are the corpus and whose launcher is already up to date. Both launcher maps list
    the running launcher.exe as it is, so each road checks its own executable as a real one does."""
    own = [("launcher.exe", md5_of(launcher_exe), os.path.getsize(launcher_exe))]
    base = nginx.base(transport)
    for gate, launcher_root in (("gate", "launcher/"), ("gate-game", "launcher-current/")):
        os.makedirs(os.path.join(www, gate, "get"), exist_ok=True)
        reply = {"DlcAddr": [base + "launcher/"], "Others": json.dumps({"DlcAddr": base + launcher_root})}
        with open(os.path.join(www, gate, "get", "urls"), "w") as f:
            json.dump(reply, f)
    os.makedirs(os.path.join(www, "launcher-current"), exist_ok=True)
    write_flat_map(os.path.join(www, "launcher-current", "launcher_version_map.txt"), own, "1_0_1")
    write_flat_map(os.path.join(www, "launcher", "launcher_version_map.txt"), files + own, "1_0_1")
    write_flat_map(os.path.join(www, "launcher", "version_map.txt"), files, "1_0_1")


def median_row(samples):
    columns = list(zip(*samples))
    return [statistics.median(c) for c in columns]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="a Release build folder holding app/launcher.exe")
    parser.add_argument("--work", default=None, help="a folder on a disk file system (default: under /var/tmp)")
    parser.add_argument("--full", action="store_true", help="the full sizes: 1 GiB, 64 x 16 MiB, 2000 x 16 KiB")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--corpus", default="big,many,small")
    parser.add_argument("--transport", default="http1,h2")
    parser.add_argument("--peers", default="curl1,curl5,aria2c")
    parser.add_argument("--roads", default="launcher,game", help="the launcher's own update, the game road")
    parser.add_argument("--no-engine", action="store_true", help="leave out the engine-alone reference row")
    parser.add_argument("--no-limit", action="store_true", help="leave out the machine's limit")
    parser.add_argument("--baseline", default=None, help="another build whose launcher runs the launcher's own "
                        "update beside this one's (party \"baseline\"), for a before and after in one run")
    parser.add_argument("--idle", type=float, default=0, help="seconds of idle measurement after the runs")
    parser.add_argument("--rtt", type=float, default=0, help="serve from a network namespace this many ms away")
    args = parser.parse_args()
    if args.rtt > 0 and DelayedLink.why_not():
        print(f"round trip of {args.rtt:g} ms skipped: {DelayedLink.why_not()}")
        return 0
    work = args.work or tempfile.mkdtemp(prefix="launcher-bench-", dir="/var/tmp")
    os.makedirs(work, exist_ok=True)
    sizes = FULL if args.full else QUICK
    www = os.path.join(work, "www")
    nginx = None
    launcher = None
    link = None
    try:
        corpora = {}
        for name in args.corpus.split(","):
            # Each corpus is served below launcher/, its files named by their corpus folder.
            corpora[name] = make_corpus(os.path.join(www, "launcher"), sizes[name])
        if args.rtt > 0:
            link = DelayedLink(work, args.rtt)
            nginx = Nginx(work, www, host=SERVER_ADDRESS, wrap=link.wrap())
        else:
            nginx = Nginx(work, www)
        peers = Peers(work, nginx)
        launcher = Launcher(args.build, work, nginx)
        baseline = Launcher(args.baseline, work, nginx) if args.baseline else None
        engine = Engine(args.build, work, nginx)
        limit = Limit(www, work)
        log("load before: " + open("/proc/loadavg").read().strip())
        results = []
        for name, files in corpora.items():
            for transport in args.transport.split(","):
                gate_reply(www, nginx, transport, files, launcher.exe)
                roads = {"launcher": "own-update", "game": "game-road"}
                parties = [roads[r] for r in args.roads.split(",")] + ([] if args.no_engine else ["engine"]) + \
                    args.peers.split(",") + ([] if args.no_limit else ["limit"]) + (["baseline"] if baseline else [])
                samples = {p: [] for p in parties}
                for run in range(args.runs):
                    for party in rotate(parties, run):
                        out = os.path.join(work, "out")
                        shutil.rmtree(out, ignore_errors=True)
                        os.makedirs(out)
                        if party == "own-update":
                            figures = launcher.update_road(out, transport, files)
                        elif party == "baseline":
                            # The maps name the running executable, so each launcher finds itself up to date.
                            gate_reply(www, nginx, transport, files, baseline.exe)
                            figures = baseline.update_road(out, transport, files)
                            gate_reply(www, nginx, transport, files, launcher.exe)
                        elif party == "game-road":
                            figures = launcher.game_road(out, transport, files)
                        elif party == "limit":
                            figures = limit.run(files, "launcher/", out)
                        elif party == "engine":
                            figures = engine.run(transport, files, "launcher/", out)
                        else:
                            figures = peers.run(party, transport, files, "launcher/", out)
                        if figures is None:
                            log(f"  {name} {transport} {party}: files wrong, run not counted")
                            continue
                        samples[party].append(figures)
                        log(f"  {name:5} {transport:5} {party:10} run {run + 1}: wall {figures[0]:7.2f} s  "
                            f"cpu {figures[1]:7.2f} s  peak {figures[2]:7.1f} MiB")
                results.append((name, transport, samples))
        log("load after:  " + open("/proc/loadavg").read().strip())
        print_table(results)
        if args.idle > 0:
            print_idle(launcher, nginx, www, work, corpora, args.idle)
    finally:
        if launcher:
            launcher.stop()
        if nginx:
            nginx.stop()
        if link:
            link.close()
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


def print_idle(launcher, nginx, www, work, corpora, seconds):
    """The launcher at rest after its own update of the smallest corpus, its main window shown, then hidden:
    CPU share of one core (user + system from /proc) and resident memory."""
    name = min(corpora, key=lambda n: sum(size for _, _, size in corpora[n]))
    gate_reply(www, nginx, "http1", corpora[name], launcher.exe)
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    launcher.update_road(out, "http1", corpora[name], keep_running=True)
    try:
        time.sleep(2)
        for window, message in (("shown", "2026"), ("hidden", "2027")):
            subprocess.run([launcher.window_message, "Launcher", message, "0", "0", "--post"], env=launcher.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            share, rss = launcher.idle(seconds)
            print("idle, window %s: %.2f %% of a core over %.0f s, VmRSS %.1f MiB; load %s"
                  % (window, share, seconds, rss, open("/proc/loadavg").read().split()[0]))
    finally:
        launcher.stop()


def print_table(results):
    print("\ncorpus  transport party      wall s   cpu s  peak MiB  start-up s  wall/faster-peer  cpu/faster-peer"
          "  wall/limit")
    for name, transport, samples in results:
        medians = {p: median_row(s) for p, s in samples.items() if s}
        peers = [p for p in medians if p in ("curl1", "curl5", "aria2c")]
        faster = min(peers, key=lambda p: medians[p][0]) if peers else None
        for party, row in medians.items():
            startup = "%10.3f" % row[3] if len(row) > 3 else " " * 10
            ratio = " " * 34
            if faster:
                ratio = "%17.2f %16.2f" % (row[0] / medians[faster][0], row[1] / max(medians[faster][1], 1e-3))
            if "limit" in medians:
                ratio += " %11.2f" % (row[0] / medians["limit"][0])
            mark = " (faster peer)" if party == faster else ""
            print("%-7s %-9s %-10s %7.2f %7.2f %9.1f %s %s%s" % (name, transport, party, row[0], row[1], row[2],
                                                                  startup, ratio, mark))

if __name__ == "__main__":
    sys.exit(main())
