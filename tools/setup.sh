#!/bin/bash
# Installs the Debian packages the builds and tests need (only those missing; i386 ones
# after adding that architecture) and generates the locales they use, on a kernel that runs
# no i386 programs also qemu and the emulated guest of tools/win32-guest, and builds minizip
# for the two Windows targets into build/deps/<triple>.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# The 32-bit Windows programs' tests run through Wine's 32-bit loader, an i386 package.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi

missing=()
while read -r pkg; do
  [ -z "$pkg" ] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < <(grep -v '^#' "$root/tools/packages.txt")
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The locales the launcher's tests start Wine in, generated where missing (tools/locales.txt).
while read -r name; do
  [ -z "$name" ] && continue
  lang="${name%%.*}"
  locale -a | grep -qix "$lang.utf-\?8" && continue
  echo "generating the locale $name"
  localedef -i "$lang" -c -f UTF-8 "$name" ||
    locale -a | grep -qix "$lang.utf-\?8" || { echo "cannot generate the locale $name" >&2; exit 1; }
done < <(grep -v '^#' "$root/tools/locales.txt")

# On a kernel that runs no i386 programs the win32 tests run in an emulated x86_64 guest
# (tools/win32-guest): qemu, and the guest, made once in its cache.
probe=0
sh "$root/cmake/wine32-probe.sh" >/dev/null || probe=$?
if [ "$probe" = 4 ]; then
  if ! dpkg-query -W -f='${Status}' qemu-system-x86 2>/dev/null | grep -q "install ok installed"; then
    echo "installing: qemu-system-x86 (the kernel runs no i386 programs)"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends qemu-system-x86
  fi
  python3 "$root/tools/win32-guest" --make
fi

# minizip has no mingw package: build its unzip, ioapi and iowin32 (the Windows file
# functions, for wide-character paths) sources from Debian's zlib source package, once per
# Windows target. A build of an older setup that lacks a source is made again.
deps="$root/build/deps"
minizip_sources="unzip ioapi iowin32"
built() {
  local out="$deps/$1" c
  [ -f "$out/lib/libminizip.a" ] || return 1
  for c in $minizip_sources; do
    [ -f "$out/obj/$c.o" ] && [ -f "$out/include/minizip/$c.h" ] || return 1
  done
}
need=0
for triple in i686-w64-mingw32 x86_64-w64-mingw32; do
  built "$triple" || need=1
done
[ $need -eq 0 ] && exit 0

src="$deps/src"
if ! ls -d "$src"/zlib-*/contrib/minizip >/dev/null 2>&1; then
  if ! apt-get source --print-uris zlib >/dev/null 2>&1 || [ -z "$(apt-get source --print-uris zlib 2>/dev/null | grep -F .dsc)" ]; then
    # No deb-src entry: derive one from the machine's own Debian entries.
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      grep -q '^Types:.*deb-src' "$f" && continue
      grep -q 'debian' "$f" || continue
      sed -e 's/^Types:.*/Types: deb-src/' "$f" > "/etc/apt/sources.list.d/rn-src-$(basename "$f")"
    done
    if [ -f /etc/apt/sources.list ]; then
      grep -E '^deb ' /etc/apt/sources.list | grep debian | sed 's/^deb /deb-src /' > /etc/apt/sources.list.d/rn-src.list || true
    fi
    apt-get update -q
  fi
  mkdir -p "$src"
  # The newest version may be missing from a mirror (security updates often are):
  # try each listed source version, newest first.
  fetched=0
  for v in $(apt-cache showsrc zlib | sed -n 's/^Version: //p' | sort -u -r -V); do
    if (cd "$src" && apt-get source -q "zlib=$v" >/dev/null 2>&1); then
      fetched=1
      break
    fi
  done
  [ $fetched -eq 1 ] || { echo "cannot fetch the zlib source package" >&2; exit 1; }
fi
mini="$(ls -d "$src"/zlib-*/contrib/minizip | head -1)"
for triple in i686-w64-mingw32 x86_64-w64-mingw32; do
  out="$deps/$triple"
  built "$triple" && continue
  rm -rf "$out"
  mkdir -p "$out/lib" "$out/include/minizip" "$out/obj"
  objects=()
  for c in $minizip_sources; do
    "$triple-gcc-posix" -O2 -c "$mini/$c.c" -o "$out/obj/$c.o" -I"/usr/$triple/include"
    cp "$mini/$c.h" "$out/include/minizip/"
    objects+=("$out/obj/$c.o")
  done
  "$triple-ar" rcs "$out/lib/libminizip.a" "${objects[@]}"
  echo "built minizip for $triple"
done
