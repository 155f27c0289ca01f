#!/bin/sh
# Runs Selvane, the installer launcher, on the demo control file of data/demo/launcher
# with installer stand-ins, then shows the results it wrote and what each installer got.
# Without options it runs without a window (/PSM); with --window it runs the progress
# window on a virtual display (xvfb-run) and saves a screenshot beside the results.
# Needs the win64 build (cmake --preset win64 && cmake --build build/win64); BUILD=<dir>
# chooses another build folder.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$root/build/win64}"
bin="$build/bin"
for f in Selvane.exe FakeInstaller.exe LangFile.txt; do
  [ -f "$bin/$f" ] || { echo "missing $bin/$f: build the win64 preset first" >&2; exit 1; }
done

if [ "${1:-}" = "--window" ] && [ -z "${RN_DEMO_DISPLAY:-}" ]; then
  RN_DEMO_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" --window
fi

export WINEPREFIX="$build/wineprefix-demo" WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "making the demo's Wine prefix (once)..."
  wineboot -i >/dev/null 2>&1 </dev/null
  wineserver -w
fi

work="$(mktemp -d)"
cp -r "$root/data/demo/launcher/." "$work/"
cp "$bin/FakeInstaller.exe" "$work/packages/PrinterDriver/Disk1/KorvaDriverSetup.exe"
cp "$bin/FakeInstaller.exe" "$work/packages/ScanUtility/Setup.exe"
packages="$(winepath -w "$work/packages" 2>/dev/null)"
# sed's replacement needs its backslashes doubled.
sed -i "/^ExpandFolder=/s|@PACKAGES@|$(printf '%s' "$packages" | sed 's/\\/\\\\/g')|" "$work/control.ini"
control="$(winepath -w "$work/control.ini" 2>/dev/null)"

if [ "${1:-}" = "--window" ]; then
  /usr/lib/wine/wine64 "$bin/Selvane.exe" /LFP "$control" </dev/null >/dev/null 2>&1 &
  pid=$!
  while [ ! -f "$work/packages/PrinterDriver/Disk1/KorvaDriverSetup.exe.log" ]; do sleep 0.2; done
  sleep 1
  import -window root "$work/selvane-window.png"
  wait $pid
else
  /usr/lib/wine/wine64 "$bin/Selvane.exe" /LFP "$control" /PSM </dev/null
fi
wineserver -k 2>/dev/null || true

echo "== control file after the run ($work/control.ini)"
tr -d '\r' <"$work/control.ini"
echo "== what each installer stand-in received"
for log in "$work"/packages/*/*.log "$work"/packages/*/*/*.log; do
  [ -f "$log" ] && printf '%s: %s\n' "${log#"$work"/}" "$(tr -d '\r' <"$log")"
done
[ -f "$work/selvane-window.png" ] && echo "== screenshot: $work/selvane-window.png"
exit 0
