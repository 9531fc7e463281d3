#!/usr/bin/env bash
# The player as a native Wayland client under weston, with no X server: the
# window it asks for has the title, the desktop file id (by which the
# desktop finds its icon) and a fixed size (minimum = maximum), and the
# compositor shows it with its skin and controls.
set -u
. "$(dirname "$0")/wayland-lib.sh"

player=$1
for tool in weston-screenshooter convert; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

# shot NAME: the whole screen, in $work/NAME.png
shot() {
  (cd "$work" && rm -f wayland-screenshot*.png && timeout 10 weston-screenshooter >/dev/null 2>&1) ||
    fail "weston-screenshooter could not take a picture"
  mv "$work"/wayland-screenshot*.png "$work/$1.png" || fail "no screenshot"
}
# sky NAME: pixels of the skin's sky blue in the picture
sky() {
  convert "$work/$1.png" -fuzz 6% -fill '#FF00FF' -opaque '#68B5EC' -fuzz 0 -fill black +opaque '#FF00FF' \
    -fill white -opaque '#FF00FF' -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}

shot before
start_wl_player "$player"
log=$app/log
grep -qF -- 'set_title("欢迎使用青柚MP3播放器")' "$log" || fail "no window title: $(grep set_title "$log")"
grep -qF -- 'set_app_id("cn.qingyou.Player")' "$log" || fail "no desktop file id: $(grep set_app_id "$log")"
pass "a native Wayland window titled 欢迎使用青柚MP3播放器 with the desktop file id cn.qingyou.Player"

# The size settles once the decoration is known; then minimum and maximum
# are the same.
sleep 1.5
min=$(grep -o 'set_min_size([0-9]*, [0-9]*)' "$log" | tail -n1 | grep -o '[0-9]*, [0-9]*')
max=$(grep -o 'set_max_size([0-9]*, [0-9]*)' "$log" | tail -n1 | grep -o '[0-9]*, [0-9]*')
[ -n "$min" ] && [ "$min" = "$max" ] || fail "the window's minimum size ($min) is not its maximum ($max)"
read -r w h <<<"${min/,/}"
((w >= 250 && h >= 200)) || fail "the fixed size $w x $h is too small for the controls"
pass "fixed size: minimum = maximum = $w x $h"

shot after
before=$(sky before)
after=$(sky after)
[ "$before" -eq 0 ] || fail "the empty screen already has $before sky-blue pixels"
((after > 5000)) || fail "the screen shows only $after pixels of the skin's sky"
pass "the compositor shows the window with its skin ($after sky-blue pixels)"

kill -0 "$player_pid" 2>/dev/null || fail "the player ended"
