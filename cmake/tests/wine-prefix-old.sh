#!/bin/sh
# A Wine prefix made before Wine's 32-bit loader was installed, whose syswow64 is empty:
# the 32-bit test program does not start in it, and the test runner says so; the prefix
# script remakes it, and then the program runs and passes; a start beside the server that an
# interrupted run left running succeeds.
# Usage: wine-prefix-old.sh PREFIX LOADER PROGRAM
set -eu
prefix="$1" loader="$2" program="$3"
here="$(cd "$(dirname "$0")/.." && pwd)"
export WINEPREFIX="$prefix" WINEDEBUG=-all
fail() { echo "wine-prefix-old.sh: $*" >&2; sh "$here/wine-prefix.sh" stop "$prefix"; exit 1; }

# Such a prefix: a whole one, but without the 32-bit system.
rm -rf "$prefix"
sh "$here/wine-prefix.sh" make "$prefix" >/dev/null
find "$prefix/drive_c/windows/syswow64" -mindepth 1 -delete
status=0
wine cmd /c exit 0 >/dev/null 2>&1 </dev/null || status=$?
[ "$status" = 53 ] || fail "wine in the old prefix exited $status, not 53 as in a prefix made before the 32-bit Wine"
status=0
sh "$here/wine-test.sh" "$loader" "$program" >"$prefix.out" 2>&1 </dev/null || status=$?
[ "$status" != 0 ] || fail "the runner passed a program that could not start: $(cat "$prefix.out")"
echo "in the old prefix: wine exited 53, the runner failed the test program (exit $status)"

sh "$here/wine-prefix.sh" start "$prefix"
[ -f "$prefix/drive_c/windows/syswow64/kernel32.dll" ] || fail "the prefix was not remade"
wine cmd /c exit 0 </dev/null || fail "wine fails in the remade prefix"
sh "$here/wine-test.sh" "$loader" "$program" </dev/null >"$prefix.out" 2>&1 || fail "the program fails in the remade prefix: $(cat "$prefix.out")"
echo "remade: wine and the test program run"
# A run that was interrupted leaves the server running: the next run's start takes over.
sh "$here/wine-prefix.sh" start "$prefix" || fail "the start beside a server left running failed"
wine cmd /c exit 0 </dev/null || fail "wine fails after the start beside a server left running"
echo "started again beside the server left running"
sh "$here/wine-prefix.sh" stop "$prefix"
rm -rf "$prefix" "$prefix.out"
