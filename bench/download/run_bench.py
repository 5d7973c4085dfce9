#!/usr/bin/env python3
"""Download benchmark, run by hand: the launcher's engine against curl (HTTP/2, 5 parallel transfers, ranged for
the big file) and aria2c (5 connections, 32M pieces), all against one nginx (HTTPS, HTTP/2) on loopback, MD5
checking counted for every tool. Prints wall time, CPU time and peak memory of each run and the ratios.

    bench/download/run_bench.py --engine build/download-rel/bench/download/bench_download_fetch [--work DIR]
                                [--corpus big,many,small] [--tools engine,curl,aria2c]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bench_nginx import Nginx, make_corpus, write_curl_config  # noqa: E402

CORPORA = {
    "big": [("big/game.pak", 1 << 30)],
    "many": [("many/file%02d.bin" % i, 16 << 20) for i in range(64)],
    "small": [("small/d%02d/file%04d.bin" % (i % 40, i), 16 << 10) for i in range(2000)],
}


def measure(commands, work):
    """Runs commands one after the other under GNU time; wall seconds, CPU seconds and the largest peak RSS (MiB)."""
    wall, cpu, peak = 0.0, 0.0, 0.0
    report = os.path.join(work, "time.out")
    for cmd in commands:
        proc = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", report] + cmd,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if proc.returncode != 0:
            raise RuntimeError("failed: %s\n%s" % (" ".join(cmd[:3]), proc.stderr.decode()[-2000:]))
        with open(report) as f:
            e, u, s_, m = f.read().split()[-4:]
        wall += float(e)
        cpu += float(u) + float(s_)
        peak = max(peak, int(m) / 1024.0)
    return wall, cpu, peak


def md5_check_command(out, files):
    listing = os.path.join(out, "..", "md5.list")
    with open(listing, "w") as f:
        for rel, md5, _ in files:
            f.write(f"{md5}  {rel}\n")
    return ["sh", "-c", f'cd "{out}" && md5sum --quiet -c "{os.path.abspath(listing)}"']


def engine_commands(engine, base, ca, out, files, work):
    listing = os.path.join(work, "engine.list")
    with open(listing, "w") as f:
        for rel, md5, size in files:
            f.write(f"{rel} {md5} {size}\n")
    return [[engine, ca, base, out, listing]]


def curl_commands(base, ca, out, files, work):
    # All transfers run 5 at a time over HTTP/2.
    config = write_curl_config(os.path.join(work, "curl.config"), "http2", ca, base, out, files, len(files) == 1)
    fetch = ["curl", "--parallel", "--parallel-max", "5", "-K", config]
    if len(files) == 1:
        rel, md5, _ = files[0]
        parts = " ".join(f'"{out}/part{i}"' for i in range(5))
        check = ["sh", "-c", f'test "$(cat {parts} | md5sum | cut -c1-32)" = "{md5}"']
        return [fetch, check]
    return [fetch, md5_check_command(out, files)]


def aria2_commands(base, ca, out, files, work):
    listing = os.path.join(work, "aria2.input")
    with open(listing, "w") as f:
        for rel, md5, _ in files:
            f.write(f"{base}{rel}\n  out={rel}\n  checksum=md5={md5}\n")
    return [["aria2c", "-q", "-x5", "-s5", "-k32M", "-j5", "--ca-certificate=" + ca, "-d", out, "-i", listing,
             "--allow-overwrite=true", "--auto-file-renaming=false", "--check-integrity=true"]]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    parser.add_argument("--work", default=None)
    parser.add_argument("--wrap", default="", help="command words put before the engine (a profiler)")
    parser.add_argument("--corpus", default="big,many,small")
    parser.add_argument("--tools", default="engine,curl,aria2c")
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="download-bench-")
    root = os.path.join(work, "www")
    nginx = None
    try:
        corpora = {name: make_corpus(root, CORPORA[name]) for name in args.corpus.split(",")}
        nginx = Nginx(work, root, log_requests=False)
        base, ca = nginx.base("h2"), nginx.cert
        rows = []
        for name, files in corpora.items():
            for tool in args.tools.split(","):
                out = os.path.join(work, "out")
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                if tool == "engine":
                    commands = engine_commands(os.path.abspath(args.engine), base, ca, out, files, work)
                    commands[0] = args.wrap.split() + commands[0]
                elif tool == "curl":
                    commands = curl_commands(base, ca, out, files, work)
                else:
                    commands = aria2_commands(base, ca, out, files, work)
                rows.append((name, tool) + measure(commands, work))
                print("%-6s %-7s wall %7.2f s  cpu %7.2f s  peak %7.1f MiB" % rows[-1], flush=True)
        print("\ncorpus tool    wall s   cpu s  peak MiB  wall/engine  cpu/engine")
        for name, tool, wall, cpu, peak in rows:
            base_row = next((r for r in rows if r[0] == name and r[1] == "engine"), None)
            ratio = "%11.2f %11.2f" % (wall / base_row[2], cpu / base_row[3]) if base_row else ""
            print("%-6s %-7s %7.2f %7.2f %9.1f %s" % (name, tool, wall, cpu, peak, ratio))
    finally:
        if nginx:
            nginx.stop()
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
