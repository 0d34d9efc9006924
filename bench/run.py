#!/usr/bin/python3
"""The setup's benchmark, in one run (not a test):

- process start to the page's `version` reply (the footer reads "v0.1.44"),
  against a bare WebKitGTK program that loads one local page whose paragraph
  reads the same: when the accessibility tree shows it, and when the first
  frame that shows it reaches the screen;
- the silent install through the program's job against the stand-in
  installer run with "/S" directly;
- the peak resident memory of the setup process (and of its webview processes).
Every figure is the median, with its interquartile range, of interleaved
rounds (setup, then bare program; --rounds N), after one warm-up round that is
dropped. In the warm-up round each program's version line is found on the
screen and its settled pixels are kept: a later frame shows the line when that
region of the screen holds the same pixels. With --screen-only the rounds
after the warm-up leave the accessibility tree unread, to show what reading
it costs the page.
Run it under an X server with a session bus: `cmake --build --preset linux --target bench`.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reader  # noqa: E402
import screen  # noqa: E402

ROUNDS = 20
TIMEOUT = 60.0  # seconds for one start; generous for a loaded 2-core machine
VERSION = "v0.1.44"
SETTLED = 1.0  # seconds without a drawing in the region after which the warm-up keeps its pixels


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


class Failure(Exception):
    pass


class Program:
    """One program of the comparison: where its version line stands on the
    screen and what it looks like there, once the warm-up found them."""

    def __init__(self, path):
        self.path = path
        self.region = None
        self.pixels = None


def start(program, env, page, display, warm_up, read):
    """One start of the program: seconds from the start of the process to the
    version line in the accessibility tree (None when not read) and on the
    screen, and the peak memory of the process and of its children."""
    display.watch(program.region, program.pixels)
    began = time.monotonic()
    process = subprocess.Popen([program.path], env=env)
    try:
        deadline = began + TIMEOUT
        in_tree = None
        if read:
            seen, box = page.shown_text(process.pid, "ver", VERSION, deadline)
            in_tree = seen - began
            where = screen.Region(box.x, box.y, box.width, box.height)
            if not warm_up and where != program.region:
                raise Failure("the version line of %s moved to %s" % (program.path, where))
        if warm_up:
            program.region = where
            display.watch(program.region)
            while display.drawn.wait(SETTLED):
                display.drawn.clear()
            program.pixels = display.grab(program.region)
            if len(set(program.pixels[i:i + 4] for i in range(0, len(program.pixels), 4))) < 3:
                raise Failure("the version line of %s was not drawn" % program.path)
            on_screen = None
        else:
            if not display.shown.wait(max(0, deadline - time.monotonic())):
                raise Failure("the version line of %s never reached the screen" % program.path)
            on_screen = display.shown_at - began
        own = status_kib(process.pid, "VmHWM")
        webview = sum(status_kib(child, "VmHWM") for child in descendants(process.pid))
    finally:
        process.terminate()
        process.wait()
    return in_tree, on_screen, own, webview


def spread(values):
    """The median and the interquartile range."""
    q1, median, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return median, q1, q3


def seconds(values):
    return "%.3f s [%.3f–%.3f]" % spread(values)


def milliseconds(values):
    return "%.0f ms [%.0f–%.0f]" % tuple(1000 * v for v in spread(values))


def main():
    parser = argparse.ArgumentParser()
    for option in ("--setup", "--bare", "--silent", "--installer", "--work"):
        parser.add_argument(option, required=True)
    parser.add_argument("--rounds", type=int, default=ROUNDS)
    parser.add_argument("--screen-only", action="store_true",
                        help="leave the accessibility tree unread after the warm-up, to see what reading it costs")
    args = parser.parse_args()
    rounds = args.rounds
    shutil.rmtree(args.work, ignore_errors=True)
    env = dict(os.environ)
    for variable, folder in (("HOME", "home"), ("XDG_DATA_HOME", "home/data"), ("XDG_CONFIG_HOME", "home/config"),
                             ("XDG_CACHE_HOME", "home/cache"), ("TMPDIR", "tmp")):
        env[variable] = os.path.join(args.work, folder)
        os.makedirs(env[variable], exist_ok=True)
    page = reader.Reader()
    display = screen.Screen()
    setup, bare = Program(args.setup), Program(args.bare)

    setup_runs, bare_runs = [], []
    try:
        for round_number in range(rounds + 1):  # the first round finds the version lines and is dropped
            warm_up = round_number == 0
            read = warm_up or not args.screen_only
            setup_run = start(setup, env, page, display, warm_up, read)
            bare_run = start(bare, env, page, display, warm_up, read)
            if not warm_up:
                setup_runs.append(setup_run)
                bare_runs.append(bare_run)
    except (Failure, reader.Timeout) as failure:
        print("benchmark failed: %s" % failure, file=sys.stderr)
        return 1
    finally:
        display.close()

    silent = subprocess.run([args.silent, args.installer, str(rounds + 1)], capture_output=True, text=True, env=env)
    if silent.returncode != 0:
        print(silent.stderr, file=sys.stderr)
        return 1
    silent_runs = [tuple(float(v) for v in line.split()) for line in silent.stdout.splitlines()][1:]  # warm-up dropped
    if len(silent_runs) != rounds:
        print("the silent install benchmark gave %d rounds, not %d" % (len(silent_runs), rounds), file=sys.stderr)
        return 1

    def column(runs, index):
        return [run[index] for run in runs]

    print("Quibrel Setup benchmark (medians [interquartile ranges] of %d interleaved rounds, after one warm-up round)"
          % rounds)
    for label, index in (("in the accessibility tree", 0), ("first frame on the screen", 1)):
        if column(setup_runs, index)[0] is None:
            continue
        ours, theirs = column(setup_runs, index), column(bare_runs, index)
        print("  start to version line, %s: setup %s, bare webview %s; setup later by %s, ratio %.2f"
              % (label, seconds(ours), seconds(theirs), milliseconds([a - b for a, b in zip(ours, theirs)]),
                 statistics.median(ours) / statistics.median(theirs)))
    through_job, direct = column(silent_runs, 0), column(silent_runs, 1)
    print("  silent install: through the job %.4f s, installer /S directly %.4f s, ratio %.2f"
          % (statistics.median(through_job), statistics.median(direct),
             statistics.median(through_job) / statistics.median(direct)))
    setup_peak = statistics.median(column(setup_runs, 2))
    bare_peak = statistics.median(column(bare_runs, 2))
    print("  peak resident memory: setup process %.1f MiB (bare webview program %.1f MiB, ratio %.2f);"
          " the setup's webview processes %.1f MiB more"
          % (setup_peak / 1024, bare_peak / 1024, setup_peak / bare_peak,
             statistics.median(column(setup_runs, 3)) / 1024))
    return 0


if __name__ == "__main__":
    sys.exit(main())
