#!/bin/sh
# The launcher tests' Wine session with a real display: "start PREFIX" starts an Xvfb
# server on a free display and the prefix's Wine server (making the prefix, with a
# 1024x768 Wine desktop and a font for right-to-left scripts, the first time); "run PREFIX CMD..." runs CMD in that session;
# "stop PREFIX" ends both. Background processes write to PREFIX.log, never to the
# caller's pipes. The prefix is made (or remade) by cmake/wine-prefix.sh, and set up through
# the 64-bit loader by its full path. Its waits are stretched RN_TEST_WAIT_SCALE times.
set -e
prefix="$2"
export WINEPREFIX="$prefix" WINEDEBUG=-all
log="$prefix.log"
scale="${RN_TEST_WAIT_SCALE:-1}"
wine64=/usr/lib/wine/wine64
prefix_script="$(dirname "$0")/../../cmake/wine-prefix.sh"
case "$1" in
start)
  mkdir -p "$(dirname "$prefix")"
  wineserver -k >>"$log" 2>&1 </dev/null || true
  rm -f "$prefix.display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$prefix.display" >>"$log" 2>&1 </dev/null &
  echo $! >"$prefix.xvfb"
  i=0
  while [ ! -s "$prefix.display" ]; do
    i=$((i + 1))
    [ $i -le $((100 * scale)) ] || { echo "Xvfb did not start (see $log)" >&2; exit 1; }
    sleep 0.1
  done
  export DISPLAY=":$(cat "$prefix.display")"
  if [ "$(sh "$prefix_script" make "$prefix")" = made ]; then
    # One Wine server for the three changes: each Wine process that starts one boots the prefix.
    wineserver -p >>"$log" 2>&1 </dev/null
    "$wine64" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >>"$log" 2>&1 </dev/null
    "$wine64" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >>"$log" 2>&1 </dev/null
    # Wine's own dialog font has no Arabic or Hebrew letters: link it to DejaVu Sans, as
    # the dialog font of Windows itself has them.
    "$wine64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v Tahoma \
      /t REG_MULTI_SZ /d 'DejaVuSans.ttf,DejaVu Sans' /f >>"$log" 2>&1 </dev/null
    # The session starts anew with the prefix as it now is.
    wineserver -k >>"$log" 2>&1 </dev/null
    wineserver -w
  fi
  wineserver -p >>"$log" 2>&1 </dev/null
  "$wine64" wineboot >>"$log" 2>&1 </dev/null
  ;;
run)
  shift 2
  DISPLAY=":$(cat "$prefix.display")"
  export DISPLAY
  exec "$@"
  ;;
stop)
  wineserver -k >>"$log" 2>&1 </dev/null || true
  if [ -s "$prefix.xvfb" ]; then
    kill "$(cat "$prefix.xvfb")" 2>/dev/null || true
    rm -f "$prefix.xvfb" "$prefix.display"
  fi
  ;;
*)
  echo "usage: $0 start|run|stop PREFIX [CMD...]" >&2
  exit 2
  ;;
esac
