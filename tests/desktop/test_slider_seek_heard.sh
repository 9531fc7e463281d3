#!/usr/bin/env bash
# A click on the progress slider is heard: during a 10 s song whose every
# second is a tone of its own, left clicks on the strip of the slider's
# groove that shows between the two sky strips each move the sound to the
# place the click asks for (x * 10 / 265 whole seconds, or one second
# beside it, where the slider's own page step lands), and the old place
# stops. What sounds is read from the sound server's monitor.
set -u
. "$(dirname "$0")/desktop-lib.sh"

need_listening "$1" playerctl
place_songs 3

start_player "$player" "$work/tones" 100
start_listening seek
# 下一首 selects and plays the first song; 播放 plays it again and starts
# the clock that gives the slider its range (10 whole seconds). Before each
# click 播放 starts the song again, so every click finds it at about 1.5 s,
# whatever the click before did, and asks for a place well away from there.
click_control next >/dev/null
sleep 0.5
presses=$work/presses
: >"$presses"
# The player's own position a second after each click (over its media
# controls) tells a click the player ignored from a seek that was not heard.
# The presses of 播放 go into the list too: each ends the span in which the
# click before it is judged.
for x in 200 240 150 175; do
  echo "play $(click_control play)" >>"$presses"
  sleep 1.5
  echo "$x $(click_control slider "$x")" >>"$presses"
  sleep 1
  echo "$x $(playerctl -p qingyou_player position 2>/dev/null)" >>"$work/positions"
  sleep 0.2
done
stop_listening

"$sound_probe" analyse "$work/seek.rec" "$tones" "$per_song" "$presses" >"$work/result"
bad=0
while read -r x _ before after new_ms gone_ms _; do
  want=$((x * 10 / 265))
  reported=$(awk -v x="$x" '$1 == x {print $2}' "$work/positions")
  second=${after#0.}
  if [ "$after" = - ]; then
    echo "click at x=$x (toward ${want} s): no new place was heard; before it: $before; the player's position a second later: ${reported:-?} s"
    bad=1
  elif [ "${after%%.*}" != 0 ] || ((second < want - 1 || second > want + 1)); then
    echo "click at x=$x (toward ${want} s): heard song.second $after, not 0.$want (one beside it allowed)"
    bad=1
  elif [ "$gone_ms" = - ]; then
    echo "click at x=$x: the old place ($before) played on"
    bad=1
  else
    echo "click at x=$x: $before -> $after (new after $new_ms ms, old gone after $gone_ms ms)"
  fi
done < <(grep -v -e '^#' -e '^play ' "$work/result")
[ "$(grep -c -v -e '^#' -e '^play ' "$work/result")" = 4 ] || fail "the analysis did not report the four clicks: $(cat "$work/result")"
[ "$bad" = 0 ] || fail "a click on the progress slider did not move the sound to its place"
pass "four clicks on the slider's groove each moved the sound to the place asked for"
