#!/usr/bin/env bash
# SIGTERM (a logout), SIGINT (Ctrl+C) and SIGHUP (a closed terminal) end the
# player as its exit command does: the tray icon goes, the process ends
# with code 0, and the settings file is as it was, with nothing beside it.
set -u
. "$(dirname "$0")/desktop-lib.sh"

player=$1
[ -x "$player" ] || fail "no player at '$player'"

for signal in TERM INT HUP; do
  start_player "$player"
  dir=$(dirname "$(readlink -f "/proc/$player_pid/exe")")
  wait_tray_window qingyou-player
  before=$(od -c "$dir/目录.ini")
  kill -s "$signal" "$player_pid"
  wait_exit "$player_pid" "SIG$signal"
  [ -z "$(tray_window qingyou-player)" ] || fail "SIG$signal: the tray icon stayed"
  [ "$(od -c "$dir/目录.ini")" = "$before" ] || fail "SIG$signal: the settings file changed"
  # shellcheck disable=SC2010 # only a list to show: any name left there fails the test
  left=$(cd "$dir" && ls -A | grep -vxF -e qingyou-player -e 目录.ini -e log)
  [ -z "$left" ] || fail "SIG$signal: files left beside the settings: $left"
  pass "SIG$signal ends the player with code 0, its tray icon gone and its settings whole"
done
