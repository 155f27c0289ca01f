#!/bin/sh
# Creates the Wine prefix of a build folder once and keeps its server running for
# the test run ("start"), or stops that server ("stop"). Wine's background processes
# must not hold CTest's output pipes, so their output goes to a log file.
set -e
export WINEPREFIX="$2" WINEDEBUG=-all
log="$WINEPREFIX.log"
case "$1" in
start)
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >"$log" 2>&1 </dev/null
    wineserver -w
  fi
  wineserver -p >>"$log" 2>&1 </dev/null
  # Start the prefix's services now, so that no test's Wine process starts them
  # with the test's own output pipes.
  wineboot >>"$log" 2>&1 </dev/null
  ;;
stop)
  wineserver -k >>"$log" 2>&1 </dev/null || true
  ;;
esac
