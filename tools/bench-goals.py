#!/usr/bin/python3
"""Prints every comparison's ratio of the benchmarks' JSON outputs (our median time divided
by the peer's, the counters "ratio:<peer>") with its goal ("goal:<peer>", the highest ratio
we aim for) and whether it was met. Exits 1 when a goal was missed, 2 on an output it
cannot read. Usage: bench-goals.py OUTPUT.json..."""

import json
import sys


class OutputError(Exception):
    pass


def comparisons(document):
    """(benchmark, peer, ratio, goal or None) for each ratio of one JSON output."""
    rows = document.get("benchmarks") if isinstance(document, dict) else None
    if not isinstance(rows, list):
        raise OutputError("no list of benchmarks")
    for row in rows:
        name = row["run_name"]
        if "iterations" in row:
            name = name.replace("/iterations:%d/manual_time" % row["iterations"], "")
        for key, ratio in sorted(row.items()):
            if key.startswith("ratio:"):
                peer = key[len("ratio:"):]
                yield name, peer, ratio, row.get("goal:" + peer)
            elif key.startswith("goal:") and "ratio:" + key[len("goal:"):] not in row:
                raise OutputError("%s: a goal for %s without its ratio" % (name, key[len("goal:"):]))


def report(documents, out=sys.stdout):
    """Prints the ratios and verdicts; answers the number of goals missed."""
    print("\nRatios: our median time / the peer's (below 1: we are faster)", file=out)
    missed = 0
    for document in documents:
        for name, peer, ratio, goal in comparisons(document):
            verdict = ""
            if goal is not None:
                verdict = "  goal at most %.2f: %s" % (goal, "met" if ratio <= goal else "MISSED")
                missed += ratio > goal
            print("%-28s ÷ %-20s %6.2f%s" % (name, peer, ratio, verdict), file=out)
    print("%d goal(s) missed" % missed, file=out)
    return missed


def main(paths):
    documents = []
    try:
        for path in paths:
            with open(path, encoding="utf-8") as f:
                try:
                    documents.append(json.load(f))
                except ValueError as error:
                    raise OutputError("%s: %s" % (path, error))
        missed = report(documents)
    except (OSError, OutputError, KeyError, TypeError) as error:
        print("bench-goals.py: cannot read the benchmarks' output: %s" % error, file=sys.stderr)
        return 2
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
