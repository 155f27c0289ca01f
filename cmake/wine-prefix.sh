#!/bin/sh
# The Wine prefix of a build folder or of a test: "make PREFIX" makes it when missing, and
# remakes one made before Wine's 32-bit loader was installed (its syswow64 has no
# kernel32.dll, so every Wine command that goes through the 32-bit loader fails in it with
# status c0000135), and prints "made" when it made one; "start PREFIX" makes it so and keeps
# its server running for the test run; "stop PREFIX" stops that server. The prefix is made
# and its services started through the 64-bit loader by its full path, which works whatever
# the prefix. Wine's background processes must not hold the caller's output pipes, so
# their output goes to a log file beside the prefix.
set -e
export WINEPREFIX="$2" WINEDEBUG=-all
log="$WINEPREFIX.log"
wine64=/usr/lib/wine/wine64

make_prefix() {
  if [ -f "$WINEPREFIX/system.reg" ] && [ -x /usr/lib/wine/wine ] &&
     [ ! -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
    echo "remaking $WINEPREFIX: made without the 32-bit Wine" >>"$log"
    wineserver -k >>"$log" 2>&1 </dev/null || true
    rm -rf "$WINEPREFIX"
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    "$wine64" wineboot -i >>"$log" 2>&1 </dev/null
    wineserver -w
    echo made
  fi
}

case "$1" in
make)
  make_prefix
  ;;
start)
  make_prefix >/dev/null
  wineserver -p >>"$log" 2>&1 </dev/null
  # Start the prefix's services now, so that no test's Wine process starts them
  # with the test's own output pipes.
  "$wine64" wineboot >>"$log" 2>&1 </dev/null
  ;;
stop)
  wineserver -k >>"$log" 2>&1 </dev/null || true
  ;;
*)
  echo "usage: $0 make|start|stop PREFIX" >&2
  exit 2
  ;;
esac
