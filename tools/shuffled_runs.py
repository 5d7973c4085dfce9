#!/usr/bin/env python3
"""Runs each GoogleTest program of a build once whole, its cases in shuffled order, so that a case which
only passes in a fresh process (state left by another case of the same program) fails here. CTest runs every
case in a process of its own and cannot show that.

    shuffled_runs.py PRESET [--seed N] [--jobs N] [--skip PROGRAM ...]

It runs from the source folder, with the programs and the environment of the CMake test preset PRESET.

The seed is printed; the same seed gives the same order again. Exits non-zero when a program fails."""

import argparse
import json
import os
import random
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

# Long enough for the slowest program's cases one after the other; only a hang reaches it.
TIMEOUT_SECONDS = 1800


def preset_environment(preset):
    """The environment the test preset gives its cases."""
    with open("CMakePresets.json", encoding="utf-8") as presets:
        tests = json.load(presets)["testPresets"]
    environment = next(p for p in tests if p["name"] == preset).get("environment", {})
    return {name: value.replace("${sourceDir}", os.getcwd()) for name, value in environment.items()}


def programs_of(preset):
    """Each program with the environment and folder CTest gives its cases, and the ASan options any of its
    cases adds (a whole run needs what its strictest case needs)."""
    listing = subprocess.run(["ctest", "--preset", preset, "--show-only=json-v1"], check=True,
                             capture_output=True, text=True).stdout
    programs = {}
    for test in json.loads(listing)["tests"]:
        command = test.get("command") or []
        if len(command) < 2 or not command[1].startswith("--gtest_filter="):
            continue
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        entry = programs.setdefault(command[0], {"env": [], "asan": [], "dir": None})
        entry["env"] = properties.get("ENVIRONMENT", entry["env"])
        entry["dir"] = properties.get("WORKING_DIRECTORY", entry["dir"])
        for change in properties.get("ENVIRONMENT_MODIFICATION", []):
            name, _, value = change.partition("=string_append::")
            if name == "ASAN_OPTIONS" and value not in entry["asan"]:
                entry["asan"].append(value)
    return programs


def run(program, entry, seed, base):
    env = dict(base)
    for assignment in entry["env"]:
        name, _, value = assignment.partition("=")
        env[name] = value
    if entry["asan"]:
        env["ASAN_OPTIONS"] = ":".join([env.get("ASAN_OPTIONS", "")] + entry["asan"]).strip(":")
    started = time.monotonic()
    try:
        done = subprocess.run([program, "--gtest_shuffle", f"--gtest_random_seed={seed}"], cwd=entry["dir"],
                              env=env, capture_output=True, text=True, errors="replace",
                              timeout=TIMEOUT_SECONDS)
        code, output = done.returncode, done.stdout + done.stderr
    except subprocess.TimeoutExpired as expired:
        code, output = "hang", (expired.stdout or b"").decode(errors="replace")
    return program, code, output, time.monotonic() - started


def failed_cases(output):
    """The names of the summary's failed cases (the lines without a time)."""
    return [line.split("]", 1)[1].split(",")[0].strip() for line in output.splitlines()
            if line.startswith("[  FAILED  ]") and not line.rstrip().endswith(" ms)") and "listed below" not in line]


def case_output(output, case):
    """What the program printed while the case ran, from its start to its verdict."""
    lines = output.splitlines()
    start = next((i for i, line in enumerate(lines) if line == f"[ RUN      ] {case}"), None)
    if start is None:
        return lines[-40:]
    end = next((i for i in range(start, len(lines)) if lines[i].startswith(f"[  FAILED  ] {case}")), len(lines) - 1)
    block = lines[start:end + 1]
    return block if len(block) <= 80 else block[:40] + ["..."] + block[-40:]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("preset")
    parser.add_argument("--seed", type=int, default=random.randint(1, 99999))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--skip", nargs="*", default=[], help="program names left out")
    args = parser.parse_args()
    base = dict(os.environ, **preset_environment(args.preset))
    programs = {p: e for p, e in programs_of(args.preset).items() if os.path.basename(p) not in args.skip}
    print(f"shuffled runs: {len(programs)} programs, seed {args.seed}", flush=True)
    failures = 0
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for program, code, output, seconds in pool.map(lambda p: run(p, programs[p], args.seed, base), programs):
            name = os.path.basename(program)
            if code == 0:
                print(f"  {name}: passed ({seconds:.0f} s)", flush=True)
                continue
            failures += 1
            cases = failed_cases(output)
            print(f"  {name}: FAILED ({code}, {seconds:.0f} s): {' '.join(cases) or 'see the output'}")
            for case in cases or [None]:
                print("\n".join(case_output(output, case) if case else output.splitlines()[-60:]), flush=True)
    if failures:
        print(f"shuffled runs: {failures} programs failed; again with --seed {args.seed}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
