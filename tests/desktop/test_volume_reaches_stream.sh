#!/usr/bin/env bash
# The volume heard is the last one asked, whatever the stream was doing when
# it was asked: not made yet, being made, playing, corked, closed after the
# idle time, made again for another rate, lost with its server. Each row
# drives the engine (engine_shell) on the session's sound server, then reads
# the volume of the player's stream in the server (pactl) and the level the
# sink's monitor hears. Then the same through the window: with a song
# playing the volume is set to 0, and 播放 brings the bar to 30, heard.
set -u
. "$(dirname "$0")/desktop-lib.sh"

player=$1
for tool in sox lame pactl playerctl; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
restart=${QY_SESSION_DIR:-}/pulse-restart
[ -x "$restart" ] || fail "the session offers no sound server restart ($restart)"
need_engine_shell

# Two steady songs of 20 s, at 44.1 and 48 kHz, 1 kHz at -10 dBFS.
mkdir -p "$work/songs"
for rate in 44100 48000; do
  sox -R -n -r "$rate" -b 16 -c 2 "$work/songs/$rate.wav" synth 20 sine 1000 gain -10
  lame --quiet -b 192 "$work/songs/$rate.wav" "$work/songs/$rate.mp3" || fail "cannot make the songs"
done

# The stream's volume in the server, in percent of its first channel; the
# player's volume v is a gain of (v/100)^3, which the server shows as v %.
stream_volume() {
  pactl list sink-inputs 2>/dev/null | awk '
    /^Sink Input #/ { volume = "" }
    /^[ \t]*Volume:/ { for (i = 1; i <= NF; i++) if ($i ~ /%$/) { volume = $i; break } }
    /application.name = "青柚MP3播放器"/ { sub(/%/, "", volume); print volume; exit }'
}

start_listening volume
mkfifo "$work/commands"
"$QY_ENGINE_SHELL" 1000 <"$work/commands" >"$work/engine.log" 2>&1 &
started+=($!)
exec 9>"$work/commands"
send() { echo "$*" >&9; }
checks=$work/checks
: >"$checks"
# check LABEL VOLUME: the stream must show VOLUME within 2 s, and what is
# heard in the half second after that is checked below, from the recording.
check() {
  local label=$1 want=$2 got=""
  for _ in $(seq 40); do
    got=$(stream_volume)
    [ "$got" = "$want" ] && break
    sleep 0.05
  done
  [ "$got" = "$want" ] || fail "$label: the stream's volume is '${got:-no stream}', not $want"
  sleep 0.3
  echo "$label $want $("$sound_probe" now)" >>"$checks"
  sleep 0.6
  pass "$label: the stream has $want"
}

song=$work/songs/44100.mp3 other=$work/songs/48000.mp3
# The level at full volume, which each server's monitor gives its own way
# (PipeWire's mix to one channel is louder).
send "open $song"; send "volume 100 100"; send "play -1"
check "full volume" 100
# Asked before any stream exists.
send "open $song"; send "volume 40 40"; send "play -1"
check "asked before the stream was made" 40
# Asked while the stream is being made: a new rate makes a new stream.
send "open $other"; send "volume 0 0"; send "play -1"; send "volume 30 30"
check "asked while the stream for another rate was being made" 30
send "volume 60 60"
check "asked while playing" 60
send "pause"; send "volume 35 35"; send "pause"
check "asked while corked" 35
# Corked past the idle time the stream is closed; the next play makes one.
send "pause"; sleep 3.5; send "volume 15 15"; send "pause"
check "asked while the stream was closed for the idle time" 15
send "open $song"; send "play -1"; send "volume 0 0"
check "muted" 0
send "volume 50 50"
# Lost with its server: asked while it is down, heard once it is back.
"$restart" 2 &
restarting=$!
sleep 0.5
send "volume 45 45"
wait "$restarting" || fail "the sound server did not come back"
# A new PulseAudio's monitor gives its recorder nothing for about 2 s.
sleep 2.5
check "asked while the server was down" 45
send "play 0"; send "volume 20 20"
check "asked right after a seek" 20
send quit
stop_listening

# Heard: the median level over each check's half second, against the
# level at full volume times (v/100)^3.
"$sound_probe" windows "$work/volume.rec" 1000:40:1 >"$work/windows"
python3 - "$work/windows" "$checks" <<'PY' || fail "what was heard is not the volume asked"
import statistics, sys
windows = [l.split() for l in open(sys.argv[1]) if l[0] != '#']
def level(at):
    levels = [float(w[1]) for w in windows if at <= float(w[0]) < at + 0.5]
    return statistics.median(levels) if levels else -1
rows = [l.split() for l in open(sys.argv[2])]
full = level(float(rows[0][-1]))
print(f"full volume: level {full:.5f}")
bad = full <= 0
for line in open(sys.argv[2]):
    *label, want, at = line.split()
    want, at = int(want), float(at)
    heard = level(at)
    expected = full * (want / 100) ** 3
    ok = heard >= 0 and (heard < 0.0005 if want == 0 else abs(heard - expected) <= 0.2 * expected + 0.0003)
    print(f"{'ok' if ok else 'FAIL'}: {' '.join(label)}: level {heard:.5f}, expected {expected:.5f}")
    bad += not ok
sys.exit(1 if bad else 0)
PY

# Through the window: playing, the volume is set to 0 (as the bar moved
# to 0 and stored it); 播放 plays the selected song with the bar at 30.
place_songs 2
start_player "$player" "$work/tones" 100
start_listening window
click_control next >/dev/null
sleep 1
playerctl -p qingyou_player volume 0 >/dev/null 2>&1 || fail "the media controls did not take the volume"
expect 0 stream_volume
click_control play >/dev/null
expect 30 stream_volume
played=$("$sound_probe" now)
sleep 1.5
stop_listening
"$sound_probe" windows "$work/window.rec" "$tones" >"$work/window-windows"
level=$(awk -v t="$played" '$1 > t + 0.2 && $1 < t + 1.2 { n++; s += $2 } END { if (n) printf "%.5f", s / n; else print 0 }' "$work/window-windows")
awk -v l="$level" 'BEGIN { exit !(l > 0.004) }' || fail "播放 set the bar to 30 but the monitor heard level $level"
pass "volume 0, then 播放: the stream has 30 and the song is heard (level $level)"
