#!/usr/bin/env bash
# The sound server restarts while nobody records the sink's monitor: a null
# sink with no recorder takes a second of the stream at a time, ahead of
# what sounds. In list-loop mode with three songs, the second song is played
# from its start and, at a place of its own each time, the recorder of the
# monitor is stopped, a moment later the server is stopped, and started
# again after a while with a recorder from the moment the player can reach
# it (restart_heard). Twenty times, at places from early in the song to
# near its end, in songs of two lengths: the same song plays on, from at
# most 250 ms before the place heard when the server went and never past
# it, and the list does not move on (the media controls name the same song).
#
# The place heard at the stop is the place the recorder heard last, moved
# on by the time from then to the stop (the song plays in real time). The
# place the player plays on from is the position it tells through the
# media controls while no server answers, and, where the new recorder
# heard the new stream begin, the first tone change heard after the
# restart less the time since its first sound. Every part of a song is a
# quarter second, so each is known to a window (25 ms).
set -u
. "$(dirname "$0")/desktop-lib.sh"

need_listening "$1" playerctl python3
restart=${QY_SESSION_DIR:-}/pulse-restart
[ -x "$restart" ] || fail "the session offers no sound server restart ($restart)"
pc() { playerctl -p qingyou_player "$@" 2>&1; }

# round LENGTH PLACE:QUIET:DOWN...: a player with three songs of LENGTH s;
# for each item, the second song from its start, the recorder stopped at
# PLACE - QUIET s, the server stopped at PLACE for DOWN s.
failed=0
tries=0
round() {
  local length=$1 item at quiet down start i=0
  shift
  place_songs 3 "$length" 0.25
  start_player "$player" "$work/tones" 100
  for _ in $(seq 50); do pc status >/dev/null 2>&1 && break; sleep 0.1; done
  pc loop Playlist >/dev/null
  [ "$(pc loop)" = Playlist ] || fail "the player did not take list-loop mode: $(pc loop)"
  # Two presses of 下一首 select the second song, which 播放 then plays.
  click_control next >/dev/null
  sleep 0.3
  click_control next >/dev/null
  sleep 0.3
  for item in "$@"; do
    IFS=: read -r at quiet down <<<"$item"
    local name=r$length-$i
    i=$((i + 1))
    tries=$((tries + 1))
    start_listening "$name"
    # A recorder of a PulseAudio monitor hears nothing for about 2 s after
    # it connects.
    sleep 2.2
    start=$(click_control play)
    sleep "$(awk -v a="$at" -v q="$quiet" 'BEGIN { print a - q }')"
    stop_listening
    local down_at title after_title
    sleep "$quiet"
    down_at=$("$sound_probe" now)
    # The place the player holds while no server answers, through the
    # media controls, ten times a second.
    while :; do echo "$("$sound_probe" now) $(pc position)"; sleep 0.1; done >"$work/$name.positions" 2>/dev/null &
    local poller=$!
    restart_heard "$down" "$work/$name.after.rec"
    kill "$poller"
    wait "$poller" 2>/dev/null
    sleep 0.6
    title=$(pc metadata --format '{{xesam:title}}')
    sleep 0.6
    after_title=$(pc metadata --format '{{xesam:title}}')
    # Paused, so that the song is still selected for the next try.
    click_control pause >/dev/null
    kill "$heard_pid"
    wait "$heard_pid" 2>/dev/null
    "$sound_probe" windows "$work/$name.rec" "$tones" >"$work/$name.windows"
    "$sound_probe" windows "$work/$name.after.rec" "$tones" >"$work/$name.after.windows"
    python3 - "$work/$name" "$per_song" "$start" "$down_at" "$down" "$title" "$after_title" <<'PY' ||
import sys
base, per_song = sys.argv[1], int(sys.argv[2])
start, down_at, down = map(float, sys.argv[3:6])
title, after_title = sys.argv[6:8]
part = 0.25
label = f"{base.rsplit('/', 1)[1]}: stopped {down_at - start:.2f} s after the play"

def windows(path):
    out = []
    for line in open(path):
        w = line.split()
        if w and not line.startswith('#'):
            out.append((float(w[0]), int(w[2]) if len(w) > 2 else None))
    return out

def changes(heard, song):
    """(time, place, first) of each tone change of song heard; first: a sound after silence."""
    out, last = [], None
    for t, tone in heard:
        if tone is not None and tone // per_song == song and (last is None or tone == last + 1):
            out.append((t, (tone % per_song) * part, last is None))
        last = tone if tone is not None and tone // per_song == song else None
    return out

# The second song (1 from 0) is the one played.
before = [c for c in changes(windows(base + '.windows'), 1) if not c[2]]
if not before:
    print(f"FAIL: {label}: no tone change of the song was heard before the recorder stopped"); sys.exit(1)
t0, p0, _ = before[-1]
heard_at_stop = p0 + (down_at - t0)
# The place the player held while the server was away.
held = [float(w[1]) for w in (l.split() for l in open(base + '.positions'))
        if len(w) == 2 and down_at + 0.3 < float(w[0]) < down_at + down]
held = held[-1] if held else None
after_heard = windows(base + '.after.windows')
sounds = [tone for t, tone in after_heard if tone is not None]
bad = []
if sounds and sounds[0] // per_song != 1:
    bad.append(f"song {sounds[0] // per_song + 1} was heard first after the restart")
after = changes(after_heard, 1)
steps = [c for c in after if not c[2]]
# The place it played on from, where the recorder heard the new stream
# begin (its first sound after a silent window): the first tone change
# less the time since that sound. A recorder that came after the stream
# began (PipeWire's, now and then) only shows that the song went on.
caught = bool(after) and after[0][2] and after_heard and after_heard[0][1] is None
resumed = None
if caught and steps:
    t1, p1, _ = steps[0]
    resumed = p1 - (t1 - after[0][0])
print(f"{label}: heard {heard_at_stop:.3f} s at the stop; the player held "
      f"{'-' if held is None else f'{held:.3f} s'} while the server was away and played on from "
      f"{'(its start not heard)' if resumed is None else f'{resumed:.3f} s'}; the media controls name "
      f"'{title}', then '{after_title}'")
# A window's length either way, where a tone starts and where a sound falls.
for what, place in (("held", held), ("played on from", resumed)):
    if place is None:
        continue
    if place > heard_at_stop + 0.05:
        bad.append(f"{what} {place - heard_at_stop:.3f} s past the place heard")
    if place < heard_at_stop - 0.25 - 0.05:
        bad.append(f"{what} {heard_at_stop - place:.3f} s before the place heard")
if held is None:
    bad.append("the media controls told no position while the server was away")
if not steps:
    bad.append("the song did not play on after the restart")
if title != 'tone2.mp3' or after_title != 'tone2.mp3':
    bad.append(f"the list moved on: the media controls name '{title}', then '{after_title}'")
if bad:
    print(f"FAIL: {label}: " + '; '.join(bad)); sys.exit(1)
PY
      failed=$((failed + 1))
  done
  kill "$player_pid"
  wait "$player_pid" 2>/dev/null
}

# Ten places in songs of 4.5 s, ten in songs of 7.3 s, each far enough
# from the song's last whole second (where the player moves on) for the
# list to be read twice; the recorder stops 0.2 to 0.6 s before the
# server, which stays away 1 to 4 s.
round 4.5 0.6:0.2:1 0.85:0.3:4 1.0:0.4:2 1.2:0.5:1 1.45:0.3:3 1.7:0.6:1 1.95:0.2:2 2.2:0.4:1 2.4:0.3:2 2.65:0.5:1
round 7.3 0.7:0.3:1 1.3:0.5:2 1.85:0.2:1 2.5:0.4:3 3.05:0.6:1 3.6:0.3:2 4.1:0.5:1 4.55:0.2:4 5.0:0.4:1 5.4:0.3:2
echo "$((tries - failed)) of $tries restarts played the same song on from the place heard"
[ "$failed" = 0 ] || fail "$failed of $tries restarts did not play the same song on from the place heard"
pass "every restart with nobody recording before it: the same song played on from the place heard"
