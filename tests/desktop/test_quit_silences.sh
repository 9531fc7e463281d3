#!/usr/bin/env bash
# Quitting while a song plays stops the sound at once: three times each
# through Esc, the exit button and the menu's exit command, a 10 s song
# (a tone every second) plays for 1.5 s and the player is told to quit.
# Nothing of the song may sound on the monitor from 50 ms after the process
# has ended, and the song must have been heard just before the quit.
set -u
. "$(dirname "$0")/desktop-lib.sh"

player=$1
[ -x "$player" ] || fail "no player at '$player'"
for tool in sox lame import convert; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
sound_server
need_sound_probe
place_songs 1

# wait_ended PID: the monotonic time at which the process PID ended (it
# stays a zombie until reaped), polled every 5 ms for up to 10 s, in
# ended_at; then reaps it and checks its code.
wait_ended() {
  local pid=$1 code
  ended_at=""
  for _ in $(seq 2000); do
    if [ "$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null || echo Z)" = Z ]; then
      ended_at=$("$sound_probe" now)
      break
    fi
    sleep 0.005
  done
  [ -n "$ended_at" ] || fail "the player did not end within 10 s of being told to quit"
  wait "$pid"
  code=$?
  [ "$code" = 0 ] || fail "the player ended with code $code"
}

start_listening quit
marks=$work/marks
: >"$marks"
for way in esc esc esc button button button menu menu menu; do
  start_player "$player" "$work/tones" 100
  give_focus "$player_window"
  read_menu_top
  # 下一首 with nothing selected selects and plays the first song.
  click_control next >/dev/null
  sleep 1.5
  case $way in
    esc) quit=$("$sound_probe" press xdotool key Escape) ;;
    button)
      # The exit button: 249,100 in the picture box's client area, 2 px
      # inside its edge; its middle is solid.
      xdotool mousemove --window "$player_window" $((2 + 249 + 9)) $((menu_top + 2 + 100 + 9))
      sleep 0.25
      quit=$("$sound_probe" click)
      ;;
    menu)
      # The last title of the menu bar, then its one command.
      xdotool mousemove --window "$player_window" 240 $((menu_top / 2)) click 1
      sleep 0.5
      quit=$("$sound_probe" press xdotool key Down Return)
      ;;
  esac
  wait_ended "$player_pid"
  echo "$way $quit $ended_at" >>"$marks"
  unset menu_top
  sleep 1
done
stop_listening

"$sound_probe" windows "$work/quit.rec" "$tones" >"$work/quit.windows" || fail "cannot read the recording"
# For each quit: "WAY HEARD-BEFORE PRESS-TO-END-MS LAST-MS": whether the
# song sounded in the 200 ms before the quit, the time from the quit to the
# end of the process, and the end of the last window with the song from the
# quit to 1 s after the end, from the end of the process (negative: before).
awk 'NR == FNR { if (NF > 2) at[++w] = $1; next }
  {
    before = 0; last = $2
    for (i = 1; i <= w; i++) {
      if (at[i] >= $2 - 0.2 && at[i] + 0.025 <= $2) before = 1
      if (at[i] + 0.025 > $2 && at[i] < $3 + 1) last = at[i] + 0.025
    }
    printf "%s %d %d %d\n", $1, before, ($3 - $2) * 1000, (last - $3) * 1000
  }' "$work/quit.windows" "$marks" >"$work/result"
bad=0
while read -r way before took last; do
  if [ "$before" = 0 ]; then
    echo "$way: the song was not heard before the quit"
    bad=1
  elif ((last > 50)); then
    echo "$way: the process ended $took ms after the quit, and the song was heard until $last ms after that"
    bad=1
  else
    echo "$way: the process ended $took ms after the quit; the song was last heard at $last ms from its end"
  fi
done <"$work/result"
[ "$(wc -l <"$work/result")" = 9 ] || fail "not all nine quits were measured: $(cat "$work/result")"
[ "$bad" = 0 ] || fail "quitting did not stop the sound at once"
pass "every quit stopped the sound at once"
