#!/usr/bin/env python3
"""Verify of a game folder, run by hand: the real launcher.exe checks a game folder that holds every file of
the release but no version_map.txt (the game road hashes the whole folder, finds nothing to fetch and writes
the map), side by side with four md5sum at once and one md5sum over the same files (one MD5 pass over the
bytes: the limit). Every party runs on the same cores (--cpus), taking turns in rotating order; each figure is
the median of the runs.

The launcher is timed from the window message that starts the game road to the version map it writes; its
CPU time over that span is read from /proc. "warm" runs read the files from the page cache; "cold" runs first
drop the folder's own pages (posix_fadvise after a sync, which leaves the rest of the machine's cache alone;
--drop-caches drops the whole page cache instead, as root).

The folder: three large files and many small ones (1 KiB to 1 MiB, in 100 folders), --size-mib in all.

    bench/verify/verify_bench.py --build BUILD [--work DIR] [--size-mib 1024] [--runs 3] [--cpus 0-3]
                                 [--cache warm,cold] [--drop-caches]
"""
import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BENCH = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, BENCH)
sys.path.insert(0, os.path.join(BENCH, "launcher"))
from bench_nginx import Nginx, make_corpus  # noqa: E402
from run_bench import Launcher, log, proc_figures, write_flat_map  # noqa: E402

LARGE_SHARE = 0.6  # of the folder's bytes, in its three large files


def folder_shape(size_mib):
    """(relative name, size) of the files: three large ones, the rest small ones of log-uniform sizes."""
    total = size_mib << 20
    shape = [("VOSK_Data/data%d.pak" % i, int(total * LARGE_SHARE / 3)) for i in range(3)]
    rng = random.Random(42)
    left = total - sum(size for _, size in shape)
    index = 0
    while left > 0:
        size = min(left, int(2 ** rng.uniform(10, 20)))
        shape.append(("VOSK_Data/StreamingAssets/d%02d/file%05d.bin" % (index % 100, index), size))
        left -= size
        index += 1
    return shape


def parse_cpus(text):
    cpus = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    return cpus


def drop_folder_cache(folder, whole_cache):
    subprocess.run(["sync"], check=True)
    if whole_cache:
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("3\n")
        return
    for parent, _, names in os.walk(folder):
        for name in names:
            fd = os.open(os.path.join(parent, name), os.O_RDONLY)
            try:
                os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
            finally:
                os.close(fd)


def warm_folder_cache(folder):
    for parent, _, names in os.walk(folder):
        for name in names:
            with open(os.path.join(parent, name), "rb") as f:
                while f.read(8 << 20):
                    pass


def timed(command, cwd):
    started = time.time()
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    return time.time() - started


class Md5sums:
    """md5sum over the folder's files: one process over all of them, or four at once, each over a quarter of the
    bytes (the files dealt out largest first, each to the process with the fewest bytes so far)."""

    def __init__(self, work, game, files):
        self.game = game
        self.listing = self._write(os.path.join(work, "md5.list"), files)
        shares = [[] for _ in range(4)]
        loads = [0] * 4
        for file in sorted(files, key=lambda f: -f[2]):
            lightest = loads.index(min(loads))
            shares[lightest].append(file)
            loads[lightest] += file[2]
        self.quarters = [self._write(os.path.join(work, "md5.%d.list" % i), share) for i, share in enumerate(shares)]

    @staticmethod
    def _write(path, files):
        with open(path, "w") as f:
            for rel, md5, _ in files:
                f.write(f"{md5}  {rel}\n")
        return path

    def one(self):
        return timed(["md5sum", "--quiet", "-c", self.listing], self.game)

    def four(self):
        started = time.time()
        procs = [subprocess.Popen(["md5sum", "--quiet", "-c", listing], cwd=self.game, stdout=subprocess.DEVNULL)
                 for listing in self.quarters]
        if any(proc.wait() != 0 for proc in procs):
            raise RuntimeError("md5sum found a file changed")
        return time.time() - started


class VerifyingLauncher(Launcher):
    """The launcher with its game folder stored outside its own folder, the game road started by a message."""

    def verify(self, folder, game, transport):
        """(wall, cpu) from the message that starts the game road to the written game map."""
        for name in ("version_map.txt", "tmp_version_map.txt"):
            if os.path.exists(os.path.join(game, name)):
                os.remove(os.path.join(game, name))
        self.prepare(folder, transport, gate="gate-game/")
        with open(os.path.join(folder, "save", "EnvConfig.json"), "w") as f:
            json.dump({"gamePath": game}, f)
        pid = self.start(folder)
        try:
            self.wait_for(os.path.join(folder, "launcher_version_map.txt"))
            offset = self.nginx.log_size()
            while True:
                # The window takes the message once the launcher's own road rests; until then it is asked again.
                started = time.time()
                cpu_before, _ = proc_figures(pid)
                subprocess.run([self.window_message, "Launcher", "2026", "1", "0", "--post"], env=self.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                deadline = time.time() + 1.0
                while time.time() < deadline and not self.nginx.first_request_after(offset, "/gate-game/"):
                    time.sleep(0.001)
                if self.nginx.first_request_after(offset, "/gate-game/"):
                    break
            done = self.wait_for(os.path.join(game, "version_map.txt"))
            cpu, _ = proc_figures(pid)
        finally:
            self.stop()
        return done - started, cpu - cpu_before


def serve(www, nginx, transport, files, launcher_exe):
    """The gate names the game's release (the folder's files) and a launcher release that is the running one."""
    base = nginx.base(transport)
    own = [("launcher.exe", md5_of_file(launcher_exe), os.path.getsize(launcher_exe))]
    os.makedirs(os.path.join(www, "gate-game", "get"), exist_ok=True)
    with open(os.path.join(www, "gate-game", "get", "urls"), "w") as f:
        json.dump({"DlcAddr": [base + "game/"], "Others": json.dumps({"DlcAddr": base + "launcher/"})}, f)
    os.makedirs(os.path.join(www, "launcher"), exist_ok=True)
    os.makedirs(os.path.join(www, "game"), exist_ok=True)
    write_flat_map(os.path.join(www, "launcher", "launcher_version_map.txt"), own, "1_0_1")
    write_flat_map(os.path.join(www, "game", "version_map.txt"), files, "1_0_1")


def md5_of_file(path):
    return subprocess.run(["md5sum", path], check=True, capture_output=True, text=True).stdout.split()[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="a Release build folder holding app/launcher.exe")
    parser.add_argument("--work", default=None, help="a folder on a disk file system (default: under /var/tmp)")
    parser.add_argument("--size-mib", type=int, default=1024, help="the game folder's size")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cpus", default="0-3", help="the cores every party runs on")
    parser.add_argument("--cache", default="warm,cold")
    parser.add_argument("--drop-caches", action="store_true", help="cold runs drop the whole page cache (root)")
    args = parser.parse_args()
    os.sched_setaffinity(0, parse_cpus(args.cpus))  # nginx, the launcher and md5sum inherit the cores
    work = args.work or tempfile.mkdtemp(prefix="launcher-verify-", dir="/var/tmp")
    os.makedirs(work, exist_ok=True)
    game = os.path.join(work, "game")
    www = os.path.join(work, "www")
    nginx = None
    launcher = None
    try:
        files = make_corpus(game, folder_shape(args.size_mib))
        nginx = Nginx(work, www)
        launcher = VerifyingLauncher(args.build, work, nginx)
        serve(www, nginx, "http1", files, launcher.exe)
        md5sums = Md5sums(work, game, files)
        parties = {"launcher": lambda: launcher.verify(os.path.join(work, "launcher"), game, "http1"),
                   "4 md5sum": lambda: (md5sums.four(), float("nan")),
                   "1 md5sum": lambda: (md5sums.one(), float("nan"))}
        total = sum(size for _, _, size in files)
        log(f"{len(files)} files, {total / (1 << 20):.0f} MiB on cpus {args.cpus}")
        log("load before: " + open("/proc/loadavg").read().strip())
        results = []
        for cache in args.cache.split(","):
            samples = {name: [] for name in parties}
            order = list(parties)
            for run in range(args.runs):
                for name in order[run % len(order):] + order[:run % len(order)]:
                    if cache == "cold":
                        drop_folder_cache(game, args.drop_caches)
                    else:
                        warm_folder_cache(game)
                    wall, cpu = parties[name]()
                    samples[name].append((wall, cpu))
                    log(f"  {cache} {name:9} run {run + 1}: wall {wall:6.2f} s  cpu {cpu:6.2f} s")
            results.append((cache, samples))
        log("load after:  " + open("/proc/loadavg").read().strip())
        print_table(results, total)
    finally:
        if launcher:
            launcher.stop()
        if nginx:
            nginx.stop()
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


def print_table(results, total):
    print("\ncache party      wall s   cpu s   MiB/s  /4 md5sum  /1 md5sum")
    for cache, samples in results:
        medians = {name: (statistics.median(w for w, _ in s), statistics.median(c for _, c in s))
                   for name, s in samples.items()}
        for name, (wall, cpu) in medians.items():
            print("%-5s %-9s %7.2f %7.2f %7.0f %10.2f %10.2f" % (cache, name, wall, cpu, total / (1 << 20) / wall,
                                                             wall / medians["4 md5sum"][0],
                                                             wall / medians["1 md5sum"][0]))


if __name__ == "__main__":
    main()
