#!/bin/sh
# Runs Selvane.exe with its real window in the launcher tests' Wine session, in English, in
# Arabic (the mirrored template) and in languages of other scripts (Chinese and Thai, whose
# letters come from fonts outside the dialog font, and Russian), takes a screenshot of each
# while an installer stand-in runs, and checks the run's results and the pictures: the
# banner as the bitmap is, unmirrored and filling its place (in Arabic the same pixels as in
# English), and drawn text in the title, the status line and the percentage line. The
# pictures land in the artifacts folder for a person to look at.
# Usage: screenshot.sh PREFIX WINE SELVANE_EXE FAKE_INSTALLER_EXE ARTIFACTS_DIR; the waits are
# stretched RN_TEST_WAIT_SCALE times.
set -eu
scale="${RN_TEST_WAIT_SCALE:-1}"
prefix="$1" wine="$2" selvane="$3" fake="$4" out="$5"
here="$(dirname "$0")"
# Without a font for a script its letters are drawn as empty boxes, which count as text.
for lang in zh-cn th; do
  [ -n "$(fc-list ":lang=$lang" family)" ] ||
    { echo "no font for the language $lang: install the fonts of tools/packages.txt" >&2; exit 1; }
done
export WINEPREFIX="$prefix" WINEDEBUG=-all
DISPLAY=":$(cat "$prefix.display")"
export DISPLAY
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

shot() {
  name="$1" locale="$2"
  rm -rf "$work/$name"
  mkdir -p "$work/$name/driver/Disk1" "$work/$name/scanner"
  cp "$fake" "$work/$name/driver/Disk1/DriverSetup.exe"
  cp "$fake" "$work/$name/scanner/Setup.exe"
  printf '[Version]\r\nExecuteName=DriverSetup.exe\r\n' >"$work/$name/driver/driver.esi"
  win="$(/usr/lib/wine/wine64 winepath -w "$work/$name")"
  printf '[QuillmateCore]\r\nUpdateTarget=Driver,Scanner\r\n[Driver]\r\nExpandFolder=%s\\driver\r\nParam=/sleep=%s /exit=0\r\nProductName=Korva Printer Driver 2.1\r\n[Scanner]\r\nExpandFolder=%s\\scanner\r\nParam=/exit=1641\r\nProductName=Korva Scan Utility\r\n' \
    "$win" $((4000 * scale)) "$win" >"$work/$name/control.ini"
  LC_ALL="$locale" "$wine" "$selvane" /LFP "$win\\control.ini" </dev/null >/dev/null 2>&1 &
  pid=$!
  i=0
  while [ ! -f "$work/$name/driver/Disk1/DriverSetup.exe.log" ]; do
    i=$((i + 1))
    [ $i -le $((300 * scale)) ] || { echo "the installer never started" >&2; kill $pid; exit 1; }
    sleep 0.1
  done
  # Let the window paint the product's name before the picture is taken.
  sleep "$scale"
  import -window root "$out/selvane-progress-$name.png"
  wait $pid || { echo "Selvane.exe failed" >&2; exit 1; }
  grep -q 'Installer=0' "$work/$name/control.ini" || { echo "no result for Driver" >&2; exit 1; }
  grep -q 'Installer=1641' "$work/$name/control.ini" || { echo "no result for Scanner" >&2; exit 1; }
  # An empty desktop has one colour; the window adds its frame, banner, texts and bar.
  colours="$(identify -format '%k' "$out/selvane-progress-$name.png")"
  [ "$colours" -gt 50 ] || { echo "$name: the screenshot shows no window ($colours colours)" >&2; exit 1; }
  echo "$name: $out/selvane-progress-$name.png ($colours colours)"
}

shot english C.UTF-8
shot arabic ar_SA.UTF-8
shot chinese zh_CN.UTF-8
shot thai th_TH.UTF-8
shot russian ru_RU.UTF-8
python3 "$here/screenshot_check.py" "$here/../Banner.bmp" "$out/selvane-progress-english.png" \
  "$out/selvane-progress-arabic.png" "$out/selvane-progress-chinese.png" "$out/selvane-progress-thai.png" \
  "$out/selvane-progress-russian.png"
