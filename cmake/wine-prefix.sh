#!/bin/sh
# The Wine prefix of a build folder or of a test: "make PREFIX" makes it when missing, and
# remakes one made before Wine's 32-bit loader was installed (its syswow64 has no
# kernel32.dll, so every Wine command that goes through the 32-bit loader fails in it with
# status c0000135) where that loader can run (wine32-probe.sh: on a kernel that runs no
# i386 programs every prefix's syswow64 stays empty), and prints "made" when it made one
# (a copy of the prefix RN_WINE_PREFIX_TEMPLATE names, where that is set: tools/win32-guest's
# guest, where wineboot takes minutes, makes one such prefix as wineboot does and the tests copy it);
# "start PREFIX" makes it so and keeps its server running for the test run (in place of one
# that an interrupted run left); "stop PREFIX"
# stops that server. The prefix is made and its services started through the 64-bit
# loader by its full path, which works whatever the prefix. Wine's background processes
# must not hold the caller's output pipes, so their output goes to a log file beside the
# prefix; a failure says so on stderr with the log's last lines.
set -e
export WINEPREFIX="$2" WINEDEBUG=-all
log="$WINEPREFIX.log"
wine64=/usr/lib/wine/wine64
here="$(dirname "$0")"

failed() {
  echo "wine-prefix.sh: $1 failed for $WINEPREFIX; the last lines of $log:" >&2
  tail -n 5 "$log" >&2 2>/dev/null || true
  exit 1
}

# The template's copy: its programs and libraries, which Wine and the tests only read, as
# hard links where the two lie in one file system (a prefix is mostly those, and the guest's
# prefixes lie in its memory), every other file and link copied, so that what a prefix writes
# stays its own.
copy_template() {
  set -- "$1" "$2" \( -name '*.dll' -o -name '*.exe' -o -name '*.drv' -o -name '*.sys' -o -name '*.ocx' \
    -o -name '*.cpl' -o -name '*.acm' -o -name '*.tlb' -o -name '*.nls' -o -name '*.com' -o -name '*.ds' \) -type f
  mkdir -p "$2"
  (cd "$1" && find . -type d -print0) | (cd "$2" && xargs -0 mkdir -p) &&
    (template="$1" prefix="$2" && shift 2 && cd "$template" && find . "$@" -print0 |
      { xargs -0 -r cp -l --parents -t "$prefix" 2>/dev/null || cp -a --remove-destination . "$prefix"; }) &&
    (template="$1" prefix="$2" && shift 2 && cd "$template" && find . ! -type d ! \( "$@" \) -print0 |
      xargs -0 -r cp -a --parents -t "$prefix")
}

make_prefix() {
  if [ -f "$WINEPREFIX/system.reg" ]; then
    status=0
    reason="$(sh "$here/wine32-probe.sh" "$WINEPREFIX")" || status=$?
    if [ "$status" = 5 ]; then
      echo "remaking $WINEPREFIX: $reason" >>"$log"
      wineserver -k >>"$log" 2>&1 </dev/null || true
      rm -rf "$WINEPREFIX"
    fi
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    if [ -n "${RN_WINE_PREFIX_TEMPLATE:-}" ]; then
      rm -rf "$WINEPREFIX"
      copy_template "$RN_WINE_PREFIX_TEMPLATE" "$WINEPREFIX" 2>>"$log" || failed "the copy of $RN_WINE_PREFIX_TEMPLATE"
    else
      "$wine64" wineboot -i >>"$log" 2>&1 </dev/null || failed "wineboot -i"
      wineserver -w
    fi
    echo made
  fi
}

case "$1" in
make)
  make_prefix
  ;;
start)
  make_prefix >/dev/null
  # A server left running by a run that was interrupted (status 2: one runs already) is
  # ended, and a new one started.
  if ! wineserver -p >>"$log" 2>&1 </dev/null; then
    wineserver -k >>"$log" 2>&1 </dev/null || true
    wineserver -w >>"$log" 2>&1 </dev/null || true
    wineserver -p >>"$log" 2>&1 </dev/null || failed "wineserver -p"
  fi
  # Start the prefix's services now, so that no test's Wine process starts them
  # with the test's own output pipes.
  "$wine64" wineboot >>"$log" 2>&1 </dev/null || failed "wineboot"
  ;;
stop)
  wineserver -k >>"$log" 2>&1 </dev/null || true
  ;;
*)
  echo "usage: $0 make|start|stop PREFIX" >&2
  exit 2
  ;;
esac
