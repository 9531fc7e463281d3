#!/usr/bin/env bash
# One player per session, opened from outside: a first start given a song
# lists its folder and plays it; a second start hands its paths to the
# running player (also hidden in the tray), which lists and plays them and
# comes back, while the second process ends with 0 and no second window
# shows; bad paths are named on stderr and change nothing; a start without
# paths only brings the window back.
set -u
. "$(dirname "$0")/desktop-lib.sh"

player=$1
[ -x "$player" ] || fail "no player at '$player'"
command -v playerctl >/dev/null || skip "playerctl is not installed"

pc() { playerctl -p qingyou_player "$@" 2>/dev/null; }
title() { pc metadata --format '{{xesam:title}}'; }
url() { pc metadata --format '{{xesam:url}}'; }
# windows: how many player windows are on the screen, of any process
windows() { titled '^欢迎使用青柚MP3播放器$' --onlyvisible | wc -l; }
# run NAME ARGS...: a second start from $other, its exit code in code, its
# stderr in $work/NAME.err
run() {
  local name=$1
  shift
  (cd "$other" && timeout 20 "$player" "$@") >"$work/$name.out" 2>"$work/$name.err"
  code=$?
}
ini_value() { sed -n "s/^$1=//p" "$app/目录.ini"; }

other="$work/另一个 文件夹"
mkdir -p "$other"
cp "$QY_TEST_DATA/song2.mp3" "$other/第二首.mp3"
cp "$QY_TEST_DATA/song3.mp3" "$other/third.mp3"

# With no player running, a start given only paths that cannot be taken
# names each and ends with 1, and no player starts.
run none nothere.mp3 "http://example.com/a.mp3"
[ "$code" = 1 ] || fail "bad paths with no player running: exit $code"
[ "$(grep -c "^qingyou-player: cannot open '" "$work/none.err")" = 2 ] ||
  fail "bad paths with no player running said: $(cat "$work/none.err")"
[ "$(windows)" = 0 ] || fail "a player started for paths that could not be taken"
pass "no path could be taken: one line for each, exit 1, no player: $(head -n1 "$work/none.err")"

# A first start given a song, from the song's folder with a relative path:
# its folder is listed after the stored one (song1.mp3 to song3.mp3, then
# third.mp3 and 第二首.mp3) and the song plays.
app=$(mktemp -d "$work/app.XXXXXX")
cp "$player" "$app/qingyou-player"
song_folder
write_ini "$app/目录.ini" 55
(cd "$other" && exec "$app/qingyou-player" third.mp3) >"$app/log" 2>&1 &
player_pid=$!
started+=("$player_pid")
expect third.mp3 title
expect Playing pc status
player_window=$(find_window '^欢迎使用青柚MP3播放器$') || fail "the player showed no window: $(cat "$app/log")"
[ "$(ini_value 路径)" = "$other" ] || fail "路径 is '$(ini_value 路径)', not '$other'"
[ "$(ini_value 路径2)" = 55 ] || fail "路径2 is '$(ini_value 路径2)', not 55"
pass "a first start given a song lists its folder and plays it; 路径 is its folder, 路径2 kept"

# Hidden to the tray, then a second start with a song of another folder
# (given as an escaped file URI), a path that does not exist and an empty
# argument.
pc pause
expect Paused pc status
xdotool windowminimize "$player_window"
wait_mapped "$player_window" 0 || fail "the window did not hide to the tray"
uri="file://$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$songs/song1.mp3")"
run second "$uri" "$other/nothere.mp3" ""
[ "$code" = 0 ] || fail "the second start ended with $code: $(cat "$work/second.err")"
[ "$(wc -l <"$work/second.err")" = 2 ] && grep -q "nothere.mp3': it does not exist$" "$work/second.err" &&
  grep -q "^qingyou-player: cannot open '': " "$work/second.err" || fail "the second start said: $(cat "$work/second.err")"
expect song1.mp3 title
expect Playing pc status
[ "$(url)" = "$uri" ] || fail "the player plays '$(url)', not '$uri'"
wait_mapped "$player_window" 1 || fail "the hidden window did not come back"
[ "$(windows)" = 1 ] || fail "$(windows) player windows are on the screen"
[ "$(playerctl -l 2>/dev/null | grep -c qingyou_player)" = 1 ] || fail "more than one player runs: $(playerctl -l 2>&1)"
[ "$(ini_value 路径)" = "$songs" ] && [ "$(ini_value 路径2)" = 55 ] ||
  fail "the settings file holds: $(cat "$app/目录.ini")"
pass "a second start hands over: exit 0, one window, shown again, the song playing ($(url))"

# Only paths that cannot be taken: nothing changes, exit 1.
cp "$app/目录.ini" "$work/ini.before"
run bad "$other/nothere.mp3" sftp://host/x.mp3 "$QY_TEST_DATA/make-fixtures"
[ "$code" = 1 ] || fail "only bad paths: exit $code"
[ "$(wc -l <"$work/bad.err")" = 3 ] && grep -q "make-fixtures': it is not an .mp3 file$" "$work/bad.err" ||
  fail "only bad paths said: $(cat "$work/bad.err")"
cmp -s "$app/目录.ini" "$work/ini.before" || fail "the settings file changed: $(cat "$app/目录.ini")"
expect song1.mp3 title
pass "only bad paths: one line each, exit 1, nothing changed"

# A start with no path shows the hidden window and plays nothing new.
xdotool windowminimize "$player_window"
wait_mapped "$player_window" 0 || fail "the window did not hide to the tray"
run plain
[ "$code" = 0 ] && [ ! -s "$work/plain.err" ] || fail "a start with no path: exit $code, said: $(cat "$work/plain.err")"
wait_mapped "$player_window" 1 || fail "a start with no path did not bring the window back"
expect song1.mp3 title
[ "$(windows)" = 1 ] || fail "$(windows) player windows are on the screen"
pass "a start with no path only brings the window back, exit 0"

# A folder listed already is not listed again: with the last item playing,
# naming the first folder leaves it the last, so next plays it again.
run last "$other/第二首.mp3"
expect 第二首.mp3 title
run folder "$songs"
[ "$code" = 0 ] || fail "a folder: exit $code: $(cat "$work/folder.err")"
sleep 0.5
pc next
[ "$(title)" = 第二首.mp3 ] || fail "after the folder was named again, next plays '$(title)'"
[ "$(ini_value 路径)" = "$songs" ] || fail "路径 is '$(ini_value 路径)', not '$songs'"
pass "a folder already listed is not listed again"
