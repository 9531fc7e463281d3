#!/usr/bin/env bash
# A song of a few MPEG frames (0.06 s) ends with nobody recording the
# sink's monitor, where a null sink takes a second at a time: the media
# controls say Stopped within the song's length, the sink's latency and the
# end-of-song rule's tick (1.1 s) of the song starting, and the player quits.
set -u
. "$(dirname "$0")/desktop-lib.sh"

player=$1
[ -x "$player" ] || fail "no player at '$player'"
for tool in sox lame playerctl dbus-send; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
sound_server

music=$work/music
mkdir -p "$music"
sox -R -n -r 44100 -c 2 "$work/short.wav" synth 0.06 sine 880 gain -6 || fail "sox could not make a song"
lame --quiet -b 128 "$work/short.wav" "$music/short.mp3" || fail "lame could not encode the song"
app=$work/app
mkdir -p "$app"
cp "$player" "$app/qingyou-player"
printf '[配置]\n路径=%s\n路径2=100\n' "$music" >"$app/目录.ini"

pc() { playerctl -p qingyou_player "$@" 2>/dev/null; }
(cd "$app" && exec ./qingyou-player "$music/short.mp3") >"$app/log" 2>&1 &
player_pid=$!
started+=("$player_pid")
for _ in $(seq 300); do [ "$(pc status)" = Playing ] && break; sleep 0.02; done
[ "$(pc status)" = Playing ] || fail "the song did not start: $(pc status) $(cat "$app/log")"
began=$(date +%s%N)
# The sink's latency: what the server says it is configured to while the
# song is open.
latency_ms=$(LC_ALL=C pactl list sinks | awk '/^[ \t]*Latency:/ { print int($5 / 1000); exit }')
latency_ms=${latency_ms:-1000}
bound_ms=$((60 + latency_ms + 1100))
status=""
while (($(date +%s%N) - began < 10000 * 1000000)); do
  status=$(pc status)
  [ "$status" != Playing ] && break
  sleep 0.02
done
ended_ms=$((($(date +%s%N) - began) / 1000000))
[ "$status" = Stopped ] || fail "the song did not end in 10 s: the media controls say '$status' at $(pc position) s"
echo "the 0.06 s song was Stopped $ended_ms ms after it started (sink latency $latency_ms ms, bound $bound_ms ms)"
((ended_ms <= bound_ms)) || fail "the song ended $ended_ms ms after it started, not within $bound_ms ms"
dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.qingyou_player /org/mpris/MediaPlayer2 \
  org.mpris.MediaPlayer2.Quit >/dev/null
wait_exit "$player_pid" "quit after the short song"
pass "a song of a few frames ends with nobody recording the sink"
