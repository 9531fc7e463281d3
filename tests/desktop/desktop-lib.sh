# Steps shared by the desktop tests; each test_*.sh sources this file. The
# tests run inside scripts/desktop-session, which gives them DISPLAY, the
# window manager and the tray host.

started=()
stop_started() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null; done
  started=()
}
trap stop_started EXIT

fail() { echo "FAIL: $*"; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }
pass() { echo "ok: $*"; }

work=$(mktemp -d "${QY_SESSION_DIR:-/tmp}/test.XXXXXX")

# need_probe: the helper program built beside the tests.
need_probe() {
  probe=${QY_HOTKEY_PROBE:-}
  [ -x "$probe" ] || fail "the hotkey probe was not built (QY_HOTKEY_PROBE='$probe')"
}

# wait_for FILE REGEX [SECONDS]: until a line of FILE matches.
wait_for() {
  local file=$1 re=$2 end=$((SECONDS + ${3:-10}))
  while ((SECONDS <= end)); do
    grep -Eq -- "$re" "$file" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# lines FILE PREFIX: the lines of FILE that start with PREFIX, one a line.
lines() { grep -E "^$2( |$)" "$1" 2>/dev/null; }

# wait_lines FILE PREFIX COUNT [SECONDS]: until FILE has COUNT such lines.
wait_lines() {
  local end=$((SECONDS + ${4:-10}))
  while ((SECONDS <= end)); do
    (($(lines "$1" "$2" | wc -l) >= $3)) && return 0
    sleep 0.05
  done
  return 1
}

# start_probe NAME ARGS...: runs the probe with its output in $work/NAME and
# waits until it has registered; its pid in probe_pid.
start_probe() {
  local name=$1
  shift
  "$probe" "$@" >"$work/$name" 2>"$work/$name.err" &
  probe_pid=$!
  started+=("$probe_pid")
  wait_for "$work/$name" '^ready$' 15 || fail "probe $name did not start: $(cat "$work/$name" "$work/$name.err")"
}

# find_window NAME-REGEX: the first window with such a title, waiting up to
# 10 seconds for it.
find_window() {
  local w end=$((SECONDS + 10))
  while ((SECONDS <= end)); do
    w=$(xdotool search --name "$1" 2>/dev/null | head -n1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}

# focus_holder: a window of another client, xmessage, that takes the
# keyboard focus; its id in focus_window.
focus_holder() {
  command -v xmessage >/dev/null || skip "xmessage (x11-utils) is not installed"
  xmessage -name qy-focus-holder "another program" &
  started+=($!)
  focus_window=$(find_window '^qy-focus-holder$') || fail "xmessage showed no window"
  give_focus "$focus_window"
}

# give_focus WINDOW: activates it and checks that it has the keyboard focus.
give_focus() {
  local end=$((SECONDS + 5))
  while ((SECONDS <= end)); do
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1" >/dev/null 2>&1
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "window $1 did not get the keyboard focus"
}

# tray_window CLASS: the icon window of that class docked in trayer's
# panel; empty when there is none.
tray_window() {
  local w
  for w in $(xdotool search --class trayer 2>/dev/null); do
    xwininfo -id "$w" -tree 2>/dev/null | awk -v c="\"$1\"" '$0 ~ "\\(" c " " {print $1; exit}'
  done | head -n1
}
