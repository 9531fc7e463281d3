#!/usr/bin/env bash
# The .deb that CPack builds: its contents (the program, the desktop entry,
# the theme icons, the AppStream metadata), dependencies worked out from the
# libraries the program links, and an install that apt can resolve on this
# system (simulated, so the test leaves the system as it was).
set -u
. "$(dirname "$0")/desktop-lib.sh"

player=$1
[ -x "$player" ] || fail "no player at '$player'"
for tool in cpack dpkg-deb dpkg-shlibdeps apt-get readelf ldconfig; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

build=$(dirname "$player")
while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do build=$(dirname "$build"); done
[ -f "$build/CPackConfig.cmake" ] || fail "no CPack configuration in the build folder above $player"

out=$work/package
(cd "$build" && cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake") >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(tail -20 "$work/cpack.log")"
# shellcheck disable=SC2012 # the package's name has no blanks, and ls gives nothing when none was built
deb=$(ls "$out"/qingyou-player_1.0.0.0_*.deb 2>/dev/null | head -n1)
[ -f "$deb" ] || fail "no qingyou-player_1.0.0.0_<arch>.deb in $(ls "$out")"
pass "cpack built $(basename "$deb")"

echo "Contents of $(basename "$deb"):"
dpkg-deb -c "$deb" | awk '{ print "  " $NF }'
dpkg-deb -c "$deb" | awk '{ print $NF }' >"$work/files"
id=cn.qingyou.Player
for file in ./usr/bin/qingyou-player ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml \
  ./usr/share/icons/hicolor/{128x128,64x64,48x48,32x32,16x16}/apps/$id.png; do
  grep -qx -- "$file" "$work/files" || fail "the package lacks $file"
done
pass "the package holds bin/qingyou-player, the desktop entry, the metadata and five icons"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = qingyou-player ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = 1.0.0.0 ] || fail "Version is '$(field Version)'"
depends=$(field Depends)
echo "Depends: $depends"
named() { case ", $depends" in *", $1 "* | *", $1,"* | *", $1") return 0 ;; esac; return 1; }
# Each library the program links directly, by the package that holds it.
for soname in $(readelf -d "$player" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  path=$(ldconfig -p | awk -v s="$soname" '$1 == s && /x86-64|64bit/ { print $NF; exit }')
  [ -n "$path" ] || path=$(ldconfig -p | awk -v s="$soname" '$1 == s { print $NF; exit }')
  owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n1 | cut -d: -f1)
  [ -n "$owner" ] || owner=$(dpkg -S "$path" 2>/dev/null | head -n1 | cut -d: -f1)
  [ -n "$owner" ] || fail "no package holds $soname ($path)"
  named "$owner" || fail "the program links $soname from $owner, which Depends does not name: $depends"
done
named fonts-wqy-microhei || fail "Depends does not name the font: $depends"
named qt6-wayland || fail "Depends does not name Qt's Wayland platform plugin: $depends"
# Loaded at run time, so dpkg-shlibdeps cannot see them.
for package in libpulse0 libsdl2-2.0-0; do
  named "$package" || fail "Depends does not name $package, whose library the program loads at run time: $depends"
done
pass "Depends names the packages of the linked libraries, those loaded at run time, the font and qt6-wayland"

# apt resolves the install from the package lists; the real install would
# change this system, so it is only simulated here.
if [ "$(id -u)" -eq 0 ]; then
  apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    fail "apt-get cannot install the package: $(tail -20 "$work/apt.log")"
  grep -q '^Inst qingyou-player ' "$work/apt.log" || fail "apt-get would not install qingyou-player: $(tail -20 "$work/apt.log")"
  pass "apt-get install ./$(basename "$deb") resolves (simulated)"
else
  echo "note: not root, the simulated apt-get install is left out"
fi
