#!/usr/bin/env bash
# What the desktop's sound settings do to a stream while a song plays: the
# stream moved to another sink, the default sink changed and changed back,
# the sink the stream plays on removed, and that sink suspended for a second
# and resumed. The song plays on through all of it: every quarter second of
# it is heard in order, no silence over 0.3 s but the suspension itself, the
# position the engine tells is the place heard, and the song ends only once
# its end was heard. Both sinks' monitors are recorded.
set -u
. "$(dirname "$0")/desktop-lib.sh"

player=$1
for tool in sox lame pactl python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
need_engine_shell

read -r tones parts < <("$(dirname "$0")/make-tone-songs" "$work/songs" 1 20 0.25)
[ -n "${parts:-}" ] || fail "the tone songs could not be made"
# mpv beside it: is a stream heard again once its sink was suspended and
# resumed on this server? (A PipeWire null sink stays silent after it.)
"$sound_probe" record "$work/mpv.rec" qy_sink.monitor >"$work/mpv.out" 2>&1 &
mpv_recorder=$!
started+=("$mpv_recorder")
wait_for "$work/mpv.out" '^ready$' 10 || fail "the recorder did not start"
sleep 1
mpv --no-config --no-video --ao=pulse --length=6 "$work/songs/tone1.mp3" >/dev/null 2>&1 &
mpv_pid=$!
sleep 2
pactl suspend-sink qy_sink 1
sleep 1
pactl suspend-sink qy_sink 0
mpv_resumed=$("$sound_probe" now)
wait "$mpv_pid"
kill "$mpv_recorder"; wait "$mpv_recorder" 2>/dev/null
mpv_after=$("$sound_probe" windows "$work/mpv.rec" "$tones" | awk -v t="$mpv_resumed" '$1 > t + 0.3 && NF > 2 { n++ } END { print n + 0 }')
if [ "$mpv_after" -gt 0 ]; then mpv_resumes=1; else mpv_resumes=0; fi
echo "mpv heard again after its sink was resumed: $([ $mpv_resumes = 1 ] && echo yes || echo no)"

other=$(pactl load-module module-null-sink sink_name=qy_other) || fail "cannot make a second sink"
for _ in $(seq 50); do pactl list short sinks | grep -q qy_other && break; sleep 0.1; done

"$sound_probe" record "$work/main.rec" qy_sink.monitor >"$work/main.out" 2>&1 &
started+=($!)
"$sound_probe" record "$work/other.rec" qy_other.monitor >"$work/other.out" 2>&1 &
started+=($!)
wait_for "$work/main.out" '^ready$' 10 && wait_for "$work/other.out" '^ready$' 10 || fail "the recorders did not start"
sleep 1
# The player's stream and the sink it plays on.
stream() { pactl list short sink-inputs | awk 'NR == 1 { print $1 }'; }
sink_of_stream() {
  local sink
  sink=$(pactl list short sink-inputs | awk 'NR == 1 { print $2 }')
  pactl list short sinks | awk -v s="$sink" '$1 == s { print $2 }'
}
mkfifo "$work/commands"
"$QY_ENGINE_SHELL" 500 <"$work/commands" >"$work/engine.log" 2>&1 &
shell=$!
started+=("$shell")
exec 9>"$work/commands"
echo "open $work/songs/tone1.mp3" >&9
echo "play -1" >&9
t0=$("$sound_probe" now)
at() { sleep "$(awk -v t0="$t0" -v a="$1" -v now="$("$sound_probe" now)" 'BEGIN { d = t0 + a - now; print (d > 0 ? d : 0) }')"; }
events=$work/events
: >"$events"
event() {
  echo "$("$sound_probe" now) $*" >>"$events"
  { echo "== $*"; pactl list short sinks; pactl list short sink-inputs; pactl list short source-outputs; } >>"$work/where" 2>&1
}

at 2
[ -n "$(stream)" ] || fail "the player made no stream"
pactl move-sink-input "$(stream)" qy_other || fail "the stream could not be moved"
event moved
at 5
pactl set-default-sink qy_other
event default-other
at 6
pactl set-default-sink qy_sink
event default-back
at 8.5
pactl move-sink-input "$(stream)" qy_other
at 9
pactl unload-module "$other"
event removed
at 12
on=$(sink_of_stream)
[ -n "$on" ] || fail "after its sink was removed the player has no stream"
pactl suspend-sink "$on" 1
event suspended
at 13
pactl suspend-sink "$on" 0
event resumed
wait_for "$work/engine.log" ' end ' 30 || fail "the song never ended"
sleep 0.5
echo quit >&9
wait "$shell"
for rec in main other; do
  "$sound_probe" windows "$work/$rec.rec" "$tones" >"$work/$rec.windows"
done

python3 - "$work/main.windows" "$work/other.windows" "$work/engine.log" "$events" "$parts" "$mpv_resumes" <<'PY' || { cat "$work/where"; fail "the song did not play on through the sink changes"; }
import sys
main, other, log, events_file, parts, mpv_resumes = sys.argv[1:]
parts, part, mpv_resumes = int(parts), 0.25, mpv_resumes == '1'
heard = {}
for f in (main, other):
    for line in open(f):
        if line.startswith('#'):
            continue
        w = line.split()
        if len(w) > 2:
            t = round(float(w[0]), 3)
            heard.setdefault(t, int(w[2]))
times = sorted(heard)
events = {l.split()[1]: float(l.split()[0]) for l in open(events_file)}
ticks = [(float(l.split()[0]), int(l.split()[2])) for l in open(log) if ' tick ' in l]
ends = [float(l.split()[0]) for l in open(log) if ' end ' in l]
bad = 0
def say(ok, text):
    global bad
    bad += not ok
    print(('ok: ' if ok else 'FAIL: ') + text)

# Every part heard, in order; where mpv is not heard again after a sink's
# suspension either, the parts before the suspension.
order = [heard[t] for t in times]
seen = sorted(set(order))
before = [heard[t] for t in times if t < events['suspended']]
want = list(range(parts)) if mpv_resumes else list(range(max(before) + 1 if before else parts))
missing = sorted(set(want) - set(seen))
say(not missing, f"parts heard: {len(seen)} of {parts}" + (f", missing {missing[:10]}" if missing else '') + ('' if mpv_resumes else ' (mpv is silent after the suspension too: only the parts before it count)'))
backwards = sum(1 for a, b in zip(order, order[1:]) if b < a)
say(backwards == 0, f"the parts were heard in order ({backwards} steps back)")

# Silences: none over 0.3 s but the suspension (and 0.3 s after it).
forced = (events['suspended'], events['resumed'] + 0.3)
def outside(a, b):
    """The part of the silence from a to b that the suspension does not explain."""
    if b <= forced[0] or a >= forced[1]:
        return b - a
    return max(forced[0] - a, 0) + max(b - forced[1], 0)
gaps = [(a, b) for a, b in zip(times, times[1:]) if b - a > 0.325 and outside(a, b) > 0.325]
for a, b in gaps:
    near = min(events.items(), key=lambda e: abs(e[1] - a))
    say(False, f"silence of {b - a - 0.025:.2f} s at {a:.2f}, {a - near[1]:+.2f} s from '{near[0]}'")
if not gaps:
    say(True, "no silence over 0.3 s but the suspension")
if mpv_resumes and ends and times and ends[0] - times[-1] > 0.4:
    say(False, f"silence from {times[-1]:.2f} to the end told at {ends[0]:.2f}")

# The position told at each tick against the place heard then: the start
# of the part heard then, plus how long it has sounded.
starts = {}
for t in times:
    starts.setdefault(heard[t], t)
worst = 0.0
for t, ms in ticks:
    now = [x for x in times if x <= t < x + 0.025]
    if not now or heard[now[0]] == parts - 1:
        continue
    p = heard[now[0]]
    place = p * part + (t - starts[p])
    if any(abs(t - e) < 0.6 for e in events.values()):
        continue
    worst = max(worst, abs(ms / 1000 - place))
say(worst <= 0.3, f"the position told is within {worst:.2f} s of the place heard")

ends_heard = [t for t in times if heard[t] == parts - 1]
if not ends:
    say(False, "no end was told")
elif ends_heard:
    last = max(ends_heard) + 0.025
    say(ends[0] >= last - 0.3, f"the end was told {ends[0] - last:+.2f} s from the end heard")
else:
    say(not mpv_resumes, "the end was told though the song's end was not heard, as mpv is not heard after the suspension")
sys.exit(1 if bad else 0)
PY
pass "the song played on through the sink changes"
