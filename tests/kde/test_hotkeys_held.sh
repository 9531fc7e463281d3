#!/usr/bin/env bash
# Hotkeys on KDE Plasma 5.27 when another program already holds Alt+X in
# kglobalaccel: the portal still describes the player's next as on Alt+X,
# but kglobalaccel gave it no key. The player takes the keys from
# kglobalaccel: next stays off, Alt+C works, one line on stderr names
# Alt+X, the shortcut settings do not open, and a real Alt+X does not reach
# the player.
set -u
. "$(dirname "$0")/kde-lib.sh"

# Another program's shortcut on Alt+X (Qt's Alt modifier plus the key X),
# registered as KDE programs register theirs.
other='array:string:other_program,next,Other program,Next'
accel() {
  dbus-send --session --print-reply --dest=org.kde.kglobalaccel /kglobalaccel "org.kde.KGlobalAccel.$1" "$other" \
    "${@:2}" >"$work/held" 2>&1 || fail "kglobalaccel $1: $(cat "$work/held")"
}
accel doRegister
# Flag 4: these keys, not those of a saved setting.
accel setShortcut array:int32:$((0x08000000 + 0x58)) uint32:4
grep -q "int32 $((0x08000000 + 0x58))" "$work/held" || fail "the other program did not get Alt+X: $(cat "$work/held")"

start_player_probe
wait_for "$work/pp.err" 'hotkeys' 15 || fail "the player said nothing of Alt+X: $(cat "$work/pp.err")"
sleep 0.5
[ "$(grep -c hotkeys "$work/pp.err")" = 1 ] &&
  grep -q 'the desktop bound 2 of the 3 hotkeys; off: Alt+X (下一首)$' "$work/pp.err" ||
  fail "the player said: $(cat "$work/pp.err")"
[ -z "$(settings_opened)" ] || fail "the shortcut settings were opened: $(settings_opened)"
pass "Alt+X held by another program: one line, no settings: $(cat "$work/pp.err")"

wait_state "sel=-1 song= visible=1 winstate=0"
# Alt+C comes after Alt+X as a marker: only its change may appear.
keys alt+x
keys alt+c
wait_state "sel=-1 song= visible=0 winstate=0"
[ "$(lines "$work/pp" state | wc -l)" = 2 ] || fail "Alt+X changed the player: $(lines "$work/pp" state)"
pass "a real Alt+X does not reach the player; Alt+C does"
