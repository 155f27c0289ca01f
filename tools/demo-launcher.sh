#!/bin/sh
# Runs Selvane, the installer launcher, on the demo control file of data/demo/launcher
# with installer stand-ins, then shows the results it wrote and what each installer got.
# Without options it runs without a window (/PSM); with --window it runs the progress
# window on a virtual display (xvfb-run) and saves a screenshot beside the results.
# Needs the win32 build, the shipped 32-bit Selvane.exe (cmake --preset win32 && cmake
# --build build/win32); BUILD=<dir> chooses another build folder (build/win64 runs the
# 64-bit one).
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$root/build/win32}"
bin="$build/test-bin"
for f in Selvane.exe FakeInstaller.exe LangFile.txt; do
  [ -f "$bin/$f" ] || { echo "missing $bin/$f: build the win32 preset first" >&2; exit 1; }
done
# The loader of the program's bitness; the prefix is made and converted by the 64-bit one.
wine=/usr/lib/wine/wine64
file -L "$bin/Selvane.exe" | grep -q "PE32 executable" && wine=/usr/lib/wine/wine

if [ "${1:-}" = "--window" ] && [ -z "${RN_DEMO_DISPLAY:-}" ]; then
  RN_DEMO_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" --window
fi

export WINEPREFIX="$build/wineprefix-demo" WINEDEBUG=-all
echo "making the demo's Wine prefix where it is missing..."
sh "$root/cmake/wine-prefix.sh" make "$WINEPREFIX" >/dev/null

work="$(mktemp -d)"
cp -r "$root/data/demo/launcher/." "$work/"
cp "$bin/FakeInstaller.exe" "$work/packages/PrinterDriver/Disk1/KorvaDriverSetup.exe"
cp "$bin/FakeInstaller.exe" "$work/packages/ScanUtility/Setup.exe"
packages="$(/usr/lib/wine/wine64 winepath -w "$work/packages" 2>/dev/null)"
# sed's replacement needs its backslashes doubled.
sed -i "/^ExpandFolder=/s|@PACKAGES@|$(printf '%s' "$packages" | sed 's/\\/\\\\/g')|" "$work/control.ini"
control="$(/usr/lib/wine/wine64 winepath -w "$work/control.ini" 2>/dev/null)"

if [ "${1:-}" = "--window" ]; then
  "$wine" "$bin/Selvane.exe" /LFP "$control" </dev/null >/dev/null 2>&1 &
  pid=$!
  while [ ! -f "$work/packages/PrinterDriver/Disk1/KorvaDriverSetup.exe.log" ]; do sleep 0.2; done
  sleep 1
  import -window root "$work/selvane-window.png"
  wait $pid
else
  "$wine" "$bin/Selvane.exe" /LFP "$control" /PSM </dev/null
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
