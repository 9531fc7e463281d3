#!/usr/bin/env bash
# The sound server goes away during a song and comes back: in list-loop mode
# with three songs of 10 s (every second a tone of its own), the session's
# sound server is stopped for 3 s while the second song plays, then started
# again. Listening for 4 s after the server answers: the first sound is the
# same song from about where it was (the second heard before, or one beside
# it), it comes within 2 s, and the list's selection has not moved: the song
# label and the list look as they did, and the media controls name the same
# song.
set -u
. "$(dirname "$0")/desktop-lib.sh"

player=$1
[ -x "$player" ] || fail "no player at '$player'"
for tool in sox lame import convert compare playerctl; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
restart=${QY_SESSION_DIR:-}/pulse-restart
[ -x "$restart" ] || fail "the session offers no sound server restart ($restart)"
sound_server
need_sound_probe
place_songs 3

start_player "$player" "$work/tones" 100
pc() { playerctl -p qingyou_player "$@" 2>&1; }
for _ in $(seq 50); do pc status >/dev/null 2>&1 && break; sleep 0.1; done
# 列表循环模式, chosen through the media controls' loop status.
pc loop Playlist >/dev/null
[ "$(pc loop)" = Playlist ] || fail "the player did not take list-loop mode: $(pc loop)"

start_listening restart
# Two presses of 下一首 select and play the second song; 播放 plays it again
# and starts the clock whose ticks apply the end-of-song rule.
click_control next >/dev/null
sleep 0.3
click_control next >/dev/null
sleep 0.3
click_control play >/dev/null
sleep 3
title=$(pc metadata --format '{{xesam:title}}')
[ "$title" = tone2.mp3 ] || fail "the second song should be playing, the media controls name '$title'"
import -window "$player_window" "$work/before.png" 2>/dev/null || fail "cannot capture the window"

presses=$work/presses
echo "down $("$sound_probe" now)" >"$presses"
restart_heard 3 "$work/after.rec"
echo "back $("$sound_probe" now)" >>"$presses"
# Long enough to hear what comes back, also when it comes late.
sleep 4
import -window "$player_window" "$work/after.png" 2>/dev/null || fail "cannot capture the window"
after_title=$(pc metadata --format '{{xesam:title}}')
stop_listening

# Before: the place heard just before the server was stopped. After: the
# first window with a tone that the recorder of the new server heard.
"$sound_probe" analyse "$work/restart.rec" "$tones" "$per_song" "$presses" >"$work/result"
read -r _ _ before _ _ _ _ < <(grep '^down ' "$work/result")
down=$(awk '$1 == "down" {print $2}' "$presses")
back=$(awk '$1 == "back" {print $2}' "$presses")
kill "$heard_pid"; wait "$heard_pid" 2>/dev/null
"$sound_probe" windows "$work/after.rec" "$tones" >"$work/windows"
read -r heard delay < <(awk -v down="$down" -v back="$back" -v n="$per_song" '
  $1 > down + 0.1 && NF > 2 { printf "%d.%d %d\n", int($3 / n), $3 % n, ($1 - back) * 1000; exit }' "$work/windows")
heard=${heard:--}
echo "heard before the restart: $before (song.second); first heard after it: $heard, ${delay:-?} ms after the server answered"
echo "the media controls name '$title' before and '$after_title' after"
[ -n "${before:-}" ] && [ "$before" != - ] || fail "nothing was heard before the server was stopped: $(cat "$work/result")"
[ "$heard" != - ] || fail "nothing was heard within 4 s of the server being back"
[ "${heard%%.*}" = "${before%%.*}" ] || fail "song.second $before was playing, but after the restart $heard played"
was=${before#*.} now=${heard#*.}
((now >= was - 1 && now <= was + 1)) || fail "second $was was playing, but the song came back at second $now"
((delay <= 2000)) || fail "the song came back $delay ms after the server, not within 2 s"

# The list and the song label, compared pixel for pixel: the selection did
# not move.
read_menu_top
region_of() { # NAME: WxH+X+Y in the window picture
  case $1 in
    list) echo "283x84+0+$((menu_top + 125))" ;;
    song) echo "272x32+7+$((menu_top + 0))" ;;
  esac
}
for part in list song; do
  convert "$work/before.png" -crop "$(region_of $part)" +repage "$work/before-$part.png"
  convert "$work/after.png" -crop "$(region_of $part)" +repage "$work/after-$part.png"
  [ "$(compare -metric AE "$work/before-$part.png" "$work/after-$part.png" null: 2>&1)" = 0 ] ||
    fail "the $part changed across the restart: a list item was passed over"
done
[ "$after_title" = "$title" ] || fail "the media controls name '$after_title' after the restart, not '$title'"
pass "the sound server restarted: the same song played on from second $now, the selection stayed"
