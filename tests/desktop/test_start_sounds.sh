#!/usr/bin/env bash
# Every start of a song is heard: 50 presses each of 播放, 下一首 and 上一首
# on five songs of 3 s whose every 0.2 s is a tone of its own. After each
# press the start of the song it asks for (its first 0.2 s) must sound on
# the monitor within 300 ms. The presses come 0.45 s apart, so the song
# before a press stands at least two parts in and cannot pass for the new
# start; 下一首 on the last song plays that song again.
set -u
. "$(dirname "$0")/desktop-lib.sh"

player=$1
[ -x "$player" ] || fail "no player at '$player'"
for tool in sox lame import convert; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
sound_server
need_sound_probe
place_songs 5 3 0.2
count=5

start_player "$player" "$work/tones" 100
start_listening starts
presses=$work/presses
: >"$presses"
# press LABEL SONG: a click where the pointer stands, then the pause
# before the next one.
press() {
  echo "$1 $("$sound_probe" click) $2 0 0" >>"$presses"
  sleep 0.45
}
# 下一首 with nothing selected selects and plays the first song.
click_control next >/dev/null
sleep 0.6
point_at play
for _ in $(seq 50); do press play 0; done
# 下一首 climbs to the last song and, in the first ten rounds, presses once
# more onto it; 上一首 comes back down to the first song (once more would
# clear the selection, and nothing is to be heard then).
song=0
for round in $(seq 13); do
  point_at next
  for _ in $(seq $((round <= 10 ? count : count - 1))); do
    song=$((song + 1 < count ? song + 1 : song))
    press next "$song"
  done
  point_at previous
  for _ in $(seq $((count - 1))); do
    song=$((song - 1))
    press previous "$song"
  done
done
stop_listening
starts_heard "$work/starts.rec" "$presses" >"$work/result"

bad=0
for label in play next previous; do
  read -r n silent median worst < <(awk -v l="$label" '$1 == l {
      n++; if ($4 == "-" || $4 > 300) s++; else d[++k] = $4 }
    END {
      for (i = 2; i <= k; i++) { t = d[i]; for (j = i - 1; j >= 1 && d[j] > t; j--) d[j + 1] = d[j]; d[j + 1] = t }
      printf "%d %d %s %s\n", n, s, k ? d[int((k + 1) / 2)] : "-", k ? d[k] : "-" }' "$work/result")
  echo "$label: $n presses, $silent silent; press to the song's start heard: median $median ms, worst $worst ms"
  ((n >= 50)) || { echo "  $label: $n presses stamped, not 50"; bad=1; }
  ((silent == 0)) || bad=1
done
awk '$4 == "-" || $4 > 300 { printf "  silent start: %s at %s toward song %d: %s ms; before it: %s\n", $1, $2, $3, $4, $5 }' "$work/result"
[ "$bad" = 0 ] || fail "a start of a song was not heard within 300 ms"
pass "every start through 播放, 下一首 and 上一首 was heard within 300 ms"
