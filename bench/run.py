#!/usr/bin/python3
"""The setup's benchmark, printed as ratios in one run (not a test):

- process start to the page's `version` reply shown (the footer reads
  "v0.1.44"), against a bare WebKitGTK program that loads one local page whose
  paragraph reads the same, both read through the accessibility tree;
- the silent install through the program's job against the stand-in
  installer run with "/S" directly;
- the peak resident memory of the setup process (and of its webview processes).
Every figure is the median of ROUNDS rounds, after one warm-up round that is
dropped.
Run it under an X server with a session bus: `cmake --build --preset linux --target bench`.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "setup", "e2e"))
import e2e  # noqa: E402

ROUNDS = 5


def status_kib(pid, field):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def descendants(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        if parent == pid:
            found.append(int(entry))
            found.extend(descendants(int(entry)))
    return found


def start_to_version(program, env, waiter):
    """Seconds from the start of the process to the version line, and peak memory."""
    probe = e2e.Session.__new__(e2e.Session)
    start = time.monotonic()
    probe.process = subprocess.Popen([program], env=env)
    waiter.until(lambda: probe.shown_text("ver") == "v0.1.44", "the version line of " + program)
    elapsed = time.monotonic() - start
    own = status_kib(probe.process.pid, "VmHWM")
    webview = sum(status_kib(child, "VmHWM") for child in descendants(probe.process.pid))
    probe.process.terminate()
    probe.process.wait()
    return elapsed, own, webview


def main():
    parser = argparse.ArgumentParser()
    for option in ("--setup", "--bare", "--silent", "--installer", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    env = dict(os.environ)
    for variable, folder in (("HOME", "home"), ("XDG_DATA_HOME", "home/data"), ("XDG_CONFIG_HOME", "home/config"),
                             ("XDG_CACHE_HOME", "home/cache"), ("TMPDIR", "tmp")):
        env[variable] = os.path.join(args.work, folder)
        os.makedirs(env[variable], exist_ok=True)
    waiter = e2e.Waiter()

    setup_runs, bare_runs = [], []
    for round_number in range(ROUNDS + 1):  # the first round warms the caches and is dropped
        setup = start_to_version(args.setup, env, waiter)
        bare = start_to_version(args.bare, env, waiter)
        if round_number:
            setup_runs.append(setup)
            bare_runs.append(bare)
    setup_start = statistics.median(run[0] for run in setup_runs)
    bare_start = statistics.median(run[0] for run in bare_runs)
    setup_peak = statistics.median(run[1] for run in setup_runs)
    setup_webview_peak = statistics.median(run[2] for run in setup_runs)
    bare_peak = statistics.median(run[1] for run in bare_runs)

    silent = subprocess.run([args.silent, args.installer, str(ROUNDS + 1)], capture_output=True, text=True, env=env)
    if silent.returncode != 0:
        print(silent.stderr, file=sys.stderr)
        return 1
    silent_runs = [tuple(float(v) for v in line.split()) for line in silent.stdout.splitlines()][1:]  # warm-up dropped
    if len(silent_runs) != ROUNDS:
        print("the silent install benchmark gave %d rounds, not %d" % (len(silent_runs), ROUNDS), file=sys.stderr)
        return 1
    through_job = statistics.median(run[0] for run in silent_runs)
    direct = statistics.median(run[1] for run in silent_runs)

    print("Quibrel Setup benchmark (medians of %d rounds, after one warm-up round)" % ROUNDS)
    print("  start to version reply:  setup %.3f s, bare webview %.3f s, ratio %.2f"
          % (setup_start, bare_start, setup_start / bare_start))
    print("  silent install:          through the job %.4f s, installer /S directly %.4f s, ratio %.2f"
          % (through_job, direct, through_job / direct))
    print("  peak resident memory:    setup process %.1f MiB (bare webview program %.1f MiB, ratio %.2f);"
          " the setup's webview processes %.1f MiB more"
          % (setup_peak / 1024, bare_peak / 1024, setup_peak / bare_peak, setup_webview_peak / 1024))
    return 0


if __name__ == "__main__":
    sys.exit(main())
