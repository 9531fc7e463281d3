#!/usr/bin/env bash
# What `cmake --install` puts in place, in a prefix of the test's own: the
# program, a desktop entry and AppStream metadata that the desktop's own
# validators accept, and the program icon's five images in the hicolor
# theme; then the player started the way a desktop starts it from its entry,
# and as a file manager opens an .mp3 file with it.
set -u
. "$(dirname "$0")/desktop-lib.sh"

player=$1
[ -x "$player" ] || fail "no player at '$player'"
for tool in desktop-file-validate appstreamcli file compare xprop; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

# The build folder is the one whose cache lies above the executable.
build=$(dirname "$player")
while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do build=$(dirname "$build"); done
[ -f "$build/CMakeCache.txt" ] || fail "no build folder above $player"

id=cn.qingyou.Player
prefix=$work/prefix
cmake --build "$build" --target qy_theme_icons >"$work/build.log" 2>&1 || fail "the theme icons were not made: $(tail -5 "$work/build.log")"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "cmake --install failed: $(tail -5 "$work/install.log")"

cmp -s "$prefix/bin/qingyou-player" "$player" || fail "bin/qingyou-player is not the program built"
[ -x "$prefix/bin/qingyou-player" ] || fail "bin/qingyou-player is not executable"
pass "the program is in bin/"

entry=$prefix/share/applications/$id.desktop
[ -f "$entry" ] || fail "no desktop entry at share/applications/$id.desktop"
out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate has remarks: $out"
value() { sed -n "s/^$1=//p" "$entry"; }
expect_key() {
  [ "$(value "$1")" = "$2" ] || fail "desktop entry: $1 is '$(value "$1")', not '$2'"
}
expect_key Type Application
expect_key Name 青柚MP3播放器
expect_key Comment 免费版
expect_key Icon "$id"
expect_key Categories "AudioVideo;Audio;Player;"
expect_key Exec "qingyou-player %U"
for type in audio/mpeg audio/mp3 audio/x-mp3 audio/x-mpeg audio/mpeg3; do
  grep -q "^MimeType=\(.*;\)\?$type;" "$entry" || fail "the desktop entry's MimeType does not name $type: $(value MimeType)"
done
pass "the desktop entry is valid: name, comment, icon, categories, Exec taking URIs, the MP3 types"

info=$prefix/share/metainfo/$id.metainfo.xml
[ -f "$info" ] || fail "no AppStream metadata at share/metainfo/$id.metainfo.xml"
out=$(appstreamcli validate --no-net "$info" 2>&1) || fail "appstreamcli validate: $out"
grep -q "<id>$id</id>" "$info" || fail "the metadata's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$info" || fail "the metadata does not launch $id.desktop"
grep -q '<release version="1.0.0.0"' "$info" || fail "the metadata has no release 1.0.0.0"
pass "the AppStream metadata is valid and names release 1.0.0.0"

# Each theme image is the program icon's image of that size, as another
# decoder (ImageMagick) reads the ICO file; the premultiplied alpha of the
# program's icon costs at most a step of a colour channel at soft edges.
ico=$QY_SOURCE_DIR/ui/skin/program.ico
index=0
for size in 128 64 48 32 16; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$png" ] || fail "no ${size}x${size} icon in the hicolor theme"
  file "$png" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" || fail "$png: $(file -b "$png")"
  differ=$(compare -metric AE -fuzz 1% "${ico}[$index]" "$png" null: 2>&1)
  [ "$differ" = 0 ] || fail "the ${size}x${size} theme icon differs from the program icon in $differ pixels"
  index=$((index + 1))
done
pass "the five sizes of the program icon are in the hicolor theme"

# Started as a desktop starts the entry: its Exec line, found on PATH.
dir=$work/home-run
mkdir -p "$dir"
# With no file to open a launcher drops the %U.
(cd "$dir" && PATH="$prefix/bin:$PATH" exec $(value Exec | sed 's/ %U$//')) >"$work/run.log" 2>&1 &
run_pid=$!
started+=("$run_pid")
wid=$(find_window '^欢迎使用青柚MP3播放器$') || fail "the installed player showed no window: $(cat "$work/run.log")"
xprop -id "$wid" _NET_WM_ICON | grep -q "Icon (128 x 128)" || fail "the window carries no 128 x 128 icon"
# On X11 a desktop matches the window to its entry by the window's class.
class=$(xprop -id "$wid" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')
[ "$class" = "$(value StartupWMClass)" ] || fail "the window's class is '$class', the entry's StartupWMClass '$(value StartupWMClass)'"
pass "the installed player starts from its entry's Exec line, its window of the entry's class"
give_focus "$wid"
xdotool key Escape
wait_exit "$run_pid" "the installed player on Esc"
pass "and ends with code 0"

# Open With: the desktop's MIME database (GIO's, as GNOME's and other file
# managers read it) finds the installed entry for audio/mpeg; made the
# default, it opens a song as a double click in a file manager does.
if command -v gio >/dev/null && command -v playerctl >/dev/null; then
  # GIO hides an entry whose program is not on PATH, and finds entries by
  # type in the cache that installing a package (dpkg's trigger) updates.
  export XDG_DATA_DIRS="$prefix/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" PATH="$prefix/bin:$PATH"
  update-desktop-database "$prefix/share/applications" || fail "update-desktop-database failed"
  gio mime audio/mpeg 2>&1 | grep -qx "[[:space:]]*$id.desktop" || fail "gio mime audio/mpeg does not list $id.desktop: $(gio mime audio/mpeg 2>&1)"
  gio mime audio/mpeg "$id.desktop" >/dev/null 2>&1 || fail "gio cannot make $id.desktop the default for audio/mpeg"
  gio mime audio/mpeg 2>&1 | grep -q "^Default application for .audio/mpeg.: $id.desktop$" ||
    fail "$id.desktop is not the default: $(gio mime audio/mpeg 2>&1)"
  mkdir -p "$work/下载 音乐"
  cp "$QY_TEST_DATA/song2.mp3" "$work/下载 音乐/双击.mp3"
  gio open "$work/下载 音乐/双击.mp3" >"$work/open.log" 2>&1 || fail "gio open: $(cat "$work/open.log")"
  expect 双击.mp3 playerctl -p qingyou_player metadata --format '{{xesam:title}}'
  expect Playing playerctl -p qingyou_player status
  pass "gio mime lists the entry for audio/mpeg; as the default it opens a song, which plays"
  playerctl -p qingyou_player stop >/dev/null 2>&1
  dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.qingyou_player /org/mpris/MediaPlayer2 \
    org.mpris.MediaPlayer2.Quit >/dev/null 2>&1
else
  echo "gio or playerctl is not installed: Open With is not tried"
fi
