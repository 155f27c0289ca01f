#!/bin/sh
# Can this machine run Wine's 32-bit loader? wine32-probe.sh [PREFIX] asks the system's own
# loader (RN_WINE32_LOADER, by default /usr/lib/wine/wine) for its version, never one of our
# programs, so that a broken program cannot pass for a machine that cannot run it; with
# PREFIX, also whether that Wine prefix can start 32-bit programs. Prints one line saying
# why and exits with the outcome:
#   0  the loader runs (and the prefix, if given, has its 32-bit system)
#   3  the 32-bit Wine is not installed
#   4  the kernel refuses i386 programs (IA-32 emulation off or missing)
#   5  the prefix was made without the 32-bit Wine (its syswow64 has no kernel32.dll)
#   6  the loader fails otherwise
loader="${RN_WINE32_LOADER:-/usr/lib/wine/wine}"
prefix="${1:-}"

if [ ! -e "$loader" ]; then
  echo "Wine's 32-bit loader $loader is not installed (tools/setup.sh installs Debian's wine32:i386)"
  exit 3
fi
status=0
out="$("$loader" --version 2>&1 </dev/null)" || status=$?
if [ "$status" != 0 ]; then
  first="$(printf '%s\n' "$out" | head -n 1)"
  # An ELF file the kernel will not execute fails with ENOEXEC: the shell reports "Exec
  # format error" (exit 126), or, where exec falls back to running it as a script, a syntax
  # error.
  if [ "$(head -c 4 "$loader" 2>/dev/null)" = "$(printf '\177ELF')" ] &&
     { [ "$status" = 126 ] || printf '%s' "$out" | grep -Eq 'Exec format error|Syntax error'; }; then
    why="$(printf '%s\n' "$first" | sed 's/^.*\(Exec format error\|Syntax error.*\)$/\1/')"
    echo "this machine's kernel refuses to run i386 programs, so Wine's 32-bit loader cannot start ($loader --version: $why, exit $status)"
    exit 4
  fi
  echo "Wine's 32-bit loader fails: $loader --version exited $status: $first"
  exit 6
fi
if [ -n "$prefix" ] && [ -f "$prefix/system.reg" ] &&
   [ ! -f "$prefix/drive_c/windows/syswow64/kernel32.dll" ]; then
  echo "the Wine prefix $prefix was made without the 32-bit Wine: its syswow64 has no kernel32.dll"
  exit 5
fi
echo "Wine's 32-bit loader runs: $(printf '%s\n' "$out" | head -n 1)"
