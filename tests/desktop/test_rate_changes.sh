#!/usr/bin/env bash
# A song at another sample rate or channel count than the one before is
# heard from its start: five songs of 2.5 s at 44.1 kHz, 48 kHz, 22.05 kHz
# mono, 32 kHz and 44.1 kHz, every half second a tone of its own, so the
# first half second is each song's opening. Reached by 下一首 and 上一首
# (up the list and down again, twice: every change both ways) and by the
# end-of-song rule in 列表循环 mode (twice through the list), each song
# must first sound with its opening, within 100 ms of the press or of the
# tick, and its opening must sound for at least 425 ms (the half second
# less the 50 ms that may be lost and one 25 ms window of reading).
#
# The ticks are not seen from outside. The clock starts at the press of
# 播放, so the ticks keep one phase against its whole seconds, shifted by
# what the press's handling, the toolkit's coarse timer and the
# recording's time base add, the same for every tick. That phase is read
# as the median over the run's starts by the rule; each start by the rule
# must come within 100 ms of its tick so placed (a start 1.4 s late lands
# 400 ms off the phase) and two or three ticks after the song before
# started (its position reads 2 s at the second tick or the third: the
# ticks fall on its whole seconds).
set -u
. "$(dirname "$0")/desktop-lib.sh"

need_listening "$1" playerctl
formats=(44100:2 48000:2 22050:1 32000:2 44100:2)
count=${#formats[@]}
QY_TONE_FORMATS=$(IFS=,; echo "${formats[*]}") place_songs "$count" 2.5 0.5

start_player "$player" "$work/tones" 100
pc() { playerctl -p qingyou_player "$@" 2>&1; }
for _ in $(seq 50); do pc status >/dev/null 2>&1 && break; sleep 0.1; done
pc loop Playlist >/dev/null
[ "$(pc loop)" = Playlist ] || fail "the player did not take list-loop mode: $(pc loop)"
starts=$work/starts
: >"$starts"
start_listening rates
# 下一首 with nothing selected selects and plays the first song.
echo "next $(click_control next) 0 0" >>"$starts"
song=0
for _ in 1 2; do
  for way in next previous; do
    point_at "$way"
    for _ in $(seq $((count - 1))); do
      sleep 1.5
      [ "$way" = next ] && song=$((song + 1)) || song=$((song - 1))
      echo "$way $("$sound_probe" click) $song 0" >>"$starts"
    done
  done
done
# The first song, reached by the last 上一首, has ended when 播放 is
# pressed, so its start is a new one.
sleep 2.5
# 播放 on the first song starts it and the clock; each next song follows
# by the end-of-song rule.
played=$(click_control play)
echo "play $played 0 0" >>"$starts"
sleep $((6 * count + 2))
stop_listening

"$sound_probe" windows "$work/rates.rec" "$tones" >"$work/rates.windows" || fail "cannot read the recording"
# For each start, "WAY SONG MS PART OPENING-MS TICKS": the ms from the
# press (or from its tick, as placed below) to the first window with any part of the
# song ("-" when none came), the part heard first, the ms from the first
# window with its opening to the first with its second part ("-" when
# either never came), and for a start by the rule the ticks since the
# start of the song before. The presses come from the file of starts; the
# starts by the rule are looked for after the 播放: each song of the list
# in turn, from 1.5 s after the song before first sounded.
awk -v n="$per_song" -v c="$count" -v played="$played" -v rule=$((2 * count)) '
  NR == FNR { start[++w] = $1; top[w] = NF > 2 ? $3 : -1; next }
  { way[++p] = $1; at[p] = $2; song[p] = $3 }
  # heard(FROM, SONG, SPAN): first (the first window, from FROM on for
  # SPAN s, whose loudest tone is a part of SONG), part (that part) and
  # opening (from the first window where the opening is the loudest to the
  # first where the second part is). A tone counts where it is the
  # loudest: the windows where a tone sets in or stops hold a trace of
  # every tone near it.
  function heard(from, s, span,   i, tone, open, second) {
    first = ""; part = "-"; opening = "-"; open = ""; second = ""
    for (i = 1; i <= w; i++) {
      if (start[i] + 0.025 <= from || start[i] >= from + span) continue
      tone = top[i]
      if (first == "" && tone >= 0 && int(tone / n) == s) { first = start[i]; part = tone % n }
      if (open == "" && tone == s * n) open = start[i]
      if (open != "" && second == "" && top[i] == s * n + 1) second = start[i]
    }
    if (open != "" && second != "") opening = int((second - open) * 1000 + 0.5)
  }
  function ms(from, to,   d) { d = (to - from) * 1000; return d < 0 ? 0 : int(d + 0.5) }
  END {
    for (k = 1; k <= p; k++) {
      heard(at[k], song[k], 1.5)
      printf "%s %d %s %s %s -\n", way[k], song[k], first == "" ? "-" : ms(at[k], first), part, opening
      if (way[k] == "play") { last = first; tick = 0 }
    }
    # The starts by the rule, each looked for from 1.5 s after the last
    # song heard start, over 5 s and 3 s more for each song between them
    # that was never heard.
    missed = 0
    for (j = 1; j <= rule && last != ""; j++) {
      heard(last + 1.5, j % c, 5 + 3 * missed)
      x[j] = first == "" ? "" : first - played; fpart[j] = part; fopening[j] = opening
      if (first == "") missed++
      else { last = first; missed = 0 }
    }
    # The phase: the circular median of the fractions of a second of the starts,
    # from -0.5 to 0.5 s.
    k = 0
    for (j = 1; j <= rule; j++) if (x[j] != "") d[++k] = wrap(x[j])
    for (i = 2; i <= k; i++) { t = d[i]; for (m = i - 1; m >= 1 && d[m] > t; m--) d[m + 1] = d[m]; d[m + 1] = t }
    phase = k ? d[int((k + 1) / 2)] : 0
    printf "phase %d\n", phase * 1000 + (phase < 0 ? -0.5 : 0.5)
    # The ticks since the song before are told only where that one was
    # heard.
    tick = 0
    for (j = 1; j <= rule; j++) {
      if (x[j] == "") { printf "tick %d - - - -\n", j % c; tick = ""; continue }
      t = int(x[j] - phase + 0.5)
      r = x[j] - phase - t
      printf "tick %d %d %s %s %s\n", j % c, r * 1000 + (r < 0 ? -0.5 : 0.5), fpart[j], fopening[j], tick == "" ? "-" : t - tick
      tick = t
    }
  }
  # wrap(X): X less its whole seconds, from -0.5 to 0.5.
  function wrap(v) { v -= int(v); if (v < 0) v += 1; return v >= 0.5 ? v - 1 : v }
  ' "$work/rates.windows" "$starts" >"$work/result"
phase=$(sed -n 's/^phase //p' "$work/result")
echo "the ticks, as the starts by the rule place them: ${phase} ms off the whole seconds from the press of 播放"
sed -i '/^phase /d' "$work/result"
bad=0
for way in next previous play tick; do
  read -r n silent late cut median worst < <(awk -v l="$way" '$1 == l {
      n++
      if ($3 == "-") s++
      else { if ($3 > 100 || $3 < -100 || (l == "tick" && $6 != "-" && $6 != 2 && $6 != 3)) late++; if ($4 != 0 || $5 == "-" || $5 < 425) c++; d[++k] = $3 } }
    END {
      for (i = 2; i <= k; i++) { t = d[i]; for (j = i - 1; j >= 1 && d[j] > t; j--) d[j + 1] = d[j]; d[j + 1] = t }
      printf "%d %d %d %d %s %s\n", n, s, late, c, k ? d[int((k + 1) / 2)] : "-", k ? d[k] : "-" }' "$work/result")
  echo "$way: $n starts, $silent silent, $late late, $cut without their opening's first 50 ms; start to sound: median $median ms, worst $worst ms"
  ((silent == 0 && late == 0 && cut == 0)) || bad=1
done
awk -v f="${formats[*]}" 'BEGIN { split(f, format, " ") }
  $3 == "-" || $3 > 100 || $3 < -100 || ($1 == "tick" && $6 != "-" && $6 != 2 && $6 != 3) || $4 != 0 || $5 == "-" || $5 < 425 {
    printf "  %s to song %d (%s): first heard after %s ms%s, at part %s; its opening heard for %s ms\n", $1, $2, format[$2 + 1], $3,
      $1 == "tick" ? " from its tick, " $6 " ticks after the song before" : "", $4, $5 }' "$work/result"
[ "$bad" = 0 ] || fail "a song at another rate or channel count was not heard from its start in time"
pass "every song at another rate or channel count was heard from its opening, in time"
