# shellcheck shell=bash
# Parts shared by the private test sessions (scripts/desktop-session,
# scripts/wayland-session); each sources this file. A session keeps the
# process ids of what it started in pids; they are stopped, last first,
# when the session's shell ends. With QY_KEEP_FAILED set to a folder, the
# session's own folder (the test's recordings and the servers' logs) is
# copied there first when the session ends with a failure.

pids=()
session_cleanup() {
  local status=$?
  # The sound server's pids are read from their file, one a line in the
  # order they were started: a test may have restarted the server. So are
  # those of parts a test started or restarted through the session's own
  # scripts (parts.pid).
  [ -s "$work/pulse.pid" ] && mapfile -t -O "${#pids[@]}" pids <"$work/pulse.pid"
  [ -s "$work/parts.pid" ] && mapfile -t -O "${#pids[@]}" pids <"$work/parts.pid"
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  # Give each a moment to end by itself before it is killed.
  for _ in $(seq 20); do
    alive=0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ "$alive" = 0 ] && break
    sleep 0.1
  done
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  wait 2>/dev/null
  if [ -n "${QY_KEEP_FAILED:-}" ] && [ "$status" != 0 ] && [ "$status" != 77 ]; then
    mkdir -p "$QY_KEEP_FAILED" &&
      cp -r "$work" "$QY_KEEP_FAILED/$session_command.${QY_SOUND_SERVER:-pulseaudio}.${work##*.}"
  fi
  rm -rf "$work"
}

# session_begin NAME COMMAND: the session's private folder (in work),
# removed at the end, with its runtime folder, home and configuration
# folder; the name of COMMAND names a copy QY_KEEP_FAILED keeps.
session_begin() {
  work=$(mktemp -d "/tmp/qy-$1.XXXXXX")
  session_command=$(basename "${2:-command}")
  trap session_cleanup EXIT
  export XDG_RUNTIME_DIR="$work/runtime"
  # shellcheck disable=SC2174 # only the runtime folder is made: its parent is the fresh work folder
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
  mkdir -p "$XDG_CONFIG_HOME"
}

# session_start PART START-FUNCTION [ARGS...]: starts a part of the session
# with its function, which returns 0 once the part answers. A busy machine
# can keep a server from answering in time, so a part that does not is
# stopped and started afresh, on a new display or socket, up to three
# times. If it still does not, the session ends as a failure with the logs
# of its parts: with its tools installed, a part that cannot start is a
# fault to see, not a test to skip.
session_start() {
  local part=$1 try first i log
  shift
  for try in 1 2 3; do
    first=${#pids[@]}
    "$@" && return 0
    echo "$part did not start (try $try of 3)" >&2
    # What this try started, the sound server's pid file included.
    [ -s "$work/pulse.pid" ] && mapfile -t -O "${#pids[@]}" pids <"$work/pulse.pid" && rm -f "$work/pulse.pid"
    for ((i = ${#pids[@]} - 1; i >= first; i--)); do
      kill "${pids[i]}" 2>/dev/null
      wait "${pids[i]}" 2>/dev/null
      unset "pids[i]"
    done
    pids=("${pids[@]}")
  done
  echo "FAIL: $part did not start in 3 tries"
  for log in "$work"/*.log; do
    [ -f "$log" ] && { echo "--- ${log##*/}"; tail -n 30 "$log"; }
  done
  exit 1
}

# session_bus [isolated]: a private D-Bus session bus in DBUS_SESSION_BUS_ADDRESS;
# false when it does not answer.
# "isolated": a bus that starts no services of this system on demand, so
# only what the test starts answers on it.
session_bus() {
  local config=(--session)
  if [ "${1:-}" = isolated ]; then
    cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$XDG_RUNTIME_DIR/bus</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    config=(--config-file="$work/bus.conf")
  else
    config+=(--address="unix:path=$XDG_RUNTIME_DIR/bus")
  fi
  # A socket left by a try that did not answer is taken away first.
  rm -f "$XDG_RUNTIME_DIR/bus" "$work/bus"
  dbus-daemon "${config[@]}" --nofork --print-address=3 3>"$work/bus" >>"$work/dbus.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/bus" ] && break; sleep 0.1; done
  # shellcheck disable=SC2155 # a failed read leaves the address empty, which the next line checks
  export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
  [ -n "$DBUS_SESSION_BUS_ADDRESS" ] &&
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.GetId >/dev/null 2>&1
}

# session_sound: a sound server with a null sink, qy_sink, as default,
# answering the PulseAudio protocol on $XDG_RUNTIME_DIR/pulse/native.
# QY_SOUND_SERVER picks it: pulseaudio (the default) or pipewire (pipewire,
# wireplumber and pipewire-pulse, as Debian's GNOME desktop runs them). It is
# started by a script of the session's own, which a test may run again
# through $QY_SESSION_DIR/pulse-restart [SECONDS-DOWN]: that stops the server
# by its pids, waits, starts it the same way and waits until it answers with
# qy_sink as its default sink. The server's pids are kept in pulse.pid, one a
# line in the order they were started; its output goes to pulse.log.
session_sound() {
  local server=${QY_SOUND_SERVER:-pulseaudio} tool tools
  case $server in
    pulseaudio) tools=(pulseaudio pactl) ;;
    pipewire) tools=(pipewire wireplumber pipewire-pulse pactl) ;;
    *) echo "QY_SOUND_SERVER is pulseaudio or pipewire, not '$server'"; exit 2 ;;
  esac
  for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  mkdir -p "$XDG_RUNTIME_DIR/pulse"
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  "session_sound_$server"
  cat >"$work/pulse-restart" <<RESTART
#!/usr/bin/env bash
mapfile -t pids <"$work/pulse.pid"
for ((i=\${#pids[@]}-1; i>=0; i--)); do kill "\${pids[i]}" 2>/dev/null; done
for _ in \$(seq 100); do
  alive=0
  for pid in "\${pids[@]}"; do kill -0 "\$pid" 2>/dev/null && alive=1; done
  [ "\$alive" = 0 ] && break
  sleep 0.05
done
for pid in "\${pids[@]}"; do kill -9 "\$pid" 2>/dev/null; done
sleep "\${1:-0}"
exec "$work/pulse-start"
RESTART
  chmod +x "$work/pulse-start" "$work/pulse-restart"
  "$work/pulse-start" || { echo "the $server sound server did not start:"; tail -n 20 "$work/pulse.log"; return 1; }
}

# The start script of PulseAudio: its configuration makes the socket and the
# sink before it takes a client.
session_sound_pulseaudio() {
  cat >"$work/pulse.pa" <<PA
load-module module-native-protocol-unix socket=$XDG_RUNTIME_DIR/pulse/native
load-module module-null-sink sink_name=qy_sink
set-default-sink qy_sink
PA
  cat >"$work/pulse-start" <<START
#!/usr/bin/env bash
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit -F "$work/pulse.pa" >>"$work/pulse.log" 2>&1 &
echo \$! >"$work/pulse.pid"
for _ in \$(seq 50); do pactl info >/dev/null 2>&1 && exit 0; sleep 0.1; done
exit 1
START
}

# The start script of PipeWire: the daemon, its session manager, then its
# PulseAudio server. The null sink is loaded by pipewire-pulse itself as it
# starts (a drop-in of its configuration in the session's own configuration
# folder), so no client that connects at once finds the server without it;
# the script makes it with pactl where it is missing all the same.
session_sound_pipewire() {
  mkdir -p "$XDG_CONFIG_HOME/pipewire/pipewire-pulse.conf.d"
  cat >"$XDG_CONFIG_HOME/pipewire/pipewire-pulse.conf.d/qy-sink.conf" <<CONF
pulse.cmd = [
    { cmd = "load-module" args = "module-null-sink sink_name=qy_sink" flags = [ ] }
]
CONF
  cat >"$work/pulse-start" <<START
#!/usr/bin/env bash
# The server answers a moment before it has made the sink of its
# configuration, and takes a default sink only once the session manager has
# made its settings. Now and then a busy machine leaves the session manager
# stuck as it starts, with neither ever done: then the three are stopped
# and started again, up to three times. The session manager and the
# PulseAudio server end at once when the daemon's socket is not there yet,
# so they start once it is.
# A stuck server can take a client and never answer, so each question has
# a time limit.
has_sink() { timeout 3 pactl list short sinks 2>/dev/null | awk '{print \$2}' | grep -qx qy_sink; }
ready() {
  for _ in \$(seq 50); do timeout 3 pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  for _ in \$(seq 50); do has_sink && break; sleep 0.1; done
  has_sink || timeout 3 pactl load-module module-null-sink sink_name=qy_sink >/dev/null 2>&1 || return 1
  for _ in \$(seq 100); do
    timeout 3 pactl set-default-sink qy_sink 2>/dev/null &&
      [ "\$(timeout 3 pactl get-default-sink 2>/dev/null)" = qy_sink ] && return 0
    sleep 0.1
  done
  return 1
}
for try in 1 2 3; do
  : >"$work/pulse.pid"
  pipewire >>"$work/pulse.log" 2>&1 &
  echo \$! >>"$work/pulse.pid"
  for _ in \$(seq 100); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.1; done
  for daemon in wireplumber pipewire-pulse; do
    "\$daemon" >>"$work/pulse.log" 2>&1 &
    echo \$! >>"$work/pulse.pid"
  done
  ready && exit 0
  echo "PipeWire did not make qy_sink the default sink (try \$try of 3)" >>"$work/pulse.log"
  mapfile -t started <"$work/pulse.pid"
  for ((i=\${#started[@]}-1; i>=0; i--)); do kill -9 "\${started[i]}" 2>/dev/null; done
done
exit 1
START
}
