#!/bin/sh
# Runs Selvane, the installer launcher, on the demo control file of data/demo/launcher
# with installer stand-ins, then shows the results it wrote and what each installer got.
# Without options it runs without a window (/PSM); with --window it runs the progress
# window on a virtual display (xvfb-run) and saves a screenshot beside the results.
# It installs what is missing and builds what it runs (Selvane.exe and FakeInstaller.exe)
# first: the win32 preset's, the shipped 32-bit Selvane, or on a kernel that runs no i386
# programs (cmake/wine32-probe.sh) the win64 preset's. BUILD=<dir> chooses another build
# folder (build/win64 runs the 64-bit one; a relative path is taken from the caller's
# folder). A failure says on the terminal what failed.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd -P)"
step="starting"
trap 'status=$?; [ "$status" = 0 ] || [ -z "$step" ] || echo "demo-launcher.sh: failed while $step (exit $status)" >&2' EXIT
fail() { echo "demo-launcher.sh: $*" >&2; step=""; exit 1; }

# The probe's outcome for a kernel that refuses i386 programs, and its reason.
refused=4
probe32() { probe=0; reason="$(sh "$root/cmake/wine32-probe.sh")" || probe=$?; }

preset_folder() { [ "$1" = "$root/build/win32" ] || [ "$1" = "$root/build/win64" ]; }
# The re-run under xvfb-run finds everything built (RN_DEMO_BUILT) and BUILD made absolute.
if [ -n "${RN_DEMO_BUILT:-}" ]; then
  build="$BUILD"
else
  # BUILD, taken from the caller's folder, is a preset's build folder or a configured one.
  if [ -n "${BUILD:-}" ]; then
    case "$BUILD" in
      /*) build="$BUILD" ;;
      *) build="$PWD/$BUILD" ;;
    esac
    parent="$(cd "$(dirname "$build")" 2>/dev/null && pwd -P)" ||
      fail "BUILD=$BUILD: there is no folder $(dirname "$build")"
    build="$parent/$(basename "$build")"
    preset_folder "$build" || [ -f "$build/CMakeCache.txt" ] ||
      fail "BUILD=$BUILD: $build is not a configured build folder (cmake --preset win32 or win64 makes one)"
  fi
  step="installing what is missing (tools/setup.sh)"
  "$root/tools/setup.sh"
  if [ -z "${BUILD:-}" ]; then
    build="$root/build/win32"
    probe32
    if [ "$probe" = "$refused" ]; then
      echo "$reason: running the 64-bit Selvane.exe, built from the same sources, instead"
      build="$root/build/win64"
    fi
  fi
  jobs="$(nproc)"
  [ "$jobs" -gt 8 ] && jobs=8
  if preset_folder "$build"; then
    preset="$(basename "$build")"
    step="configuring the $preset preset"
    (cd "$root" && cmake --preset "$preset" >/dev/null)
    step="building Selvane and FakeInstaller ($preset preset)"
    (cd "$root" && cmake --build --preset "$preset" -j "$jobs" --target Selvane FakeInstaller)
  else
    step="building Selvane and FakeInstaller in $build"
    cmake --build "$build" -j "$jobs" --target Selvane FakeInstaller
  fi
fi
bin="$build/test-bin"
for f in Selvane.exe FakeInstaller.exe LangFile.txt; do
  [ -f "$bin/$f" ] || fail "missing $bin/$f: $build is no Windows build (the win32 or win64 preset)"
done
# The loader of the program's bitness; the prefix is made and converted by the 64-bit one.
wine=/usr/lib/wine/wine64
if file -L "$bin/Selvane.exe" | grep -q "PE32 executable"; then
  wine=/usr/lib/wine/wine
  if [ -z "${RN_DEMO_BUILT:-}" ]; then
    probe32
    [ "$probe" != "$refused" ] || fail "$reason: the 32-bit Selvane.exe of $build cannot run here (BUILD=build/win64 runs the 64-bit one)"
  fi
fi

if [ "${1:-}" = "--window" ] && [ -z "${RN_DEMO_DISPLAY:-}" ]; then
  step="starting the virtual display (xvfb-run)"
  RN_DEMO_DISPLAY=1 RN_DEMO_BUILT=1 BUILD="$build" exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" --window
fi

export WINEPREFIX="$build/wineprefix-demo" WINEDEBUG=-all
# Wine names files in the locale's character set: a path outside ASCII needs UTF-8.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
echo "making the demo's Wine prefix where it is missing..."
step="making the Wine prefix $WINEPREFIX"
sh "$root/cmake/wine-prefix.sh" make "$WINEPREFIX" >/dev/null

step="preparing the demo's folder"
work="$(mktemp -d)"
cp -r "$root/data/demo/launcher/." "$work/"
cp "$bin/FakeInstaller.exe" "$work/packages/PrinterDriver/Disk1/KorvaDriverSetup.exe"
cp "$bin/FakeInstaller.exe" "$work/packages/ScanUtility/Setup.exe"
packages="$(/usr/lib/wine/wine64 winepath -w "$work/packages")"
# sed's replacement takes the folder's backslashes, & and the delimiter | escaped.
sed -i "/^ExpandFolder=/s|@PACKAGES@|$(printf '%s' "$packages" | sed 's/[\\&|]/\\&/g')|" "$work/control.ini"
control="$(/usr/lib/wine/wine64 winepath -w "$work/control.ini")"

step="running $bin/Selvane.exe"
if [ "${1:-}" = "--window" ]; then
  "$wine" "$bin/Selvane.exe" /LFP "$control" </dev/null >/dev/null 2>&1 &
  pid=$!
  # The window is up once the first installer has started; a Selvane that ends before
  # that has failed.
  first="$work/packages/PrinterDriver/Disk1/KorvaDriverSetup.exe.log"
  until [ -f "$first" ]; do
    if ! kill -0 $pid 2>/dev/null; then
      [ -f "$first" ] && break
      wait $pid || exit $?
      fail "Selvane ended without starting its first installer"
    fi
    sleep 0.2
  done
  sleep 1
  step="taking the screenshot"
  import -window root "$work/selvane-window.png"
  step="running $bin/Selvane.exe"
  wait $pid
else
  "$wine" "$bin/Selvane.exe" /LFP "$control" /PSM </dev/null
fi
wineserver -k 2>/dev/null || true
step="showing the results"

echo "== control file after the run ($work/control.ini)"
tr -d '\r' <"$work/control.ini"
echo "== what each installer stand-in received"
for log in "$work"/packages/*/*.log "$work"/packages/*/*/*.log; do
  [ -f "$log" ] && printf '%s: %s\n' "${log#"$work"/}" "$(tr -d '\r' <"$log")"
done
[ -f "$work/selvane-window.png" ] && echo "== screenshot: $work/selvane-window.png"
exit 0
