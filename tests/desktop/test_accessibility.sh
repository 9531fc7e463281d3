#!/usr/bin/env bash
# The player as a screen reader meets it over AT-SPI: the role and name of
# every control that has a visible form; the song label's name after 播放
# and 下一首 and the name-changed events that announce it; the mode label's
# name after each mode command of the menu; the press action of the picture
# buttons; the volume bar and the slider moved through the Value interface;
# and 退出播放 pressed over AT-SPI ending the player with code 0. The session
# runs with its accessibility bus (QY_A11Y=1), so the player switches its
# AT-SPI bridge on as it does beside a running screen reader.
set -u
. "$(dirname "$0")/desktop-lib.sh"

player=$1
[ -x "$player" ] || fail "no player at '$player'"
[ -n "${QY_A11Y:-}" ] || skip "the session has no accessibility bus (QY_A11Y is not set)"
for tool in playerctl sox lame; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"

# Three songs of half a minute, so none ends during the test.
tone_songs 30 "a 春" "b 夏" "c 秋"
songs=("a 春.mp3" "b 夏.mp3" "c 秋.mp3")

app=$work/app
mkdir -p "$app"
cp "$player" "$app/qingyou-player"
ini=$app/目录.ini
printf '[配置]\n路径=%s\n路径2=30\n' "$music" >"$ini"
(cd "$app" && exec ./qingyou-player) >"$work/player.log" 2>&1 &
player_pid=$!
started+=("$player_pid")
find_window '^欢迎使用青柚MP3播放器$' >/dev/null || fail "the player showed no window: $(cat "$work/player.log")"

/usr/bin/python3 "$(dirname "$0")/a11y_client.py" "$player_pid" "$ini" "${songs[@]}" || fail "see above"
wait_exit "$player_pid" "退出播放 pressed over AT-SPI"
pass "退出播放 pressed over AT-SPI ends the player with code 0"
