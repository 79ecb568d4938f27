#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times several shell commands in interleaved rounds and reports the median of each.

hyperfine runs all the runs of one command before the next, so a change in machine load between
them (other work, a warming processor, the page cache) lands on one command only and skews their
ratio. Here every round runs each command once, the starting command rotating from round to round
(A B C, B C A, C A B, ...), so each command sees the same conditions on average and in every
position; ratios are taken from the medians, which one disturbed round does not move.

usage: interleaved.py [--rounds N] [--warmup N] [--prepare CMD] [--json OUT] NAME=CMD...
Prints one line per command: median, minimum and maximum wall time in seconds.
"""
import argparse
import json
import statistics
import subprocess
import sys
import time


def run(command):
    started = time.perf_counter()
    subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--warmup", type=int, default=1, help="untimed rounds first")
    parser.add_argument("--prepare", default=None, help="run untimed before every timed command")
    parser.add_argument("--json", default=None, help="write every time and the medians here")
    parser.add_argument("commands", nargs="+", metavar="NAME=CMD")
    args = parser.parse_args()
    named = []
    for item in args.commands:
        name, separator, command = item.partition("=")
        if not separator or not name:
            parser.error(f"expected NAME=CMD, got {item!r}")
        named.append((name, command))

    times = {name: [] for name, _ in named}
    for round_index in range(args.warmup + args.rounds):
        shift = round_index % len(named)
        for name, command in named[shift:] + named[:shift]:
            if args.prepare:
                subprocess.run(args.prepare, shell=True, check=True)
            elapsed = run(command)
            if round_index >= args.warmup:
                times[name].append(elapsed)

    medians = {name: statistics.median(values) for name, values in times.items()}
    width = max(len(name) for name in times)
    for name, values in times.items():
        print(f"{name:{width}s}  median {medians[name]:8.3f} s  min {min(values):8.3f}  max {max(values):8.3f}"
              f"  ({len(values)} interleaved runs)")
    if args.json:
        with open(args.json, "w") as out:
            json.dump({"rounds": args.rounds, "times": times, "medians": medians}, out, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
