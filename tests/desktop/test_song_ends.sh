#!/usr/bin/env bash
# The next song follows at once when a song ends: twelve songs, each one
# tone of its own, whose lengths spread over the fractions of a second and
# include whole seconds (2.00, 3.00), played by the end-of-song rule in the
# three play modes, one after another in one process:
#   单曲循环: the first song (2.00 s) replayed for 12 s;
#   列表循环: through the list and back to its first song;
#   顺序播放: through the list again, to the pause after its last song.
# Every next song (or the replayed one) must sound within 1.1 s of the
# last sound of the song before (the tick's second plus 100 ms), be the
# one the mode asks for, and no song may sound for less than its whole
# seconds (the rule moves on only once its position reaches them).
set -u
. "$(dirname "$0")/desktop-lib.sh"

need_listening "$1" playerctl
lengths=(2.00 2.13 3.00 2.26 2.05 2.39 2.52 2.00 2.65 2.78 2.91 2.97)
count=${#lengths[@]}
# One part a song: a PART longer than every song.
lengths_list=$(IFS=,; echo "${lengths[*]}")
place_songs "$count" "$lengths_list" 10

start_player "$player" "$work/tones" 100
pc() { playerctl -p qingyou_player "$@" 2>&1; }
for _ in $(seq 50); do pc status >/dev/null 2>&1 && break; sleep 0.1; done
# wait_title NAME SECONDS: until the media controls name the song playing.
wait_title() {
  local end=$((SECONDS + $2))
  while ((SECONDS <= end)); do
    [ "$(pc metadata xesam:title)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
pc loop Track >/dev/null
[ "$(pc loop)" = Track ] || fail "the player did not take single-song mode: $(pc loop)"
start_listening ends
# 下一首 selects the first song; 播放 plays it again and starts the clock
# whose ticks apply the end-of-song rule.
click_control next >/dev/null
sleep 0.3
played=$(click_control play)
sleep 12
pc loop Playlist >/dev/null
[ "$(pc loop)" = Playlist ] || fail "the player did not take list-loop mode: $(pc loop)"
wait_title "tone$count.mp3" 90 || fail "list-loop mode did not reach the last song: $(pc metadata xesam:title)"
wait_title tone01.mp3 15 || fail "list-loop mode did not come back to the first song: $(pc metadata xesam:title)"
pc loop None >/dev/null
[ "$(pc loop)" = None ] || fail "the player did not take sequential mode: $(pc loop)"
wait_title "tone$count.mp3" 90 || fail "sequential mode did not reach the last song: $(pc metadata xesam:title)"
end=$((SECONDS + 15))
while [ "$(pc status)" != Paused ] && ((SECONDS <= end)); do sleep 0.1; done
[ "$(pc status)" = Paused ] || fail "sequential mode did not pause after the last song: $(pc status)"
sleep 0.5
stop_listening

"$sound_probe" windows "$work/ends.rec" "$tones" >"$work/ends.windows" || fail "cannot read the recording"
# Runs of one song's tone, broken by 75 ms or more of silence or by
# another song: "SONG START END", in seconds. Windows of less than 75 ms
# whose loudest tone is another song's, after 播放 and before the song
# sounds again, are a dropout of the song: "SONG TIME MS" in dropouts.
# They are told, not judged: a recorder kept from the CPU now and then
# loses a few ms of the monitor, and that reads the same.
awk -v dropouts="$work/dropouts" -v played="$played" '{ t[++w] = $1; top[w] = NF > 2 ? $3 : -1 }
  END {
    for (i = 1; i <= w; i++) {
      if (top[i] < 0) continue
      s = top[i]
      if (cur != "" && s != cur && t[i] - last < 0.075 && t[i] > played + 0.2) {
        for (j = i + 1; j <= w && t[j] < last + 0.075 && top[j] != cur; j++) ;
        if (j <= w && t[j] < last + 0.075) { printf "%d %.3f %d\n", cur, last, (t[j] - last) * 1000 + 0.5 > dropouts; last = t[j] + 0.025; i = j; continue }
      }
      if (cur != "" && (s != cur || t[i] - last >= 0.075)) printf "%d %.3f %.3f\n", cur, began, last
      if (cur == "" || s != cur || t[i] - last >= 0.075) { cur = s; began = t[i] }
      last = t[i] + 0.025
    }
    if (cur != "") printf "%d %.3f %.3f\n", cur, began, last
  }' "$work/ends.windows" >"$work/runs"
# Each song end: "SONG NEXT GAP-MS HEARD-MS LENGTH", the song, the one
# after it, the silence between, how long the song was heard and its
# length. No end of the rule: a run over before 播放 (the 下一首 that 播放
# cut short), the last song of the list, and what sounds of it after it
# ended, where the player loads it again and pauses it at its start.
awk -v lengths="${lengths[*]}" -v c="$count" -v played="$played" '
  BEGIN { split(lengths, len, " ") }
  { song[NR] = $1; from[NR] = $2; to[NR] = $3 }
  END {
    n = NR
    while (n > 1 && song[n] == c - 1 && song[n - 1] == c - 1 && to[n] - from[n] < 0.5) n--
    for (k = 1; k < n; k++) {
      if (to[k] <= played + 0.2) continue
      printf "%d %d %d %d %s\n", song[k], song[k + 1], (from[k + 1] - to[k]) * 1000, (to[k] - from[k]) * 1000, len[song[k] + 1]
    }
  }' "$work/runs" >"$work/result"
read -r ends wrong late short median worst < <(awk -v c="$count" '{
    n++
    if ($2 != ($1 + 1) % c && !($2 == $1 && $1 == 0)) w++
    if ($3 > 1100) l++
    if ($4 < int($5) * 1000 - 50) s++
    g[n] = $3 }
  END {
    for (i = 2; i <= n; i++) { t = g[i]; for (j = i - 1; j >= 1 && g[j] > t; j--) g[j + 1] = g[j]; g[j + 1] = t }
    printf "%d %d %d %d %s %s\n", n, w, l, s, n ? g[int((n + 1) / 2)] : "-", n ? g[n] : "-" }' "$work/result")
echo "song ends: $ends, $wrong not followed by the song the mode asks for, $late by the next song after more than 1.1 s," \
  "$short heard for less than their whole seconds; last sound to next sound: median $median ms, worst $worst ms"
awk -v c="$count" '$2 != ($1 + 1) % c && !($2 == $1 && $1 == 0) || $3 > 1100 || $4 < int($5) * 1000 - 50 {
    printf "  song %d (%s s, heard for %d ms) was followed by song %d after %d ms\n", $1, $5, $4, $2, $3 }' "$work/result"
touch "$work/dropouts"
drops=$(wc -l <"$work/dropouts")
echo "dropouts inside a song (another song's tone the loudest for less than 75 ms): $drops"
awk '{ printf "  song %d: another tone for %d ms at %s\n", $1, $3, $2 }' "$work/dropouts"
# 单曲循环 for 12 s gives at least three replays, each list mode eleven
# song ends.
((ends >= 25)) || fail "only $ends song ends were heard, not at least 25: $(cat "$work/runs")"
((wrong == 0 && late == 0 && short == 0)) || fail "a next song did not follow at once"
pass "$ends song ends in the three play modes, each next song heard within 1.1 s"
