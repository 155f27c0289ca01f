#!/bin/bash
# Builds the native-bench preset, runs every benchmark, then prints every comparison's ratios
# (our median time divided by the peer's, from one round-robin run) with their goals.
# Usage: tools/bench.sh [build dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/native-bench}"
cmake --preset native-bench -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j3
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for bench in "$build"/bin/Bench*; do
  name="$(basename "$bench")"
  echo "== $name"
  "$bench" --benchmark_out="$out/$name.json" --benchmark_out_format=json
done
python3 - "$out"/*.json <<'PY'
import json, sys
print("\nRatios: our median time / the peer's (below 1: we are faster)")
missed = 0
for path in sys.argv[1:]:
    for row in json.load(open(path))["benchmarks"]:
        name = row["run_name"].replace("/iterations:%d/manual_time" % row["iterations"], "")
        for key, ratio in sorted(row.items()):
            if not key.startswith("ratio:"):
                continue
            peer = key[len("ratio:"):]
            goal = row.get("goal:" + peer)
            verdict = ""
            if goal is not None:
                verdict = "  goal at most %.2f: %s" % (goal, "met" if ratio <= goal else "MISSED")
                missed += ratio > goal
            print("%-28s ÷ %-20s %6.2f%s" % (name, peer, ratio, verdict))
print("%d goal(s) missed" % missed)
PY
