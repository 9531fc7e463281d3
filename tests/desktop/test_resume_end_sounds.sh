#!/usr/bin/env bash
# Every start of a song is heard, the two ways that need no press of a song:
# 继续 after a pause, 50 times during a 30 s song whose every 0.5 s is a tone
# of its own (paused with the player's own command, then 继续 clicked: the
# song must sound within 300 ms of the click; a click before which the
# pause had not yet silenced the song is reported and not judged, and at
# least 40 must be); and the end-of-song rule, 50 times in list-loop mode
# over five songs of 0.9 s (a tone every 0.3 s): each song ends within the
# tick's second and the next one in the list must follow, none passed over,
# with no more than 0.45 s between the last sound of one and the first of
# the next (the 0.1 s the song leaves of its second, 300 ms, and the
# timer's own slack), each song heard for at least 0.8 s (the next tick
# cuts what a start 100 ms after its tick leaves of the 0.9 s), and never
# two songs sounding together for 75 ms or more.
set -u
. "$(dirname "$0")/desktop-lib.sh"

need_listening "$1" playerctl
bad=0

place_songs 1 30 0.5
start_player "$player" "$work/tones" 100
# 下一首 with nothing selected selects and plays the first song.
click_control next >/dev/null
sleep 0.5
point_at resume
presses=$work/resume.presses pauses=$work/pauses
: >"$presses"
: >"$pauses"
start_listening resume
# Each 继续 is to start from silence: the pause is given 0.6 s to take
# effect, and how long it took is reported below.
for _ in $(seq 50); do
  echo "pause $("$sound_probe" press "$player" --play-pause 2>/dev/null)" >>"$pauses"
  sleep 0.6
  echo "resume $("$sound_probe" click) 0 0 $((per_song - 1))" >>"$presses"
  sleep 0.45
done
stop_listening
starts_heard "$work/resume.rec" "$presses" >"$work/resume.result"
read -r n silent paused median worst < <(awk '{
    n++
    if ($5 != "silent") p++
    else if ($4 == "-" || $4 > 300) s++
    else d[++k] = $4 }
  END {
    for (i = 2; i <= k; i++) { t = d[i]; for (j = i - 1; j >= 1 && d[j] > t; j--) d[j + 1] = d[j]; d[j + 1] = t }
    printf "%d %d %d %s %s\n", n, s, p, k ? d[int((k + 1) / 2)] : "-", k ? d[k] : "-" }' "$work/resume.result")
echo "继续: $n presses, $silent silent, $paused not judged: the song still heard before the press; press to sound: median $median ms, worst $worst ms"
awk '$5 != "silent" { printf "  not paused: 继续 at %s, %s heard just before it\n", $2, $5 }
  $5 == "silent" && ($4 == "-" || $4 > 300) { printf "  silent start: 继续 at %s: %s ms\n", $2, $4 }' "$work/resume.result"
# How long the song was still heard after each pause command had returned,
# up to the 继续 that followed.
read -r pause_median pause_worst < <(paste -d' ' "$pauses" "$presses" | awk '
  NR == FNR { if (NF > 2) at[++w] = $1; next }
  {
    last = $2
    for (i = 1; i <= w; i++) if (at[i] + 0.025 > $2 && at[i] + 0.025 <= $4 - 0.03) last = at[i] + 0.025
    d[++q] = int((last - $2) * 1000 + 0.5)
  }
  END {
    for (i = 2; i <= q; i++) { t = d[i]; for (j = i - 1; j >= 1 && d[j] > t; j--) d[j + 1] = d[j]; d[j + 1] = t }
    printf "%s %s\n", q ? d[int((q + 1) / 2)] : "-", q ? d[q] : "-" }' "$work/resume.rec.windows" -)
echo "pause (the player's command): the song still heard after the command returned: median $pause_median ms, worst $pause_worst ms"
((n == 50 && silent == 0 && n - paused >= 40)) || bad=1
stop_started

rm -rf "$work/tones"
place_songs 5 0.9 0.3
count=5
start_player "$player" "$work/tones" 100
pc() { playerctl -p qingyou_player "$@" 2>&1; }
for _ in $(seq 50); do pc status >/dev/null 2>&1 && break; sleep 0.1; done
# 列表循环模式, chosen through the media controls' loop status.
pc loop Playlist >/dev/null
[ "$(pc loop)" = Playlist ] || fail "the player did not take list-loop mode: $(pc loop)"
start_listening ends
# 下一首 selects the first song; 播放 plays it and starts the clock whose
# ticks apply the end-of-song rule.
click_control next >/dev/null
sleep 0.3
click_control play >/dev/null
sleep 53
stop_listening
"$sound_probe" windows "$work/ends.rec" "$tones" >"$work/ends.windows" || fail "cannot read the recording"
# Each song heard after the first: "SONG BEFORE GAP-MS HEARD-MS", the song
# before it, the gap from the last window with that song to the first with
# this one, and how long the song before was heard.
awk -v n="$per_song" '
  NF > 2 {
    s = int($3 / n)
    if (cur != "" && s != cur) printf "%d %d %d %d\n", s, cur, ($1 - last) * 1000, (last - began) * 1000
    if (cur == "" || s != cur) { cur = s; began = $1 }
    last = $1 + 0.025
  }' "$work/ends.windows" >"$work/ends.changes"
read -r ends wrong late short median worst < <(awk -v c="$count" '{
    n++
    if ($1 != ($2 + 1) % c) w++
    if ($3 > 450) l++
    if ($4 < 800) s++
    g[n] = $3 }
  END {
    for (i = 2; i <= n; i++) { t = g[i]; for (j = i - 1; j >= 1 && g[j] > t; j--) g[j + 1] = g[j]; g[j + 1] = t }
    printf "%d %d %d %d %s %s\n", n, w, l, s, n ? g[int((n + 1) / 2)] : "-", n ? g[n] : "-" }' "$work/ends.changes")
echo "end of song: $ends songs followed the one before: $wrong not the next in the list, $late after more than 0.45 s;" \
  "gap between them: median $median ms, worst $worst ms; $short songs before them heard for less than 0.8 of their 0.9 s"
awk -v c="$count" '$1 != ($2 + 1) % c || $3 > 450 || $4 < 800 {
    printf "  song %d (heard for %d ms) was followed by song %d after %d ms\n", $2, $4, $1, $3 }' "$work/ends.changes"
# A song heard again just after the next one began: the rest of it was
# still queued and played after the start of the next.
awk '{ new[NR] = $1; old[NR] = $2; gap[NR] = $3; heard[NR] = $4 }
  END {
    for (i = 2; i <= NR; i++)
      if (new[i] == old[i - 1] && old[i] == new[i - 1] && heard[i] <= 300 && !told[i - 1]) {
        printf "  song %d sounded again after song %d had begun: song %d for %d ms, then song %d again after %d ms\n",
          new[i], old[i], old[i], heard[i], new[i], gap[i]
        told[i] = 1
      }
  }' "$work/ends.changes"
# Two songs at once: runs of three or more windows (75 ms) in which tones
# of two songs sound, "START MS SONGS". Where one song ends and the next
# begins without a gap, the windows of the two edges each hold a trace of
# the tones near them.
awk -v n="$per_song" '
  { songs = ""; k = 0; delete seen
    for (i = 3; i <= NF; i++) { s = int($i / n); if (!(s in seen)) { seen[s] = 1; songs = songs (k++ ? "+" : "") s } } }
  k > 1 { if (!run) { from = $1; what = songs }; run++; next }
  run > 2 { printf "%.3f %d %s\n", from, run * 25, what }
  { run = 0 }' "$work/ends.windows" >"$work/ends.together"
together=$(wc -l <"$work/ends.together")
echo "two songs at once, for 75 ms or more: $together times"
awk '{ printf "  songs %s sounded together for %d ms from %s\n", $3, $2, $1 }' "$work/ends.together"
((ends >= 50 && wrong == 0 && late == 0 && short == 0 && together == 0)) || bad=1

[ "$bad" = 0 ] || fail "a start of a song was not heard in time"
pass "50 starts through 继续 and 50 through the end-of-song rule, each heard in time"
