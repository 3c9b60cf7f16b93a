#!/usr/bin/env python3
"""Times Corvenna's mirror of a model-data tree against Wine's xcopy and
against a floor program that makes only Corvenna's own calls per file.

All jobs run in one 32-bit Wine prefix whose wineserver, started before the
prefix boots, and every job are pinned to one CPU. Every round runs each job
once on an empty tree, once as a first mirror into an empty install folder
and once as a rerun where every installed file is newer than the pack's; the
order of the jobs rotates from round to round. Reported per tree:
  - the median, min and max of the per-round ratios Corvenna/xcopy and
    Corvenna/floor (whole runs, as a user waits for them);
  - the cost per file: the run's time less the same job's empty-tree time
    of the same round, divided by the number of files (median, in us);
  - Corvenna's peak memory (peak resident set and peak private memory of
    its process, read from /proc while it runs);
  - with --deep: wineserver requests per file, counted in the request trace
    of a server started with -d1 (each request is one line of that trace;
    strace -c on the server counts system calls instead, several per
    request and many that are not requests, so it is not used).
Beside them, an update that replaces every installed file (all older than
the pack's), by Corvenna without and with /transacted, paired and in turns
within each round: the median, min and max of the per-round ratio.
Writes a table to the terminal, results.json and a chart (bench.png) of the
cost per file against tree size when matplotlib is there.
"""

import argparse
import datetime
import json
import os
import platform
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

GUID = "{B3C1D2E4-0000-4BEE-8C00-00000000BE0C}"
UNINSTALL = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + GUID
JOBS = ("Corvenna", "xcopy", "floor")
PHASES = ("first", "rerun")
PHASE_TITLES = {"first": "first mirror", "rerun": "rerun"}
JOB_TIMEOUT = 3600
UPDATE_JOBS = ("plain", "transacted")


class Tree:
    """A model-data tree: `files` files of 1 KB to 1 MB (leaning small, about
    60 KB a file) spread over folders of the given shape."""

    def __init__(self, name, files, folders, shape, label):
        self.name, self.files, self.folders, self.shape, self.label = (
            name, files, folders, shape, label)

    def folder_paths(self, root):
        if self.shape == "nested":
            paths = []
            for i in range(self.folders):
                parts = ["model%02d" % (i % 10), "screen%02d" % (i // 10 % 20)]
                if i % 3 == 0:
                    parts.append("parts%03d" % i)
                else:
                    parts[-1] += "_%03d" % i
                paths.append(os.path.join(root, *parts))
            return paths
        if self.shape == "deep":
            paths, current = [], root
            for i in range(self.folders):
                current = os.path.join(current, "d%02d" % (i + 1))
                paths.append(current)
            return paths
        return [os.path.join(root, "flat")]

    def build(self, root, seed=7):
        rng = random.Random(seed)
        os.makedirs(root, exist_ok=True)
        dirs = self.folder_paths(root) if self.files else []
        for d in dirs:
            os.makedirs(d, exist_ok=True)
        block = bytes(rng.getrandbits(8) for _ in range(1 << 20))
        total = 0
        for i in range(self.files):
            size = int(1024 * (1024 ** (rng.random() ** 2.8)))
            with open(os.path.join(dirs[i % len(dirs)], "data%05d.bin" % i), "wb") as f:
                f.write(block[:size])
            total += size
        return total


EMPTY = Tree("empty", 0, 0, "nested", "empty tree")
DEFAULT_TREES = [Tree("nested-5000", 5000, 200, "nested", "5,000 files, 200 folders")]
SCALE_TREES = [
    Tree("nested-500", 500, 20, "nested", "500 files, 20 folders"),
    Tree("nested-5000", 5000, 200, "nested", "5,000 files, 200 folders"),
    Tree("nested-50000", 50000, 2000, "nested", "50,000 files, 2,000 folders"),
    Tree("deep-5000", 5000, 30, "deep", "5,000 files, 30 folders deep"),
    Tree("flat-5000", 5000, 1, "flat", "5,000 files in one folder"),
]


def wait(process):
    """Waits in the kernel: Popen.wait with a timeout polls, in steps of up
    to 50 ms, which would show in the times."""
    watchdog = threading.Timer(JOB_TIMEOUT, process.kill)
    watchdog.start()
    try:
        return process.wait()
    finally:
        watchdog.cancel()


class Prefix:
    """A throw-away 32-bit prefix whose server and jobs share one CPU."""

    def __init__(self, root, cpu):
        self.root = root
        self.cpu = str(cpu)
        self.env = dict(os.environ, WINEPREFIX=os.path.join(root, "pfx"), WINEDEBUG="-all",
                        WINEARCH="win32", LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8")
        self.env.pop("DISPLAY", None)
        self.drive_c = os.path.join(self.env["WINEPREFIX"], "drive_c")
        self.log = open(os.path.join(root, "wine.log"), "ab")
        self.server = None
        self.trace_path = None

    def pinned(self, *args):
        return ["taskset", "-c", self.cpu, *args]

    def start_server(self, trace=False):
        """A persistent server in the foreground, pinned; the prefix folder
        must exist for it. With trace, it writes every request to a file."""
        os.makedirs(self.env["WINEPREFIX"], exist_ok=True)
        args = ["wineserver", "-p", "-f"] + (["-d1"] if trace else [])
        out = self.log
        if trace:
            self.trace_path = os.path.join(self.root, "server-trace.log")
            out = open(self.trace_path, "wb")
        self.server = subprocess.Popen(self.pinned(*args), env=self.env, stdout=out,
                                       stderr=out, stdin=subprocess.DEVNULL)
        time.sleep(0.3)
        if self.server.poll() is not None:
            sys.exit("wineserver did not stay up (exit code %d): is a server of this prefix "
                     "already running?" % self.server.returncode)

    def stop_server(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=self.log, stderr=self.log)
        if self.server:
            try:
                self.server.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        self.server = None

    def boot(self):
        self.start_server()
        subprocess.run(self.pinned("wineboot", "-i"), env=self.env, stdout=self.log,
                       stderr=self.log, check=True)

    def start(self, args, cwd=None):
        return subprocess.Popen(self.pinned("wine", *args), env=self.env,
                                cwd=cwd or self.drive_c, stdout=self.log, stderr=self.log,
                                stdin=subprocess.DEVNULL)

    def run(self, args, cwd=None):
        return wait(self.start(args, cwd))

    def trace_size(self):
        return os.path.getsize(self.trace_path)

    def count_requests(self, since, counts):
        """Adds the requests traced after the given offset to counts, by name.
        A request line reads "0024: name( ... )", its reply "0024: name() = ..."."""
        request = re.compile(rb"^[0-9a-f]{4}: ([a-z_0-9]+)\((?!\) = )")
        total = 0
        with open(self.trace_path, "rb") as f:
            f.seek(since)
            for line in f:
                m = request.match(line)
                if m:
                    name = m.group(1).decode()
                    counts[name] = counts.get(name, 0) + 1
                    total += 1
        return total


class Bench:
    def __init__(self, prefix, args):
        self.prefix = prefix
        self.args = args
        self.host = os.path.join(prefix.drive_c, "host")

    def install_pack(self, tree):
        pack = os.path.join(self.prefix.drive_c, "pack-" + tree.name)
        os.makedirs(pack)
        shutil.copy(self.args.corvenna, os.path.join(pack, "Corvenna.exe"))
        with open(os.path.join(pack, "Tessaly.ini"), "w") as f:
            f.write("[Product]\r\nProductGUID=%s\r\nAddVEK=0\r\n" % GUID)
        return tree.build(os.path.join(pack, "SRC"))

    def fresh_host(self):
        shutil.rmtree(self.host, ignore_errors=True)
        os.makedirs(self.host)
        shutil.copy(self.args.nordane, os.path.join(self.host, "Nordane.exe"))

    def make_newer(self):
        later = time.time() + 86400
        for dirpath, _, names in os.walk(self.host):
            for n in names:
                os.utime(os.path.join(dirpath, n), (later, later))

    def make_older(self):
        earlier = time.time() - 365 * 86400
        for dirpath, _, names in os.walk(self.host):
            for n in names:
                os.utime(os.path.join(dirpath, n), (earlier, earlier))

    def timed_update(self, job, tree):
        """An older install of the whole pack replaced file by file."""
        self.fresh_host()
        self.timed("Corvenna", tree)
        self.make_older()
        args, cwd = self.job_args("Corvenna", tree)
        if job == "transacted":
            args = args + ["/transacted"]
        os.sync()
        start = time.perf_counter()
        code = self.prefix.run(args, cwd)
        elapsed = time.perf_counter() - start
        if code != 0:
            sys.exit("the %s update failed on %s with exit code %d" % (job, tree.label, code))
        return elapsed

    def time_updates(self, tree, rounds):
        times = {job: [] for job in UPDATE_JOBS}
        for r in range(rounds):
            for job in UPDATE_JOBS if r % 2 == 0 else UPDATE_JOBS[::-1]:
                times[job].append(self.timed_update(job, tree))
            print("  update round %d/%d: %s" % (r + 1, rounds, "  ".join(
                "%s %.2f s" % (job, times[job][-1]) for job in UPDATE_JOBS)), flush=True)
        return times

    def job_args(self, job, tree):
        pack = "C:\\pack-%s" % tree.name
        if job == "Corvenna":
            return [pack + "\\Corvenna.exe"], os.path.join(self.prefix.drive_c, "pack-" + tree.name)
        if job == "xcopy":
            return ["xcopy", pack + "\\SRC", "C:\\host", "/E", "/D", "/Y", "/I", "/H", "/R"], None
        return ["C:\\tools\\mirror_floor.exe", pack + "\\SRC", "C:\\host"], None

    def timed(self, job, tree):
        args, cwd = self.job_args(job, tree)
        os.sync()
        start = time.perf_counter()
        code = self.prefix.run(args, cwd)
        elapsed = time.perf_counter() - start
        if code != 0:
            sys.exit("%s failed on %s with exit code %d" % (job, tree.label, code))
        return elapsed

    def warm_up(self):
        """One untimed run of each job: the first runs after a server start
        also start the prefix's services."""
        for job in JOBS:
            self.fresh_host()
            args, cwd = self.job_args(job, EMPTY)
            self.prefix.run(args, cwd)

    def one_round(self, job, tree):
        """Empty tree, first mirror, rerun: seconds for each."""
        self.fresh_host()
        empty = self.timed(job, EMPTY)
        self.fresh_host()
        first = self.timed(job, tree)
        self.make_newer()
        rerun = self.timed(job, tree)
        return {"empty": empty, "first": first, "rerun": rerun}

    def time_tree(self, tree, rounds):
        times = {job: [] for job in JOBS}
        for r in range(rounds):
            order = JOBS[r % len(JOBS):] + JOBS[:r % len(JOBS)]
            for job in order:
                times[job].append(self.one_round(job, tree))
            print("  round %d/%d: %s" % (r + 1, rounds, "  ".join(
                "%s %.2f/%.2f s" % (job, times[job][-1]["first"], times[job][-1]["rerun"])
                for job in JOBS)), flush=True)
        return times

    def peak_memory(self, tree):
        """Peak resident and peak private (anonymous) memory, in KB, of the
        Corvenna process during a first mirror, sampled from /proc."""
        self.fresh_host()
        args, cwd = self.job_args("Corvenna", tree)
        process = self.prefix.start(args, cwd)
        peak = {"hwm_kb": 0, "anon_kb": 0, "process": ""}
        status = "/proc/%d/status" % process.pid

        def sample():
            while process.poll() is None:
                try:
                    with open(status) as f:
                        fields = dict(line.split(":", 1) for line in f if ":" in line)
                    with open("/proc/%d/cmdline" % process.pid, "rb") as f:
                        peak["process"] = f.read().replace(b"\0", b" ").decode(
                            errors="replace") or peak["process"]
                    peak["hwm_kb"] = max(peak["hwm_kb"], int(fields["VmHWM"].split()[0]))
                    peak["anon_kb"] = max(peak["anon_kb"], int(fields["RssAnon"].split()[0]))
                except (OSError, KeyError, ValueError):
                    pass
                time.sleep(0.002)

        sampler = threading.Thread(target=sample)
        sampler.start()
        code = wait(process)
        sampler.join()
        if code != 0:
            sys.exit("Corvenna failed on %s with exit code %d" % (tree.label, code))
        if "Corvenna.exe" not in peak["process"]:
            print("  note: the sampled process was %r" % peak["process"])
        return peak

    def requests(self, job, tree):
        """Server requests of one run, by name."""
        args, cwd = self.job_args(job, tree)
        since = self.prefix.trace_size()
        code = self.prefix.run(args, cwd)
        if code != 0:
            sys.exit("%s failed on %s with exit code %d (traced)" % (job, tree.label, code))
        time.sleep(0.5)  # the server writes the last replies after the job ended
        counts = {}
        total = self.prefix.count_requests(since, counts)
        return total, counts

    def deep_tree(self, tree):
        result = {}
        for job in JOBS:
            self.fresh_host()
            empty, empty_counts = self.requests(job, EMPTY)
            self.fresh_host()
            first, first_counts = self.requests(job, tree)
            self.make_newer()
            rerun, rerun_counts = self.requests(job, tree)
            per_file = {}
            for phase, total, counts in (("first", first, first_counts),
                                         ("rerun", rerun, rerun_counts)):
                names = {n: (c - empty_counts.get(n, 0)) / tree.files for n, c in counts.items()}
                top = sorted(((v, n) for n, v in names.items() if v >= 0.05), reverse=True)
                per_file[phase] = {"requests_per_file": (total - empty) / tree.files,
                                   "by_request": {n: round(v, 2) for v, n in top}}
            result[job] = per_file
        return result


def median_range(values):
    return {"median": statistics.median(values), "min": min(values), "max": max(values)}


def summarise(tree, times):
    out = {"times_s": {}, "us_per_file": {}, "ratios": {}}
    for job in JOBS:
        out["times_s"][job] = {p: median_range([r[p] for r in times[job]])
                               for p in ("empty",) + PHASES}
        out["us_per_file"][job] = {
            p: statistics.median((r[p] - r["empty"]) * 1e6 / tree.files for r in times[job])
            for p in PHASES}
    for other in ("xcopy", "floor"):
        for phase in PHASES:
            whole = [c[phase] / o[phase] for c, o in zip(times["Corvenna"], times[other])]
            per_file = [(c[phase] - c["empty"]) / (o[phase] - o["empty"])
                        for c, o in zip(times["Corvenna"], times[other])]
            out["ratios"]["Corvenna/" + other + " " + phase] = {
                "whole_run": median_range(whole), "per_file": median_range(per_file)}
    return out


def fmt_ratio(r):
    return "%.2fx [%.2f-%.2f]" % (r["median"], r["min"], r["max"])


def print_table(report):
    print()
    print("Machine: %d CPUs (nproc), wineserver and jobs pinned to CPU %s; %s; %d rounds" %
          (report["machine"]["nproc"], report["machine"]["pinned_cpu"],
           report["machine"]["wine"], report["rounds"]))
    print("Rerun: every installed file is newer than the pack's. Ratios: median [min-max] of"
          " the rounds; per file: less the same job's empty-tree run.")
    for tree in report["trees"]:
        s = tree["summary"]
        print()
        print("%s (%.0f MB)" % (tree["label"], tree["bytes"] / 1e6))
        print("  %-24s %-22s %-22s" % ("", "Corvenna/xcopy", "Corvenna/floor"))
        for phase in PHASES:
            rx = s["ratios"]["Corvenna/xcopy " + phase]
            rf = s["ratios"]["Corvenna/floor " + phase]
            print("  %-24s %-22s %-22s" % (PHASE_TITLES[phase] + ", whole run",
                                           fmt_ratio(rx["whole_run"]), fmt_ratio(rf["whole_run"])))
            print("  %-24s %-22s %-22s" % (PHASE_TITLES[phase] + ", per file",
                                           fmt_ratio(rx["per_file"]), fmt_ratio(rf["per_file"])))
        print("  %-10s %10s %10s %10s %14s %14s" %
              ("job", "empty s", "first s", "rerun s", "first us/file", "rerun us/file"))
        for job in JOBS:
            t, u = s["times_s"][job], s["us_per_file"][job]
            print("  %-10s %10.3f %10.2f %10.2f %14.0f %14.0f" %
                  (job, t["empty"]["median"], t["first"]["median"], t["rerun"]["median"],
                   u["first"], u["rerun"]))
        if "updates" in tree:
            u = tree["updates"]
            print("  update replacing every file: %.2f s plain, %.2f s /transacted;"
                  " transacted/plain %s" % (
                      u["times_s"]["plain"]["median"], u["times_s"]["transacted"]["median"],
                      fmt_ratio(u["ratio"])))
        if "memory" in tree:
            m = tree["memory"]
            print("  Corvenna peak memory: %.1f MB resident, %.1f MB private" %
                  (m["hwm_kb"] / 1024, m["anon_kb"] / 1024))
        if "requests" in tree:
            print("  wineserver requests per file (first / rerun):")
            for job in JOBS:
                q = tree["requests"][job]
                print("    %-10s %6.2f / %6.2f   rerun: %s" % (
                    job, q["first"]["requests_per_file"], q["rerun"]["requests_per_file"],
                    ", ".join("%s %.2f" % kv for kv in
                              list(q["rerun"]["by_request"].items())[:6])))


def draw_chart(report, path):
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("No chart: python3-matplotlib is not installed.")
        return False
    fig, axes = plt.subplots(1, 2, figsize=(11, 4.5), sharey=False)
    colours = {"Corvenna": "tab:blue", "xcopy": "tab:orange", "floor": "tab:green"}
    markers = {"nested": "o", "deep": "^", "flat": "s"}
    for ax, phase in zip(axes, PHASES):
        for job in JOBS:
            for shape in ("nested", "deep", "flat"):
                points = sorted((t["files"], t["summary"]["us_per_file"][job][phase])
                                for t in report["trees"] if t["shape"] == shape)
                if not points:
                    continue
                label = job if shape == "nested" else "%s, %s" % (job, {
                    "deep": "30 folders deep", "flat": "one folder"}[shape])
                ax.plot([p[0] for p in points], [p[1] for p in points], marker=markers[shape],
                        linestyle="-" if shape == "nested" else "none", color=colours[job],
                        label=label, fillstyle="full" if shape == "nested" else "none")
        ax.set_xscale("log")
        ax.set_ylim(bottom=0)
        ax.set_xlabel("files in the tree")
        ax.set_ylabel("µs per file")
        ax.set_title({"first": "first mirror into an empty folder",
                      "rerun": "rerun, every installed file newer"}[phase])
        ax.grid(True, which="both", alpha=0.3)
    axes[0].legend(fontsize=8)
    fig.suptitle("Mirror cost per file under Wine, server and job on one CPU (machine: %d CPUs;"
                 " code %s)" % (report["machine"]["nproc"], report["code"].split(" ")[0]),
                 fontsize=10)
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    return True


def main():
    # A stop from outside still ends the server and removes the trees.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))
    parser = argparse.ArgumentParser()
    parser.add_argument("--corvenna", required=True)
    parser.add_argument("--nordane", required=True, help="a stand-in updater that exits 0")
    parser.add_argument("--floor", required=True, help="the floor program, mirror_floor.exe")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--scale", action="store_true",
                        help="500, 5,000 and 50,000 files, a deep tree and a flat one")
    parser.add_argument("--deep", action="store_true", help="also count wineserver requests")
    parser.add_argument("--files", type=int, help="one nested tree of this many files instead")
    parser.add_argument("--folders", type=int, default=200)
    parser.add_argument("--cpu", type=int, default=os.cpu_count() - 1)
    parser.add_argument("--out", default="build/bench", help="folder for results.json, bench.png")
    parser.add_argument("--code", default="", help="a label for the code measured")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()

    trees = SCALE_TREES if args.scale else DEFAULT_TREES
    if args.files:
        trees = [Tree("nested-%d" % args.files, args.files, args.folders, "nested",
                      "{:,} files, {:,} folders".format(args.files, args.folders))]
    machine = {"nproc": os.cpu_count(), "pinned_cpu": args.cpu,
               "wine": subprocess.run(["wine", "--version"], capture_output=True,
                                      text=True).stdout.strip(),
               "cpu_model": next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                                  if line.startswith("model name")), platform.machine())}
    report = {"when": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
              "code": args.code, "machine": machine, "rounds": args.rounds,
              "jobs": {"Corvenna": "Corvenna.exe (with Nordane.exe a stand-in that exits 0)",
                       "xcopy": "xcopy SRC DST /E /D /Y /I /H /R",
                       "floor": "mirror_floor.exe SRC DST (Corvenna's per-file calls only)"},
              "trees": []}
    started = time.time()
    work = tempfile.mkdtemp(prefix="corvenna-bench-")
    prefix = Prefix(work, args.cpu)
    try:
        print("Booting a Wine prefix (server pinned to CPU %d of %d) ..." %
              (args.cpu, os.cpu_count()), flush=True)
        prefix.boot()
        bench = Bench(prefix, args)
        tools = os.path.join(prefix.drive_c, "tools")
        os.makedirs(tools)
        shutil.copy(args.floor, os.path.join(tools, "mirror_floor.exe"))
        prefix.run(["reg", "add", UNINSTALL, "/v", "InstallPath0", "/t", "REG_SZ", "/d",
                    "C:\\host\\", "/f"])
        bench.install_pack(EMPTY)
        sizes = {tree.name: bench.install_pack(tree) for tree in trees}
        bench.warm_up()

        report["memory_empty_tree"] = bench.peak_memory(EMPTY)
        report["memory_empty_tree"].pop("process", None)
        for tree in trees:
            print("%s, %.0f MB:" % (tree.label, sizes[tree.name] / 1e6), flush=True)
            times = bench.time_tree(tree, args.rounds)
            entry = {"name": tree.name, "label": tree.label, "files": tree.files,
                     "folders": tree.folders, "shape": tree.shape, "bytes": sizes[tree.name],
                     "rounds": times, "summary": summarise(tree, times)}
            updates = bench.time_updates(tree, args.rounds)
            entry["updates"] = {
                "rounds": updates,
                "times_s": {job: median_range(updates[job]) for job in UPDATE_JOBS},
                "ratio": median_range([t / p for t, p in zip(updates["transacted"],
                                                              updates["plain"])])}
            entry["memory"] = bench.peak_memory(tree)
            entry["memory"].pop("process", None)
            report["trees"].append(entry)

        if args.deep:
            print("Counting wineserver requests (traced server) ...", flush=True)
            prefix.stop_server()
            prefix.start_server(trace=True)
            bench.warm_up()
            for tree, entry in zip(trees, report["trees"]):
                entry["requests"] = bench.deep_tree(tree)
    finally:
        prefix.stop_server()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)

    report["seconds"] = round(time.time() - started)
    print_table(report)
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "results.json"), "w") as f:
        json.dump(report, f, indent=1)
    chart = os.path.join(args.out, "bench.png")
    drew = draw_chart(report, chart)
    print()
    print("Wrote %s%s (%d s)" % (os.path.join(args.out, "results.json"),
                                 " and " + chart if drew else "", report["seconds"]))


if __name__ == "__main__":
    main()
