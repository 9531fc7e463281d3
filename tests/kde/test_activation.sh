#!/usr/bin/env bash
# xdg-activation on kwin: with the player's window behind another program's,
# a second start of the player with an activation token that other program
# got from kwin brings the player's window in front (the other window is
# no longer the active one); a second start with no token or a bogus one
# leaves it behind.
set -u
. "$(dirname "$0")/kde-lib.sh"

player=$1
[ -x "$player" ] || fail "no player at '$player'"

start_wl_player "$player"
wait_for "$app/log" 'xdg_toplevel@[0-9]+\.configure\(' 15 || fail "the player's window was not configured"

# The other program's window, told through a pipe when to ask for a token.
mkfifo "$work/other.in"
"$client" window other <"$work/other.in" >"$work/other" 2>"$work/other.err" &
started+=($!)
exec {other_in}>"$work/other.in"
wait_for "$work/other" '^activated 1$' 10 || fail "the other window was never active: $(cat "$work/other" "$work/other.err")"

# again NAME [TOKEN]: a second start of the player, with TOKEN as its
# launcher's activation token when given; it must end with 0.
again() {
  local name=$1
  if [ $# -gt 1 ]; then
    XDG_ACTIVATION_TOKEN=$2 timeout 20 "$player" >"$work/$name.out" 2>"$work/$name.err"
  else
    env -u XDG_ACTIVATION_TOKEN timeout 20 "$player" >"$work/$name.out" 2>"$work/$name.err"
  fi
  code=$?
  [ "$code" = 0 ] || fail "the $name start ended with $code: $(cat "$work/$name.err")"
}

# still_behind WHAT: two seconds on, the other window is still the active one.
still_behind() {
  sleep 2
  [ "$(tail -n1 "$work/other")" = "activated 1" ] || fail "$1: the player came in front: $(cat "$work/other")"
}

again bogus qy-bogus-token
wait_for "$app/log" 'xdg_activation_v1@[0-9]+\.activate\("qy-bogus-token"' 5 ||
  fail "the bogus token did not reach kwin: $(grep xdg_activation "$app/log" | tail -3)"
still_behind "a bogus token"
again plain
still_behind "no token"
pass "a second start with a bogus token or none leaves the player's window behind the other"

echo token >&"$other_in"
wait_for "$work/other" '^token ' 5 || fail "kwin gave the other window no token: $(cat "$work/other.err")"
token=$(sed -n 's/^token //p' "$work/other")
again granted "$token"
wait_for "$work/other" '^activated 0$' 5 || fail "with kwin's token the player did not come in front: $(cat "$work/other")"
pass "a second start with a token from kwin brings the player's window in front"
