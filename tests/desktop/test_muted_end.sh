#!/usr/bin/env bash
# A muted song that ends with no play mode chosen stops its stream. Each
# row starts the player afresh (the mode is not stored, so none is chosen),
# selects the last of three songs, plays it muted and lets it end:
#   after:  播放, then 静音 0.6 s later, once the song is heard;
#   before: 下一首 (a song must be open for 静音 to take), 静音, then the
#           last song selected and 播放.
# The player's sink input must then be corked (pactl, looked at every
# 70 ms or so) within 1 s of the song's end and not before it, and be gone
# 3 s after the cork (the idle close). Over the 5 s after that the player
# must wait: its main thread wakes only for its two timers of a second,
# the tick and the media controls' poll, its other threads at most twice
# in all, and it takes at most 100 ms of CPU. Then 静音 again and 播放 must
# sound the song anew within 500 ms.
#
# The end of a song that is heard is its first sound after 播放 plus its
# length; a song muted before 播放 is never heard, so its end lies between
# 播放 plus its length and that plus the 300 ms a start may take.
set -u
. "$(dirname "$0")/desktop-lib.sh"

need_listening "$1" playerctl pactl python3
# LENGTH WHEN: the last song's length in seconds, and whether 静音 comes
# after or before 播放.
rows=("2.3 after" "4.0 after" "2.3 before" "4.0 before")
tones=400:160:3

pc() { playerctl -p qingyou_player "$@" 2>&1; }

# select_last: the first item of the list clicked, 8 px into its first row,
# then End.
select_last() {
  read_menu_top
  xdotool mousemove --window "$player_window" 20 $((menu_top + 125 + 8)) click 1
  sleep 0.2
  xdotool key End
  sleep 0.2
}

bad=0
results=$work/results
: >"$results"
for row in "${rows[@]}"; do
  read -r length when <<<"$row"
  songs_dir=$work/songs-$length
  [ -d "$songs_dir" ] || "$(dirname "$0")/make-tone-songs" "$songs_dir" 3 "2,2,$length" 10 >/dev/null ||
    fail "the tone songs could not be made (sox, lame)"
  start_player "$player" "$songs_dir" 100
  for _ in $(seq 50); do pc status >/dev/null 2>&1 && break; sleep 0.1; done
  [ "$(pc loop)" = None ] || fail "$row: a fresh player has a play mode: $(pc loop)"
  label="$length s, 静音 $when 播放"
  rec=$work/rec-$length-$when
  start_listening "rec-$length-$when"
  case $when in
    after)
      select_last
      played=$(click_control play)
      sleep 0.6
      muted=$(click_control mute)
      ;;
    before)
      click_control next >/dev/null
      sleep 0.6
      muted=$(click_control mute)
      sleep 0.3
      select_last
      played=$(click_control play)
      ;;
  esac
  title=$(pc metadata xesam:title)
  [ "$title" = tone3.mp3 ] || fail "$label: 播放 did not play the last song: $title"
  # The sink input's state, looked at 50 ms after each look ended, each
  # stamped before and after: "BEFORE AFTER STATE", STATE yes, no or gone;
  # until it is gone or 3 s past the latest end and the idle time. Then
  # "switches ..." with the player's context switches over 5 s.
  python3 - "$player_pid" "$(awk -v p="$played" -v l="$length" 'BEGIN { print p + l + 0.3 + 1 + 3 + 3 }')" \
    >"$work/watch" <<'PY' || fail "$label: the watch failed"
import glob, os, re, subprocess, sys, time
pid, until = sys.argv[1], float(sys.argv[2])
# The Corked line of the player's sink input, or "gone" when it has none.
def look():
    listing = subprocess.run(["pactl", "list", "sink-inputs"], capture_output=True, text=True,
                             env=dict(os.environ, LC_ALL="C")).stdout
    for block in listing.split("Sink Input #")[1:]:
        if f'application.process.id = "{pid}"' in block:
            corked = re.search(r"^\s*Corked: (\S+)", block, re.M)
            return corked.group(1) if corked else "?"
    return "gone"
seen = False
while time.monotonic() < until:
    before = time.monotonic()
    state = look()
    print(f"{before:.3f} {time.monotonic():.3f} {state}", flush=True)
    seen = seen or state == "no"
    if state == "gone" and seen:
        break
    time.sleep(0.05)
# Each thread's voluntary and involuntary context switches, by its id and
# name, and the process's CPU time in clock ticks.
def switches():
    counts = {}
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            name = open(f"{task}/comm").read().strip()
            fields = dict(l.split(":") for l in open(f"{task}/status") if "ctxt_switches" in l)
        except OSError:
            continue
        counts[(os.path.basename(task), name)] = (int(fields["voluntary_ctxt_switches"]),
                                                   int(fields["nonvoluntary_ctxt_switches"]))
    stat = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return counts, int(stat[11]) + int(stat[12])
# Over 5 s from half a second after the close, or after the watch where
# none came.
time.sleep(0.5)
first, cpu = switches()
time.sleep(5)
last, cpu_last = switches()
woke = {task: [n - m for n, m in zip(counts, first.get(task, (0, 0)))] for task, counts in last.items()}
main = sum(n[0] for task, n in woke.items() if task[0] == pid)
others = sum(n[0] for task, n in woke.items() if task[0] != pid)
preempted = sum(n[1] for n in woke.values())
ms = (cpu_last - cpu) * 1000 // os.sysconf("SC_CLK_TCK")
print(f"switches {main} {others} {preempted} {ms} "
      + " ".join(f"{name}:{n[0]}+{n[1]}" for (_, name), n in woke.items() if n[0] or n[1]))
PY
  # Unmuted, 播放 must sound the song again: a new stream after the close.
  click_control mute >/dev/null
  sleep 0.3
  again=$(click_control play)
  sleep 1
  stop_listening
  "$sound_probe" windows "$rec.rec" "$tones" >"$rec.windows" || fail "$label: cannot read the recording"
  # FIRST: the first window after 播放 in which the last song (tone 2)
  # sounds; LOUD: the last window from 0.3 s after 静音 up to the second
  # 播放 in which anything sounds; AGAIN: ms from the second 播放 to the
  # song heard.
  read -r first loud again_ms < <(awk -v p="$played" -v m="$muted" -v a="$again" '
    NF > 2 && $1 >= p && $1 + 0.025 <= a && $3 == 2 && first == "" { first = $1 }
    NF > 2 && $1 >= m + 0.3 && $1 + 0.025 <= a { loud = $1 }
    NF > 2 && $1 + 0.025 > a && $3 == 2 && again == "" { again = int(($1 - a) * 1000 + 0.5) }
    END { print (first == "" ? "-" : first), (loud == "" ? "-" : loud), (again == "" ? "-" : again) }' "$rec.windows")
  read -r verdict text < <(python3 - "$work/watch" "$when" "$length" "$played" "$first" "$loud" "$again_ms" <<'PY'
import sys
watch, when, length, played, first, loud, again = sys.argv[1:]
length, played = float(length), float(played)
lines = [l.split() for l in open(watch)]
looks = [(float(l[0]), float(l[1]), l[2]) for l in lines if l[0] != "switches"]
woke = [(int(l[1]), int(l[2]), int(l[3]), int(l[4]), " ".join(l[5:])) for l in lines if l[0] == "switches"]
faults = []
# The song's end lies between lo and hi.
if when == "before":
    lo, hi = played + length, played + length + 0.3
elif first == "-":
    faults.append("the song was not heard before 静音")
    lo, hi = played + length, played + length + 0.3
else:
    lo = hi = float(first) + length
if loud != "-":
    faults.append(f"heard {float(loud) - played:.2f} s after 播放 though muted")
# The stop happened after the last look that saw the stream playing began,
# and before the look after it ended.
playing = [l for l in looks if l[2] == "no"]
after = [l for l in looks if playing and l[0] > playing[-1][0]]
corked = next((l for l in after if l[2] == "yes"), None)
closed = next((l for l in after if l[2] == "gone"), None)
if not playing:
    faults.append("the stream was never seen playing")
elif not after:
    faults.append(f"still playing {playing[-1][0] - hi:.1f} s after the end")
else:
    if after[0][1] < lo - 0.05:
        faults.append(f"stopped {lo - after[0][1]:.2f} s before the end")
    if playing[-1][0] > hi + 1.0:
        faults.append(f"still playing {playing[-1][0] - hi:.2f} s after the end")
    if closed is None:
        faults.append(f"stopped ({after[0][2]}) and never closed")
    elif corked is not None and not 2.9 <= closed[1] - corked[0] <= 4.0:
        faults.append(f"closed {closed[1] - corked[0]:.2f} s after the cork")
# A wake ends in a voluntary switch, when the thread waits again; an
# involuntary one only parts a wake that the CPU was wanted for elsewhere.
# The main thread has two timers of a second, the tick and the media
# controls' poll, which fall together or half a second apart: at most 10
# wakes in the 5 s, and one more where the count began between the two.
rate = f"{woke[0][0] / 5:.1f} + {woke[0][1] / 5:.1f}" if woke else "-"
if not woke:
    faults.append("no wake count")
elif woke[0][0] > 11 or woke[0][1] > 2 or woke[0][3] > 100:
    faults.append(f"woke {rate} times a second after the stop, {woke[0][3]} ms of CPU in 5 s ({woke[0][4]})")
if again == "-" or int(again) > 500:
    faults.append(f"播放 after the close sounded after {again} ms")
stop = f"{after[0][1] - lo:+.2f} s from the end ({after[0][2]})" if after else "never"
shut = f"{closed[1] - corked[0]:.2f} s after the cork" if corked and closed else "-"
ends = f"{lo - played:.2f}" + ("" if hi == lo else f" to {hi - played:.2f}")
print("FAIL" if faults else "ok",
      f"end {ends} s after 播放; stopped {stop}; closed {shut};"
      f" {rate} wakes a second (main thread + others)"
      + (f", {woke[0][2]} preempted, {woke[0][3]} ms of CPU in 5 s" if woke else "")
      + f"; played again after {again} ms"
      + (": " + "; ".join(faults) if faults else ""))
PY
  )
  echo "$verdict: $label: $text" | tee -a "$results"
  [ "$verdict" = ok ] || bad=1
  stop_started
done
[ "$bad" = 0 ] || fail "a muted song's end did not stop its stream: $(grep -c '^FAIL' "$results") rows of ${#rows[@]}"
pass "${#rows[@]} muted ends with no play mode: each stream corked within 1 s of the end, closed 3 s later," \
  "the player quiet"
