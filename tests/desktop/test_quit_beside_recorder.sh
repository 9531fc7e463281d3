#!/usr/bin/env bash
# The sound server lives on while the player starts and quits beside a
# client that records the sink's monitor (a level meter, a screen
# recorder), at full volume, where the sink hands the player's own blocks
# of sound on to the monitor. 200 rounds, each a new player process quit
# over the media controls, by turns:
#   a song played to its end, then quit at once;
#   a song quit in the middle;
#   下一首 in the middle of a song, the next song played to its end, quit.
# After every round the server must still run, and its log must hold no
# failed assertion.
set -u
. "$(dirname "$0")/desktop-lib.sh"

player=$1
[ -x "$player" ] || fail "no player at '$player'"
for tool in sox lame playerctl dbus-send parec; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
sound_server
rounds=${QY_QUIT_ROUNDS:-200}

# Two songs of 1.2 s at 44.1 kHz; the second is the last of the list, so
# the player stops once it has played it to its end.
music=$work/music
mkdir -p "$music"
for name in a b; do
  sox -R -n -r 44100 -c 2 "$work/$name.wav" synth 1.2 sine 300-3000 gain -6 || fail "sox could not make a song"
  lame --quiet -b 128 "$work/$name.wav" "$music/$name.mp3" || fail "lame could not encode a song"
done
app=$work/app
mkdir -p "$app"
cp "$player" "$app/qingyou-player"
printf '[配置]\n路径=%s\n路径2=100\n' "$music" >"$app/目录.ini"

mapfile -t server_pids <"$QY_SESSION_DIR/pulse.pid"
parec --latency-msec=20 -d qy_sink.monitor >/dev/null 2>"$work/parec.err" &
started+=($!)

bus=org.mpris.MediaPlayer2.qingyou_player
pc() { playerctl -p qingyou_player "$@" 2>/dev/null; }
mpris() { dbus-send --session --print-reply --dest=$bus /org/mpris/MediaPlayer2 "org.mpris.MediaPlayer2.$1" >/dev/null 2>&1; }
# wait_status WANT|!WANT SECONDS: until the media controls say WANT (or
# anything else than WANT).
wait_status() {
  local want=$1 end=$((SECONDS + $2)) got
  while ((SECONDS <= end)); do
    got=$(pc status)
    if [ "${want#!}" != "$want" ]; then
      [ -n "$got" ] && [ "$got" != "${want#!}" ] && return 0
    else
      [ "$got" = "$want" ] && return 0
    fi
    sleep 0.03
  done
  return 1
}
server_alive() {
  local pid
  for pid in "${server_pids[@]}"; do kill -0 "$pid" 2>/dev/null || return 1; done
  pactl info >/dev/null 2>&1
}
aborts() { grep -cE 'Assertion .* failed|Aborting' "$QY_SESSION_DIR/pulse.log"; }

for ((round = 1; round <= rounds; round++)); do
  kind=$((round % 3))
  song=$music/b.mp3
  [ "$kind" = 2 ] && song=$music/a.mp3
  (cd "$app" && exec ./qingyou-player "$song") >"$app/log" 2>&1 &
  pid=$!
  started+=("$pid")
  wait_status Playing 15 || fail "round $round: the song did not start: $(pc status) $(cat "$app/log")"
  case $kind in
    0) wait_status '!Playing' 10 || fail "round $round: the song did not end" ;;
    1) sleep 0.4 ;;
    2)
      sleep 0.4
      mpris Player.Next
      for _ in $(seq 100); do [ "$(pc metadata xesam:title)" = b.mp3 ] && break; sleep 0.03; done
      wait_status Playing 5 && wait_status '!Playing' 10 || fail "round $round: the next song did not end"
      ;;
  esac
  mpris Quit
  wait_exit "$pid" "round $round"
  started=("${started[@]:0:1}")
  server_alive || fail "round $round: the sound server died: $(grep -E '^E: ' "$QY_SESSION_DIR/pulse.log" | tail -n 5)"
done
n=$(aborts)
[ "$n" = 0 ] || fail "the sound server's log holds $n failed assertions"
grep -E '^E: ' "$QY_SESSION_DIR/pulse.log" | sort | uniq -c | sed 's/^/server: /'
pass "the sound server lived through $rounds starts and quits beside a recorder of its monitor"
