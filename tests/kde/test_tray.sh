#!/usr/bin/env bash
# The tray icon with a real StatusNotifier watcher and host, waybar, under
# kwin: its icon is registered with the watcher whether waybar starts
# before the player or after it, and again after waybar restarts; a real
# click on the icon in the bar shows and hides the window. Then Plasma's
# own watcher, in kded5, busy when the player asks. Nothing is said on
# stderr.
set -u
. "$(dirname "$0")/kde-lib.sh"
command -v waybar >/dev/null || skip "waybar is not installed"

# The bar holds only the tray, at the top left: the first icon's middle is
# at about (15, 15).
mkdir -p "$work/waybar"
cat >"$work/waybar/config" <<'CONFIG'
{ "layer": "top", "position": "top", "height": 30, "modules-left": ["tray"],
  "tray": { "icon-size": 20, "spacing": 4 } }
CONFIG
echo 'window#waybar { background: #303030; }' >"$work/waybar/style.css"

# start_waybar: waybar, until it owns the watcher's name; its pid in waybar_pid.
start_waybar() {
  waybar -c "$work/waybar/config" -s "$work/waybar/style.css" >>"$work/waybar.log" 2>&1 &
  waybar_pid=$!
  started+=("$waybar_pid")
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null | grep -q 'boolean true' &&
      return 0
    sleep 0.1
  done
  fail "waybar did not take the watcher's name: $(tail -5 "$work/waybar.log")"
}

stop_waybar() {
  kill "$waybar_pid"
  wait "$waybar_pid" 2>/dev/null
}

# items: the items registered with the watcher, one a line.
items() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher string:RegisteredStatusNotifierItems \
    2>/dev/null | sed -n 's/^ *string "\(.*\)"$/\1/p'
}

# pid_of NAME: the process that holds a name on the session bus.
pid_of() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID "string:$1" 2>/dev/null | sed -n 's/^ *uint32 //p'
}

# wait_item WHAT: until the watcher holds an item of the player probe.
wait_item() {
  local probe=${started[-1]} end=$((SECONDS + 10)) item
  [ "$probe" != "${waybar_pid:-}" ] || probe=${started[-2]}
  while ((SECONDS <= end)); do
    for item in $(items); do
      [ "$(pid_of "${item%%/*}")" = "$probe" ] && return 0
    done
    sleep 0.1
  done
  fail "$1: the watcher holds no item of the player ($probe): $(items | tr '\n' ' ')"
}

# click_icon STATE: a real left click on the first icon of the bar, until
# the probe's state is STATE: the bar draws an icon a moment after it is
# registered, so a click that came before it is made again, up to 3 times.
click_icon() {
  for _ in 1 2 3; do
    "$client" click 15 15 2>"$work/click.err" || fail "kwin_client click: $(cat "$work/click.err")"
    for _ in $(seq 30); do
      [ "$(lines "$work/pp" state | tail -n1)" = "state $1" ] && return 0
      sleep 0.1
    done
  done
  fail "3 clicks on the icon did not make it '$1': $(lines "$work/pp" state | tail -n1)"
}

start_waybar
start_player_probe
wait_item "waybar before the player"
wait_state "sel=-1 song= visible=1 winstate=0"
click_icon "sel=-1 song= visible=0 winstate=0"
click_icon "sel=-1 song= visible=1 winstate=0"
pass "waybar started before the player holds its icon; real clicks on it hide and show the window"

stop_waybar
sleep 1
start_waybar
wait_item "waybar restarted"
pass "waybar restarted holds the icon again"
stop_started

start_player_probe
sleep 1
start_waybar
wait_item "waybar after the player"
wait_state "sel=-1 song= visible=1 winstate=0"
click_icon "sel=-1 song= visible=0 winstate=0"
pass "waybar started after the player holds its icon, and a click on it hides the window"
[ ! -s "$work/pp.err" ] || fail "the player said: $(cat "$work/pp.err")"
pass "nothing said on stderr"
stop_started

# A shortcut portal busy for its first 4 s (fake_desktop in place of the
# real one): the window is there and a real click on its icon hides it
# while the portal has not answered yet; once it answers, the keys are
# bound, the portal having answered within the player's 5 s. (The bar
# takes a moment to draw a new icon: 3 s would leave little time to show
# that the click came first.)
fake=${QY_FAKE_DESKTOP:-}
[ -x "$fake" ] || fail "fake_desktop was not built (QY_FAKE_DESKTOP='$fake')"
"$QY_SESSION_DIR/portal-restart" stop || fail "the portal did not stop"
"$fake" --shortcuts answer --answer-after 4000 >"$work/fake" 2>"$work/fake.err" &
started+=($!)
wait_for "$work/fake" '^ready$' 10 || fail "fake_desktop did not start: $(cat "$work/fake.err")"
# The bar drawn before the player starts, so that the first click finds it.
bars=$(grep -c 'Bar configured' "$work/waybar.log")
start_waybar
for _ in $(seq 150); do (($(grep -c 'Bar configured' "$work/waybar.log") > bars)) && break; sleep 0.1; done
begin=$SECONDS
start_player_probe
wait_item "a busy portal"
click_icon "sel=-1 song= visible=0 winstate=0"
clicked=$((SECONDS - begin))
[ -z "$(lines "$work/fake" responded)" ] || fail "the busy portal answered before the click: $(cat "$work/fake")"
wait_for "$work/fake" '^responded .*bind 0$' 10 || fail "the busy portal bound nothing: $(cat "$work/fake")"
pass "a portal busy for 4 s: a real click on the icon hides the window ${clicked} s after the start, before the portal answered; then the keys are bound"
stop_started
"$QY_SESSION_DIR/portal-restart" start || fail "the portal did not start again"

# Plasma's own watcher, kded5's, busy when the player asks (as while it
# loads its other modules at a session's start; here stopped for 12 s,
# past any one question's time-out), with waybar as its host: once it
# answers, it holds the player's icon.
start_kded=${QY_SESSION_DIR:-}/kded-start
[ -x "$start_kded" ] || fail "the session offers no kded5 ($start_kded)"
command -v kded5 >/dev/null || skip "kded5 is not installed"
"$start_kded" || fail "kded5's watcher did not start: $(tail -5 "$QY_SESSION_DIR/kded.log")"
start_waybar
sleep 2
kded=$(cat "$QY_SESSION_DIR/kded.pid")
kill -STOP "$kded"
start_player_probe
sleep 12
kill -CONT "$kded"
wait_item "kded5's watcher, busy for the player's first 12 s"
wait_state "sel=-1 song= visible=1 winstate=0"
pass "kded5's watcher, busy when asked, holds the icon once it answers"
[ ! -s "$work/pp.err" ] || fail "the player said: $(cat "$work/pp.err")"
