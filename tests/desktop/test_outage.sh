#!/usr/bin/env bash
# The sound server goes away while a song plays, for 1, 2, 5 and 30 s, early
# in the song, in its middle and within its last 2 s, in songs of 2 s and of
# 20 s. Each time: the position the engine holds while the server is away is
# the place last heard (within 0.25 s), the song plays on from there once
# the server is back (its next tone change or its end is heard when that
# place says it should be), and the song ends only once its last second was
# heard. The engine is driven as the player drives it (engine_shell, a tick
# a second); what is heard comes from the sink's monitor.
#
# The server comes back through restart_heard, so that a recorder hears it
# from the moment the player can reach it. How soon sound comes back is
# held to 1 s plus what the server's start costs mpv, measured in the same
# run (nothing on either server here).
set -u
. "$(dirname "$0")/desktop-lib.sh"

player=$1
for tool in sox lame pactl python3 mpv; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
restart=${QY_SESSION_DIR:-}/pulse-restart
[ -x "$restart" ] || fail "the session offers no sound server restart ($restart)"
need_engine_shell


# What the server's start costs a client that connects as it answers:
# mpv started then, against mpv started once the server has settled.
read -r tones20 _ < <("$(dirname "$0")/make-tone-songs" "$work/s20" 1 20)
read -r tones2 _ < <("$(dirname "$0")/make-tone-songs" "$work/s2" 1 2)
mpv_delay() { # SETTLE: seconds from the server's answer (plus SETTLE) to mpv heard
  local rec=$work/mpv-$1.rec started
  restart_heard 0 "$rec"
  sleep "$1"
  started=$("$sound_probe" now)
  mpv --no-config --no-video --ao=pulse --length=1.5 "$work/s20/tone1.mp3" >/dev/null 2>&1
  sleep 0.3
  kill "$heard_pid"; wait "$heard_pid" 2>/dev/null
  "$sound_probe" windows "$rec" "$tones20" |
    awk -v t="$started" '$1 >= t && NF > 2 { printf "%.3f\n", $1 - t; exit }'
}
settled=$(mpv_delay 3)
fresh=$(mpv_delay 0)
[ -n "$settled" ] && [ -n "$fresh" ] || fail "mpv was not heard on this server"
start_cost=$(awk -v a="$fresh" -v b="$settled" 'BEGIN { d = a - b; printf "%.3f", (d > 0 ? d : 0) }')
echo "mpv heard ${settled} s after its start on a settled server, ${fresh} s on one that just answered: the server's start costs ${start_cost} s"

mkfifo "$work/commands"
# run NAME SONG-FOLDER TONES SECONDS PLACE:DOWN...: plays the song once,
# stopping the server for DOWN seconds once the engine says PLACE.
run() {
  local name=$1 folder=$2 tones=$3 seconds=$4 at down
  shift 4
  start_listening "$name"
  "$QY_ENGINE_SHELL" 500 <"$work/commands" >"$work/$name.log" 2>&1 &
  local shell=$!
  exec 9>"$work/commands"
  : >"$work/$name.outages"
  echo "open $folder/tone1.mp3" >&9
  echo "play -1" >&9
  for outage in "$@"; do
    at=${outage%%:*} down=${outage#*:}
    # Once the engine has told a position past PLACE.
    local end=$((SECONDS + 40))
    until awk -v p="$at" '$2 == "tick" && $3 >= p * 1000 { found = 1 } END { exit !found }' \
            <(tail -n 1 "$work/$name.log") || ((SECONDS > end)); do
      sleep 0.02
    done
    local before after
    before=$("$sound_probe" now)
    n=$(wc -l <"$work/$name.outages")
    restart_heard "$down" "$work/$name.after$n.rec"
    after=$("$sound_probe" now)
    echo "$before $after $down" >>"$work/$name.outages"
  done
  wait_for "$work/$name.log" ' end ' $((seconds + 15)) || fail "$name: the song never ended"
  sleep 0.5
  echo quit >&9
  exec 9>&-
  for _ in $(seq 200); do kill -0 "$shell" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$shell" 2>/dev/null; then
    kill -9 "$shell"
    fail "$name: the engine did not quit within 10 s of being told to: $(tail -n 3 "$work/$name.log")"
  fi
  wait "$shell"
  stop_listening
  pkill -f "sound_probe record $work/$name.after" 2>/dev/null
  sleep 0.2
  for rec in "$work/$name".rec "$work/$name".after*.rec; do
    [ -e "$rec" ] && "$sound_probe" windows "$rec" "$tones" >"${rec%.rec}.windows"
  done
  python3 - "$work/$name" "$seconds" "$start_cost" "$name" <<'PY' ||
import os, sys
base, seconds, start_cost, name = sys.argv[1:]
seconds, start_cost = int(seconds), float(start_cost)
log_file, outages_file = base + '.log', base + '.outages'

def read_heard(windows_file):
    """(time, tone) for every window, tone None for silence."""
    heard = []
    for line in open(windows_file):
        if line.startswith('#'):
            continue
        w = line.split()
        heard.append((float(w[0]), int(w[2]) if len(w) > 2 else None))
    return heard
main_heard = read_heard(base + '.windows')
heard = main_heard
ticks = [(float(l.split()[0]), int(l.split()[2])) for l in open(log_file) if ' tick ' in l]
ends = [float(l.split()[0]) for l in open(log_file) if ' end ' in l]
outages = [tuple(map(float, l.split())) for l in open(outages_file)]

def events_between(start, stop):
    """(time, place) for each tone change heard and for the song's end."""
    out, last = [], None
    for t, tone in heard:
        if t < start or t >= stop:
            continue
        if tone == 0 and last is None:
            out.append((t, 0.0))
        if tone is not None and last is not None and tone == last + 1:
            out.append((t, float(tone)))
        if tone is None and last == seconds - 1:
            out.append((t, float(seconds)))
        last = tone
    return out

bad = 0
for i, (down, back, length) in enumerate(outages):
    label = f"{name}: {length:g} s outage"
    # The place heard when the server went: the last tone change before it,
    # plus the time from that change to the last window heard.
    before = [e for e in events_between(0, down)]
    sounding = [t for t, tone in heard if tone is not None and t < down]
    if not before or not sounding:
        print(f"FAIL: {label}: nothing was heard before the server went"); bad += 1; continue
    t0, p0 = before[-1]
    place = p0 + (sounding[-1] + 0.025 - t0)
    # Only while no server can answer: PipeWire's comes back before the
    # recorder hears it, and the player may be playing on it by then.
    held = [p for t, p in ticks if down + 0.3 < t < min(back, down + length)]
    held_at = held[-1] / 1000 if held else None
    label += f" at {place:.2f} s"
    if held_at is None or abs(held_at - place) > 0.25:
        print(f"FAIL: {label}: the engine holds {held_at} s while the server is away"); bad += 1; continue
    # After the server is back: the first tone change (or the end) heard
    # says when the song went on from the place held.
    stop = outages[i + 1][0] if i + 1 < len(outages) else float('inf')
    after_file = f'{base}.after{i}.windows'
    heard = read_heard(after_file) if os.path.exists(after_file) else main_heard
    after = events_between(back - 1.5, stop)
    heard = main_heard
    after = [e for e in after if e[1] > held_at]
    if not after:
        print(f"FAIL: {label}: the song did not play on after the server came back"); bad += 1; continue
    t1, p1 = after[0]
    resumed = t1 - (p1 - held_at)
    late = resumed - back
    if not (down + length - 0.2 <= resumed and late <= 1.0 + start_cost + 0.1):
        print(f"FAIL: {label}: the song went on from {held_at:.2f} s {late:+.2f} s from the server's answer"); bad += 1; continue
    print(f"ok: {label}: held {held_at:.2f} s, went on from there {late:+.2f} s from the server's answer")
last_file = f'{base}.after{len(outages) - 1}.windows'
heard = read_heard(last_file) if os.path.exists(last_file) else main_heard
heard_end = [t for t, p in events_between(0, float('inf')) if p == seconds]
if not ends:
    print(f"FAIL: {name}: the engine never told the end"); bad += 1
elif heard_end and ends[0] < heard_end[-1] - 0.3:
    print(f"FAIL: {name}: the end was told {heard_end[-1] - ends[0]:.2f} s before the last second was heard"); bad += 1
elif not heard_end:
    print(f"FAIL: {name}: the end of the song was never heard"); bad += 1
else:
    print(f"ok: {name}: the end was told {ends[0] - heard_end[-1]:+.2f} s from the last second heard")
sys.exit(1 if bad else 0)
PY
    failed=1
}

failed=0
for down in ${QY_OUTAGES:-1 2 5 30}; do
  if [ "$down" = 30 ]; then
    # The longest outage costs the most time: the middle and the end of the
    # long song, the middle of the short one.
    run "long-$down" "$work/s20" "$tones20" 20 "9.5:$down" "18.3:$down"
    run "short-$down" "$work/s2" "$tones2" 2 "0.8:$down"
  else
    run "long-$down" "$work/s20" "$tones20" 20 "1.2:$down" "9.5:$down" "18.3:$down"
    # The short song at its start, middle and end; for 2 s, its middle only.
    places="0.3 0.8 1.3"
    [ "$down" = 2 ] && places=0.8
    for at in $places; do
      run "short-$down-$at" "$work/s2" "$tones2" 2 "$at:$down"
    done
  fi
done
[ "$failed" = 0 ] || fail "the song did not survive every outage"
pass "every outage: the place held, the song went on from it, the end told once heard"
