#!/bin/bash
# Builds the libFuzzer targets (native-fuzz preset, clang) and runs each for a bounded
# time, seeded with the XML fixture corpus. Exits non-zero when a target finds a fault.
# Usage: tools/fuzz.sh [build dir]; RN_FUZZ_SECONDS sets the time of each target (60).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/native-fuzz}"
seconds="${RN_FUZZ_SECONDS:-60}"
cmake --preset native-fuzz -S "$root" -B "$build" >/dev/null
targets=()
for src in "$root"/fuzz/Fuzz*.cpp; do
  targets+=("$(basename "$src" .cpp)")
done
# The define generator, a build tool, is compiled here too: clang's warnings (-Werror) see it.
cmake --build "$build" -j3 --target "${targets[@]}" RNDefineGen
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for name in "${targets[@]}"; do
  echo "== $name (${seconds}s)"
  mkdir -p "$work/$name"
  cp "$root"/foundation/xml/tests/data/xml/*.xml "$work/$name/"
  # A target's own seeds, where it has some.
  if [ -d "$root/fuzz/corpus/$name" ]; then cp "$root/fuzz/corpus/$name"/* "$work/$name/"; fi
  log="$work/$name.log"
  status=0
  (cd "$work" && "$build/bin/$name" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
     -print_final_stats=1 "$work/$name" >"$log" 2>&1) || status=$?
  grep -E '^Done|^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
  # A fault ends libFuzzer with a non-zero status and leaves a crash-, leak-, oom- or timeout- file.
  if [ $status -ne 0 ] || ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* >/dev/null 2>&1; then
    echo "$name found a fault (status $status):" >&2
    tail -40 "$log" >&2
    exit 1
  fi
done
echo "fuzzing passed"
