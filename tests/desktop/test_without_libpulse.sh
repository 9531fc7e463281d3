#!/usr/bin/env bash
# Where libpulse cannot be loaded, the player says so in one line and plays
# through SDL instead (SDL's own sound-server driver): QY_PULSE_LIBRARY
# names a library that does not exist, 下一首 plays the first of one 10 s
# song (a tone every second), and its first three seconds, in order, must
# sound on the monitor.
set -u
. "$(dirname "$0")/desktop-lib.sh"

player=$1
[ -x "$player" ] || fail "no player at '$player'"
readelf -d "$player" | grep -q 'NEEDED.*libpulse' && skip "this build links libpulse"
for tool in sox lame import convert; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
sound_server
need_sound_probe
place_songs 1

start_listening fallback
QY_PULSE_LIBRARY=libpulse-missing.so.0 start_player "$player" "$work/tones" 100
give_focus "$player_window"
click_control next >/dev/null
sleep 4
stop_listening
kill "$player_pid"
wait "$player_pid" 2>/dev/null

log=$(cat "$work"/app.*/log)
echo "player said: $log"
[ "$(grep -c 'libpulse cannot be loaded: .*libpulse-missing.so.0.*; playing through SDL$' <<<"$log")" = 1 ] \
  || fail "the player did not say once that libpulse cannot be loaded and SDL plays"

"$sound_probe" windows "$work/fallback.rec" "$tones" >"$work/fallback.windows" || fail "cannot read the recording"
# The seconds of the song heard, in the order first heard, each counted when
# it is the loudest tone of at least four windows (100 ms).
heard=$(awk 'NF > 2 { n[$3]++; if (n[$3] == 4) printf "%s ", $3 }' "$work/fallback.windows")
echo "seconds of the song heard, in order: ${heard:-none}"
[[ "$heard" == "0 1 2 "* ]] || fail "the song was not heard from its start through SDL"
pass "without libpulse the song played through SDL from its start"
