#!/usr/bin/env bash
# A freshly started player sounds at its first start, and stops sounding
# when it quits: 60 launches of the program, each a process of its own,
# playing a 10 s song whose every second is a tone of its own.
#
# Starts, 20 each: 播放 clicked after the first song of the list was
# clicked, the song named on the command line, and Alt+X pressed while
# another program has the focus. The song's first second must sound: after
# the click or the key within 300 ms, after the launch of a start naming
# the song within 1.5 s (the process loads the toolkit, opens its window and
# its sound server's library first).
#
# Quits, 20 each, 1.5 s into the song: Esc, the exit button and the menu's
# exit command. The song must sound just before the quit and nothing of it
# from 50 ms after the process has ended.
set -u
. "$(dirname "$0")/desktop-lib.sh"

need_listening "$1" xmessage
place_songs 1
launches=60
starts=(play file altx)
quits=(esc button menu)

# wait_ended PID: the monotonic time at which the process PID ended (it
# stays a zombie until reaped), polled every 5 ms for up to 10 s, in
# ended_at; then reaps it and checks its code.
wait_ended() {
  local pid=$1 code
  ended_at=""
  for _ in $(seq 2000); do
    if [ "$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null || echo Z)" = Z ]; then
      ended_at=$("$sound_probe" now)
      break
    fi
    sleep 0.005
  done
  [ -n "$ended_at" ] || fail "the player did not end within 10 s of being told to quit"
  wait "$pid"
  code=$?
  [ "$code" = 0 ] || fail "the player ended with code $code"
}

# launch_naming SONG: the program in a folder of its own beside a 目录.ini
# listing the songs, started with SONG on its command line; the time just
# before it was started in started_at, its window in player_window.
launch_naming() {
  local dir end
  dir=$(mktemp -d "$work/app.XXXXXX")
  cp "$player" "$dir/qingyou-player" || fail "cannot copy the player"
  songs=$work/tones
  write_ini "$dir/目录.ini" 100
  started_at=$("$sound_probe" now)
  (cd "$dir" && exec ./qingyou-player "$1") >"$dir/log" 2>&1 &
  player_pid=$!
  started+=("$player_pid")
  player_window=""
  end=$((SECONDS + 15))
  while [ -z "$player_window" ] && ((SECONDS <= end)); do
    player_window=$(titled '^欢迎使用青柚MP3播放器$' --onlyvisible --pid "$player_pid" | head -n1)
    [ -n "$player_window" ] || sleep 0.1
  done
  [ -n "$player_window" ] || fail "the player showed no window: $(cat "$dir/log")"
}

focus_holder
start_listening fresh
marks=$work/marks
: >"$marks"
for ((i = 0; i < launches; i++)); do
  # Each way to quit follows each way to start about equally often.
  how=${starts[i % 3]} way=${quits[(i % 3 + i / 3) % 3]}
  case $how in
    file)
      launch_naming "$work/tones/tone1.mp3"
      at=$started_at
      sleep 1.5
      ;;
    play)
      start_player "$player" "$work/tones" 100
      read_menu_top
      # The first item of the list, 8 px into its first row.
      xdotool mousemove --window "$player_window" 20 $((menu_top + 125 + 8)) click 1
      sleep 0.2
      at=$(click_control play)
      sleep 1.5
      ;;
    altx)
      start_player "$player" "$work/tones" 100
      give_focus "$focus_window"
      # 下一首 with nothing selected selects and plays the first song.
      at=$("$sound_probe" press xdotool key alt+x)
      sleep 1.5
      ;;
  esac
  give_focus "$player_window"
  read_menu_top
  # The song is to be heard up to the moment the quit begins.
  before=$("$sound_probe" now)
  case $way in
    esc) quit=$("$sound_probe" press xdotool key Escape) ;;
    button)
      # The exit button: 249,100 in the picture box's client area, 2 px
      # inside its edge; its middle is solid.
      xdotool mousemove --window "$player_window" $((2 + 249 + 9)) $((menu_top + 2 + 100 + 9))
      sleep 0.25
      quit=$("$sound_probe" click)
      ;;
    menu)
      # The last title of the menu bar, then its one command.
      xdotool mousemove --window "$player_window" 240 $((menu_top / 2)) click 1
      sleep 0.5
      quit=$("$sound_probe" press xdotool key Down Return)
      ;;
  esac
  wait_ended "$player_pid"
  echo "$how $at $way $quit $ended_at $before" >>"$marks"
  sleep 1
done
stop_listening

"$sound_probe" windows "$work/fresh.rec" "$tones" >"$work/fresh.windows" || fail "cannot read the recording"
# For each launch: "HOW START-MS WAY HEARD-BEFORE PRESS-TO-END-MS LAST-MS
# SILENT-MS": the ms from the start to the first window with the song's
# first second ("-" when none came before the quit), whether the song
# sounded in the 200 ms before the quit began, the time from the quit to the
# end of the process, the end of the last window with the song from the
# quit to 1 s after the end, from the end of the process (negative: before),
# and how long before the quit began the song was last heard.
awk 'NR == FNR { if (NF > 2) { at[++w] = $1; first[w] = 0; for (j = 3; j <= NF; j++) if ($j == 0) first[w] = 1 }; next }
  {
    start = "-"; before = 0; last = $4; heard = ""
    for (i = 1; i <= w; i++) {
      if (start == "-" && first[i] && at[i] + 0.025 > $2 && at[i] < $4) {
        d = (at[i] - $2) * 1000
        start = d < 0 ? 0 : int(d + 0.5)
      }
      if (at[i] >= $6 - 0.2 && at[i] + 0.025 <= $6) before = 1
      if (at[i] > $2 && at[i] + 0.025 <= $6) heard = at[i] + 0.025
      if (at[i] + 0.025 > $4 && at[i] < $5 + 1) last = at[i] + 0.025
    }
    printf "%s %s %s %d %d %d %s\n", $1, start, $3, before, ($5 - $4) * 1000, (last - $5) * 1000, heard == "" ? "-" : int(($6 - heard) * 1000)
  }' "$work/fresh.windows" "$marks" >"$work/result"
[ "$(wc -l <"$work/result")" = "$launches" ] || fail "not all $launches launches were measured: $(cat "$work/result")"

bad=0
for how in "${starts[@]}"; do
  bound=$([ "$how" = file ] && echo 1500 || echo 300)
  read -r n silent late median worst < <(awk -v h="$how" -v b="$bound" '$1 == h {
      n++; if ($2 == "-") s++; else { if ($2 > b) l++; d[++k] = $2 } }
    END {
      for (i = 2; i <= k; i++) { t = d[i]; for (j = i - 1; j >= 1 && d[j] > t; j--) d[j + 1] = d[j]; d[j + 1] = t }
      printf "%d %d %d %s %s\n", n, s, l, k ? d[int((k + 1) / 2)] : "-", k ? d[k] : "-" }' "$work/result")
  echo "first start through $how: $n launches, $silent silent, $late heard later than $bound ms; start to sound: median $median ms, worst $worst ms"
  ((silent == 0 && late == 0)) || bad=1
done
awk '$2 == "-" { printf "  silent: launch %d, through %s\n", NR, $1 }
  $2 != "-" && $2 > ($1 == "file" ? 1500 : 300) { printf "  late: launch %d, through %s: %s ms\n", NR, $1, $2 }' "$work/result"
for way in "${quits[@]}"; do
  read -r n unheard sounding took worst < <(awk -v w="$way" '$3 == w {
      n++; if (!$4) u++; else if ($6 > 50) s++
      if ($5 > took) took = $5; if (n == 1 || $6 > worst) worst = $6 }
    END { printf "%d %d %d %d %d\n", n, u, s, took, worst }' "$work/result")
  echo "quit through $way: $n quits, $unheard with the song not heard before, $sounding heard more than 50 ms after the end;" \
    "quit to end at most $took ms; last sound at most $worst ms from the end"
  ((unheard == 0 && sounding == 0)) || bad=1
done
awk '!$4 { printf "  launch %d: the song was not heard in the 200 ms before the quit through %s began (last heard %s ms before it)\n", NR, $3, $7 }
  $4 && $6 > 50 { printf "  launch %d: after the quit through %s the process ended in %d ms, and the song was heard until %d ms after that\n", NR, $3, $5, $6 }' "$work/result"
[ "$bad" = 0 ] || fail "a fresh process was silent at its first start, or sounded after it ended"
pass "$launches fresh processes each sounded at their first start and went silent as they ended"
