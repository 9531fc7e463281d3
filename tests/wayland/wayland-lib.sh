# shellcheck shell=bash
# Steps shared by the Wayland tests; each test_*.sh sources this file. The
# tests run inside scripts/wayland-session: WAYLAND_DISPLAY names weston's
# socket, there is no X server, and the session bus starts nothing by
# itself. The X11 tests' steps that need no X server (wait_for, lines,
# song_folder, start_player_probe, wait_state, ...) come from desktop-lib.sh.
. "$(dirname "$0")/../desktop/desktop-lib.sh"

[ -z "${DISPLAY:-}" ] || fail "DISPLAY is set ('$DISPLAY'): these tests need a session without an X server"
[ -n "${WAYLAND_DISPLAY:-}" ] || fail "WAYLAND_DISPLAY is not set: run the test inside scripts/wayland-session"

# start_fake ARGS...: fake_desktop with its output in $work/fake; waits
# until it has taken its names. Its pid in fake_pid.
start_fake() {
  local fake=${QY_FAKE_DESKTOP:-}
  [ -x "$fake" ] || fail "fake_desktop was not built (QY_FAKE_DESKTOP='$fake')"
  "$fake" "$@" >"$work/fake" 2>"$work/fake.err" &
  fake_pid=$!
  started+=("$fake_pid")
  wait_for "$work/fake" '^ready$' 10 || fail "fake_desktop $* did not start: $(cat "$work/fake" "$work/fake.err")"
}

# desk METHOD [ARGS...]: tells fake_desktop to act as the desktop (dbus-send
# arguments, e.g. string:next).
desk() {
  local method=$1
  shift
  dbus-send --session --print-reply --dest=cn.qingyou.Test.FakeDesktop / "cn.qingyou.Test.FakeDesktop.$method" "$@" \
    >/dev/null 2>"$work/desk.err" || fail "fake_desktop $method $*: $(cat "$work/desk.err")"
}

# start_wl_player EXECUTABLE: the program in a folder of its own with a
# settings file listing three songs of a minute (song1.mp3 to song3.mp3, so
# none ends during a test), its Wayland requests logged (WAYLAND_DEBUG) to
# $app/log; waits until it has asked for its window. Its pid in player_pid,
# its folder in app.
start_wl_player() {
  app=$(mktemp -d "$work/app.XXXXXX")
  cp "$1" "$app/qingyou-player" || fail "cannot copy the player '$1'"
  if [ ! -f "$work/music/song3.mp3" ]; then
    for tool in sox lame; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done
    tone_songs 60 song1 song2 song3
  fi
  songs=$work/music
  write_ini "$app/目录.ini"
  (cd "$app" && WAYLAND_DEBUG=client exec ./qingyou-player) >"$app/out" 2>"$app/log" &
  player_pid=$!
  started+=("$player_pid")
  wait_for "$app/log" 'xdg_toplevel@[0-9]+\.set_app_id' 15 || fail "the player asked for no window: $(tail -5 "$app/log")"
}

# toplevels: how many windows the player asked for and how many it gave
# up, "ASKED GONE": hidden, a window is given up ("1 1"); shown again it is
# a new one ("2 1").
toplevels() {
  echo "$(grep -c -- '-> xdg_surface@[0-9]*\.get_toplevel' "$app/log") $(grep -c -- '-> xdg_toplevel@[0-9]*\.destroy()' "$app/log")"
}

# song_title, song_status: the song and the playback state the player's
# media controls report.
song_title() { playerctl -p qingyou_player metadata --format '{{xesam:title}}' 2>/dev/null; }
song_status() { playerctl -p qingyou_player status 2>/dev/null; }

# players: the media players on the session bus.
players() { playerctl -l 2>/dev/null; }
