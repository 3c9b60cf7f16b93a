#!/usr/bin/env python3
"""Runs every fuzz target of the fuzz preset in parallel for a given time.

The targets and their options come from the preset's ctest tests (the
bounded runs of the test command); here each runs by time instead of by
count, in libFuzzer's fork mode so that a finding does not end its run.
Each target keeps its own corpus and findings under build/fuzz/long/<target>;
the seed corpora in the source tree are only read. Prints, per target, the
executions, the findings and each distinct fault that a finding reported.
Exit status 1 when anything was found.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import time

BUILD = os.path.abspath(os.path.join("build", "fuzz"))
LONG = os.path.join(BUILD, "long")
STATUS = re.compile(r"^#(\d+): cov: \d+ ft: \d+ corp: (\d+) ")
MOST_REPLAYS = 100
FAULT = re.compile(r"(property does not hold: .*|SUMMARY: \w+Sanitizer: .*|ERROR: libFuzzer: .*)")


def fuzz_tests():
    """(name, command) of each ctest test of the fuzz build."""
    out = subprocess.run(["ctest", "--test-dir", BUILD, "--show-only=json-v1"],
                         check=True, capture_output=True, text=True).stdout
    return [(t["name"], t["command"]) for t in json.loads(out)["tests"]]


def long_command(name, command, seconds):
    """The bounded command, turned into a timed one with its own folders."""
    work = os.path.join(LONG, name)
    corpus, findings = os.path.join(work, "corpus"), os.path.join(work, "findings")
    os.makedirs(corpus, exist_ok=True)
    os.makedirs(findings, exist_ok=True)
    options = [a for a in command[1:] if a.startswith("-")]
    seeds = [a for a in command[1:] if not a.startswith("-")][-1]
    options = [a for a in options if not a.startswith(("-runs=", "-artifact_prefix="))]
    return [command[0], *options, "-max_total_time=%d" % seconds, "-fork=1",
            "-ignore_crashes=1", "-ignore_timeouts=1", "-ignore_ooms=1",
            "-artifact_prefix=" + findings + os.sep, corpus, seeds]


def fault_of(command, finding):
    """The first fault line the target reports when it runs the one input."""
    options = [a for a in command[1:] if a.startswith("-timeout=")]
    run = subprocess.run([command[0], *options, finding], capture_output=True, text=True,
                         errors="replace")
    for line in (run.stderr + run.stdout).splitlines():
        fault = FAULT.search(line)
        if fault and "deadly signal" not in fault.group(1):
            return re.sub(r"0x[0-9a-f]+", "0x...", fault.group(1).strip())
    return "exit status %d, no fault line" % run.returncode


def summarize(name, command, log_path):
    executions, corpus = 0, 0
    with open(log_path, errors="replace") as log:
        for line in log:
            status = STATUS.match(line)
            if status:
                executions, corpus = int(status.group(1)), int(status.group(2))
    folder = os.path.join(LONG, name, "findings")
    files = sorted(os.path.join(folder, f) for f in os.listdir(folder))
    # Each finding is run once more on its own, to tell which fault it shows.
    faults = {}
    for finding in files[:MOST_REPLAYS]:
        text = fault_of(command, finding)
        faults.setdefault(text, []).append(os.path.basename(finding))
    kinds = {k: sum(os.path.basename(f).startswith(k) for f in files)
             for k in ("crash", "timeout", "oom", "leak")}
    return {"name": name, "executions": executions, "corpus": corpus, "files": files,
            "kinds": kinds, "faults": faults, "folder": folder}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--minutes", type=float, default=10.0,
                        help="how long each target runs (default 10)")
    parser.add_argument("targets", nargs="*", help="only these targets (default: all)")
    args = parser.parse_args()
    seconds = max(1, int(args.minutes * 60))

    tests = [t for t in fuzz_tests() if not args.targets or t[0] in args.targets]
    if not tests:
        sys.exit("no such fuzz target")
    print("Fuzzing %d targets for %g minutes each, in parallel; logs in %s"
          % (len(tests), args.minutes, LONG), flush=True)
    running = []
    for name, command in tests:
        log_path = os.path.join(LONG, name + ".log")
        cmd = long_command(name, command, seconds)
        log = open(log_path, "w")
        running.append((name, log_path, log, subprocess.Popen(
            cmd, stdout=log, stderr=subprocess.STDOUT, cwd=os.path.dirname(command[0]))))
    started = time.time()
    for _, _, log, process in running:
        process.wait()  # non-zero when something was found
        log.close()
    elapsed = time.time() - started

    commands = dict(tests)
    results = [summarize(name, commands[name], log_path) for name, log_path, _, _ in running]
    print()
    print("%-24s %14s %10s %8s %8s %8s %6s %6s" % (
        "target", "executions", "exec/s", "corpus", "crashes", "timeouts", "ooms", "leaks"))
    for r in results:
        k = r["kinds"]
        print("%-24s %14d %10d %8d %8d %8d %6d %6d" % (
            r["name"], r["executions"], r["executions"] / max(1.0, elapsed), r["corpus"],
            k["crash"], k["timeout"], k["oom"], k["leak"]))
    found = False
    for r in results:
        if r["executions"] == 0:
            found = True
            print("\n%s did not run: see %s" % (r["name"], os.path.join(LONG, r["name"] + ".log")))
        if not r["files"]:
            continue
        found = True
        print("\n%s: %d findings in %s" % (r["name"], len(r["files"]), r["folder"]))
        for text, names in sorted(r["faults"].items()):
            print("  %4d x %s (for example %s)" % (len(names), text, names[0]))
    print("\n%s after %.0f s." % ("Findings above" if found else "No findings", elapsed))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
