#!/bin/sh
# Runs one GoogleTest program under Wine: wine-test.sh LOADER PROGRAM [ARGUMENTS...]
# (LOADER may be several words, e.g. a session wrapper before the loader). Its output is
# passed on; it passes when the program exits 0 and printed GoogleTest's own summary of at
# least one passed test. A start that Wine fails silently is tried once more, and the output
# then ends with "wine-test.sh: started twice: ...", which tools/test-all's summary lists, so
# that a program that now and then dies at its start is seen. A Wine loader
# that cannot start a program (a 32-bit one without a 32-bit Wine system, say) may print
# nothing and exit 0: that fails here. When a run through
# the 32-bit loader fails, wine32-probe.sh says whether this machine can run that loader.
out="$(mktemp)"
status="$(mktemp)"
trap 'rm -f "$out" "$status"' EXIT
{ "$@" 2>&1; echo $? >"$status"; } | tee "$out"
code="$(cat "$status")"
# Now and then Wine fails to start a process and exits at once without a word; a program
# that failed printed something (GoogleTest's first line at least), so only then is it
# started once more.
restarted=""
if [ "$code" != 0 ] && [ ! -s "$out" ]; then
  echo "wine-test.sh: the program exited $code at once without any output: starting it once more" >&2
  restarted="$code"
  { "$@" 2>&1; echo $? >"$status"; } | tee "$out"
  code="$(cat "$status")"
fi
note_restart() {
  [ -z "$restarted" ] ||
    echo "wine-test.sh: started twice: the first start exited $restarted at once without any output" >&2
}
trap 'note_restart; rm -f "$out" "$status"' EXIT

why_not_32() {
  for word in "$@"; do
    if [ "$word" = "${RN_WINE32_LOADER:-/usr/lib/wine/wine}" ]; then
      reason="$(sh "$(dirname "$0")/wine32-probe.sh" "${WINEPREFIX:-}")" ||
        echo "wine-test.sh: $reason" >&2
      return
    fi
  done
}

if [ "$code" != 0 ]; then
  why_not_32 "$@"
  exit "$code"
fi
if ! tr -d '\r' <"$out" | grep -Eq '^\[  PASSED  \] [1-9][0-9]* tests?\.$'; then
  echo "wine-test.sh: the program exited 0 without GoogleTest's summary of passed tests: it did not run" >&2
  echo "wine-test.sh: command: $*" >&2
  why_not_32 "$@"
  exit 1
fi
