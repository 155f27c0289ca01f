#!/bin/bash
# Builds the libFuzzer targets (native-fuzz preset, clang) and runs each for a bounded
# time, seeded with the XML fixture corpus, as many at a time as there are jobs (each target
# is one process on one core). The XML targets (FuzzXml*) also start from a corpus grown by
# longer runs (fuzz/corpus/xml) and mutate with the XML dictionary (fuzz/xml.dict), so that
# a bounded run reaches what a short one from the fixtures alone does not (the corpus is
# what runs of ten minutes reached, cut down to the inputs that keep their coverage with
# libFuzzer's -set_cover_merge=1). Exits non-zero when a target finds a fault.
# Usage: tools/fuzz.sh [build dir]; RN_FUZZ_SECONDS sets the time of each target (60, or
# less on a machine with fewer jobs than targets, so that the fuzzing takes about two minutes
# there too, with at least 20 s a target), RN_JOBS the targets run at a time (nproc).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/native-fuzz}"
jobs="${RN_JOBS:-$(nproc)}"
cmake --preset native-fuzz -S "$root" -B "$build" >/dev/null
targets=()
for src in "$root"/fuzz/Fuzz*.cpp; do
  targets+=("$(basename "$src" .cpp)")
done
rounds=$(( (${#targets[@]} + jobs - 1) / jobs ))
seconds=$(( 120 / rounds ))
[ "$seconds" -le 60 ] || seconds=60
[ "$seconds" -ge 20 ] || seconds=20
seconds="${RN_FUZZ_SECONDS:-$seconds}"
# The define generator, a build tool, is compiled here too: clang's warnings (-Werror) see it.
cmake --build "$build" -j "$jobs" --target "${targets[@]}" RNDefineGen
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One target in its own folder: its corpus, its log, the files of what it found.
run_target() {
  local name="$1" dir="$work/$1"
  mkdir -p "$dir/corpus"
  cp "$root"/foundation/xml/tests/data/xml/*.xml "$dir/corpus/"
  # A target's own seeds, where it has some.
  if [ -d "$root/fuzz/corpus/$name" ]; then cp "$root/fuzz/corpus/$name"/* "$dir/corpus/"; fi
  local options=()
  case "$name" in
    FuzzXml*) cp "$root"/fuzz/corpus/xml/* "$dir/corpus/"; options+=(-dict="$root/fuzz/xml.dict") ;;
  esac
  local status=0
  (cd "$dir" && "$build/bin/$name" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
     -print_final_stats=1 "${options[@]}" "$dir/corpus" >"$dir/log" 2>&1) || status=$?
  echo "$status" >"$dir/status"
}

running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  echo "== $name (${seconds}s)"
  run_target "$name" &
  running=$((running + 1))
done
wait

failed=0
for name in "${targets[@]}"; do
  dir="$work/$name"
  status="$(cat "$dir/status" 2>/dev/null || echo "no status")"
  echo "== $name"
  grep -E '^Done|^stat::(number_of_executed_units|peak_rss_mb)' "$dir/log" || true
  # A fault ends libFuzzer with a non-zero status and leaves a crash-, leak-, oom- or timeout- file.
  if [ "$status" != 0 ] || ls "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* >/dev/null 2>&1; then
    echo "$name found a fault (status $status):" >&2
    tail -40 "$dir/log" >&2
    failed=1
  fi
done
[ $failed -eq 0 ] || exit 1
echo "fuzzing passed"
