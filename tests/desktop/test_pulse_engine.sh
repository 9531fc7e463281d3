#!/usr/bin/env bash
# The engine's own checks against the session's sound server (the
# player's output wherever a sound server answers).
set -u
. "$(dirname "$0")/desktop-lib.sh"
[ -x "${QY_PULSE_ENGINE_TEST:-}" ] || fail "the engine test was not built (QY_PULSE_ENGINE_TEST='${QY_PULSE_ENGINE_TEST:-}')"
pactl info >/dev/null 2>&1 || fail "the session's sound server does not answer"
unset SDL_AUDIODRIVER
sound_server

# With nobody reading its monitor the null sink renders far ahead, as a
# device with a large buffer does; that is where the server's notices come
# late, so ends are checked there.
"$QY_PULSE_ENGINE_TEST" --gtest_filter='PulseEngine.AShortSong*' || fail "ends on the sound server"

# A reader of the sink's monitor holds the null sink at a low latency, as a
# sound card plays, so the positions reported can be held to the clock. The
# sink first finishes the long block it was rendering, which takes up to
# about a second and a half.
parec -d qy_sink.monitor --latency-msec=10 >/dev/null 2>&1 &
started+=($!)
sleep 2
"$QY_PULSE_ENGINE_TEST" --gtest_filter='-PulseEngine.AShortSong*' || fail "positions on the sound server"
echo "ok: positions and ends on the sound server"
