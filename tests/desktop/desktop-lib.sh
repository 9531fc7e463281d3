# shellcheck shell=bash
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

# A failure also tells, for each player start_player started, whether it is
# still running and how its log ends: the test's folder goes with the
# session, so a failed run is read from this output alone.
player_logs=()
fail() {
  echo "FAIL: $*"
  local entry pid log
  for entry in "${player_logs[@]}"; do
    pid=${entry%%:*} log=${entry#*:}
    if kill -0 "$pid" 2>/dev/null; then
      echo "player $pid is running; the end of its log:"
    else
      echo "player $pid has ended; the end of its log:"
    fi
    tail -n 20 "$log" 2>/dev/null | sed 's/^/  | /'
  done
  exit 1
}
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

# expect EXPECTED COMMAND...: until COMMAND prints EXPECTED, for up to 5
# seconds; fails the test with what it printed last.
expect() {
  local want=$1 got
  shift
  for _ in $(seq 50); do
    got=$("$@")
    [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  fail "$*: '$got', not '$want'"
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

# titled NAME-REGEX [XDOTOOL-SEARCH-OPTIONS...]: the windows whose own title
# matches. xdotool's search alone is not enough: under load it has reported
# the player's tray icon, whose WM_NAME is empty, for the main window's
# title, so each title is read back with xprop.
titled() {
  local re=$1 w title
  shift
  for w in $(xdotool search "$@" --name "$re" 2>/dev/null); do
    title=$(LC_ALL=C.UTF-8 xprop -id "$w" -notype _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p')
    [ -n "$title" ] || title=$(LC_ALL=C.UTF-8 xprop -id "$w" -notype WM_NAME 2>/dev/null | sed -n 's/^WM_NAME = "\(.*\)"$/\1/p')
    grep -Eq -- "$re" <<<"$title" && echo "$w"
  done
}

# find_window NAME-REGEX: the first window with such a title, waiting up to
# 10 seconds for it.
find_window() {
  local w end=$((SECONDS + 10))
  while ((SECONDS <= end)); do
    w=$(titled "$1" | head -n1)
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

# tray_window CLASS: the icon window of that class (or instance) docked in
# trayer's panel; empty when there is none.
tray_window() {
  local w
  for w in $(xdotool search --class trayer 2>/dev/null); do
    xwininfo -id "$w" -tree 2>/dev/null | grep -F "(" | grep -F "\"$1\"" | awk '{print $1}'
  done | head -n1
}

# wait_tray_window CLASS: the same, waiting up to 5 seconds; in icon.
wait_tray_window() {
  icon=""
  local end=$((SECONDS + 5))
  while [ -z "$icon" ] && ((SECONDS <= end)); do
    icon=$(tray_window "$1")
    [ -n "$icon" ] || sleep 0.1
  done
  [ -n "$icon" ] || fail "no tray icon of $1 docked in trayer: $(xwininfo -root -tree | grep -i -e trayer -e "$1")"
}

# song_folder: three short songs in a folder of their own, so the list is
# known: song1.mp3, song2.mp3, song3.mp3. Its path in songs.
song_folder() {
  [ -f "${QY_TEST_DATA:-}/song1.mp3" ] || fail "no test songs in QY_TEST_DATA='${QY_TEST_DATA:-}'"
  songs=$work/songs
  mkdir -p "$songs"
  cp "$QY_TEST_DATA"/song{1,2,3}.mp3 "$songs/"
}

# tone_songs SECONDS NAME...: a folder of songs NAME.mp3, each a sine tone
# of SECONDS, the first at 440 Hz and each next 220 Hz higher, so each song
# can be told by ear and none ends early. Its path in music.
tone_songs() {
  local seconds=$1 name tone=440
  shift
  music=$work/music
  mkdir -p "$music"
  for name in "$@"; do
    sox -R -n -r 44100 -c 2 "$work/tone.wav" synth "$seconds" sine $tone gain -20 || fail "sox could not make a tone"
    lame --quiet -b 64 "$work/tone.wav" "$music/$name.mp3" || fail "lame could not encode $name"
    tone=$((tone + 220))
  done
}

# write_ini FILE [VOLUME]: the player's settings, listing the song folder,
# with the volume (default 30).
write_ini() { printf '[配置]\n路径=%s\n路径2=%s\n' "$songs" "${2:-30}" >"$1"; }

# start_player EXECUTABLE [bare | FOLDER [VOLUME]]: the program copied to a
# folder of its own, with its 目录.ini beside it listing the three test songs
# (or the songs of FOLDER, at VOLUME), or given "bare" with no settings file
# at all; waits for its window (in player_window) to show. Its pid in
# player_pid.
start_player() {
  local dir
  dir=$(mktemp -d "$work/app.XXXXXX")
  cp "$1" "$dir/qingyou-player" || fail "cannot copy the player '$1'"
  if [ -d "${2:-}" ]; then
    songs=$2
    write_ini "$dir/目录.ini" "${3:-30}"
  elif [ "${2:-}" != bare ]; then
    song_folder
    write_ini "$dir/目录.ini"
  fi
  (cd "$dir" && exec ./qingyou-player) >"$dir/log" 2>&1 &
  player_pid=$!
  started+=("$player_pid")
  player_logs+=("$player_pid:$dir/log")
  player_window=""
  local end=$((SECONDS + 15))
  while [ -z "$player_window" ] && ((SECONDS <= end)); do
    player_window=$(titled '^欢迎使用青柚MP3播放器$' --onlyvisible --pid "$player_pid" | head -n1)
    [ -n "$player_window" ] || sleep 0.1
  done
  [ -n "$player_window" ] || fail "the player showed no window: $(cat "$dir/log")"
  # The program asks to be activated once it is mapped, and fits its frame
  # a quarter of a second later; a window manager that gets the activation
  # after a test's minimise would restore the window.
  while [ "$(xdotool getactivewindow 2>/dev/null)" != "$player_window" ] && ((SECONDS <= end)); do sleep 0.05; done
  sleep 0.5
}

# wait_exit PID WHAT: the player process PID ends within 10 seconds, with
# code 0.
wait_exit() {
  local end=$((SECONDS + 10)) code
  while kill -0 "$1" 2>/dev/null && ((SECONDS <= end)); do sleep 0.1; done
  kill -0 "$1" 2>/dev/null && fail "$2: the player is still running"
  wait "$1"
  code=$?
  [ "$code" -eq 0 ] || fail "$2: the player ended with code $code"
}

# menu_height WINDOW: rows of the player's client area above the picture
# box's edge, read from the window's pixels: the menu bar is the light band
# at the top, ended by the first row whose pixel at x=4 is darker. Prints
# nothing when the window cannot be captured.
menu_height() {
  import -window "$1" "$work/menu.png" 2>/dev/null || return 1
  # Lines read "0,Y: (R,G,B..." .
  convert "$work/menu.png" -crop 1x80+4+0 +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/^0,\([0-9]*\): *(\([0-9]*\),.*/\1 \2/p' | awk '$2 < 200 { print $1; exit }'
}

# start_player_probe: the player's window in the probe process, printing
# its state lines to $work/pp.
start_player_probe() {
  local probe=${QY_PLAYER_PROBE:-}
  [ -x "$probe" ] || fail "the player probe was not built (QY_PLAYER_PROBE='$probe')"
  song_folder
  write_ini "$work/pp.ini"
  "$probe" "$work/pp.ini" >"$work/pp" 2>"$work/pp.err" &
  started+=($!)
  wait_for "$work/pp" '^state ' 15 || fail "the player probe did not start: $(cat "$work/pp" "$work/pp.err")"
}

# wait_state EXPECTED [SECONDS]: until the probe's last state line is
# "state EXPECTED".
wait_state() {
  local end=$((SECONDS + ${2:-10}))
  while ((SECONDS <= end)); do
    [ "$(lines "$work/pp" state | tail -n1)" = "state $1" ] && return 0
    sleep 0.05
  done
  fail "expected 'state $1', last was '$(lines "$work/pp" state | tail -n1)'"
}

# mapped WINDOW: whether it is on the screen.
mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# wait_mapped WINDOW 1|0 [SECONDS]
wait_mapped() {
  local end=$((SECONDS + ${3:-10}))
  while ((SECONDS <= end)); do
    if mapped "$1"; then [ "$2" = 1 ] && return 0; else [ "$2" = 0 ] && return 0; fi
    sleep 0.05
  done
  return 1
}

# in_taskbar WINDOW: whether the window manager lists it among its clients
# (what a taskbar shows).
in_taskbar() {
  xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -Eo '0x[0-9a-f]+' | grep -qx "$(printf '0x%x' "$1")"
}

# wait_off_taskbar WINDOW [SECONDS]: until the window manager no longer
# lists it, for up to 5 seconds.
wait_off_taskbar() {
  local end=$((SECONDS + ${2:-5}))
  while in_taskbar "$1" && ((SECONDS <= end)); do sleep 0.05; done
  ! in_taskbar "$1"
}

# wm_state WINDOW: Normal, Iconic, or nothing for a withdrawn window.
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }

# frame WINDOW: "left top width height" of the window with its frame.
frame() {
  local info x y w h l r t b
  info=$(xwininfo -id "$1")
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/.*Width: *//p' <<<"$info")
  h=$(sed -n 's/.*Height: *//p' <<<"$info")
  read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ',')
  echo "$((x - ${l:-0})) $((y - ${t:-0})) $((w + ${l:-0} + ${r:-0})) $((h + ${t:-0} + ${b:-0}))"
}

# centred WINDOW: whether its frame stands in the middle of the screen,
# within two pixels.
centred() {
  local x y w h sw sh
  read -r x y w h < <(frame "$1")
  read -r sw sh < <(xwininfo -root | sed -n 's/.*Width: *//p; s/.*Height: *//p' | tr '\n' ' ')
  local dx=$((2 * x + w - sw)) dy=$((2 * y + h - sh))
  ((dx >= -4 && dx <= 4 && dy >= -4 && dy <= 4))
}

# wait_centred WINDOW [SECONDS]
wait_centred() {
  local end=$((SECONDS + ${2:-5}))
  while ((SECONDS <= end)); do
    centred "$1" && return 0
    sleep 0.05
  done
  return 1
}

# control_point CONTROL: "x y" in the player window of a point to click on
# a control: play, pause, resume, next, previous, mute (the middle of the button),
# or "slider X": the progress slider at X in its own coordinates, on the
# strip of its groove that shows between the two sky strips. The controls
# in the picture box (sunken, a 2 px frame) lie below the menu bar, whose
# height is read from the window's pixels by read_menu_top, once.
read_menu_top() {
  [ -n "${menu_top:-}" ] && return
  menu_top=$(menu_height "$player_window")
  [ -n "$menu_top" ] || fail "cannot find the menu bar's height"
}
control_point() {
  [ -n "${menu_top:-}" ] || fail "control_point: read_menu_top first"
  local box_x=2 box_y=$((menu_top + 2))
  case $1 in
    play) echo "$((box_x + 35 + 12)) $((box_y + 96 + 12))" ;;
    pause) echo "$((box_x + 69 + 9)) $((box_y + 99 + 9))" ;;
    resume) echo "$((box_x + 101 + 9)) $((box_y + 99 + 9))" ;;
    next) echo "$((box_x + 133 + 10)) $((box_y + 99 + 10))" ;;
    previous) echo "$((box_x + 6 + 9)) $((box_y + 98 + 10))" ;;
    mute) echo "$((box_x + 166 + 9)) $((box_y + 99 + 9))" ;;
    # 滑块条1 stands at (-9, 21) in the box, 288 x 32; the upper sky strip
    # (标签3, in the box at y 1 to 31) covers its top and the lower one (标签4,
    # in the window at y 40 to 70, so 38 to 68 in the box) its bottom: rows
    # 10 to 16 of the slider show, and row 13 is their middle.
    slider) echo "$((box_x - 9 + $2)) $((box_y + 21 + 13))" ;;
    *) fail "no control '$1'" ;;
  esac
}

# point_at CONTROL [X]: moves the pointer onto a control (as control_point
# names it) and lets the hover settle.
point_at() {
  local x y
  read_menu_top
  read -r x y < <(control_point "$@")
  xdotool mousemove --window "$player_window" "$x" "$y"
  sleep 0.25
}

# click_control CONTROL [X]: points at a control and clicks there with
# sound_probe; prints the monotonic time the X server had taken the click.
click_control() {
  point_at "$@"
  "$sound_probe" click
}

# need_sound_probe: sound_probe ($QY_SOUND_PROBE) in sound_probe.
need_sound_probe() {
  sound_probe=${QY_SOUND_PROBE:-}
  [ -x "$sound_probe" ] || fail "sound_probe was not built (QY_SOUND_PROBE='$sound_probe')"
}

# start_listening NAME: records the sound server's monitor into
# $work/NAME.rec until stop_listening; it records on across a restart of
# the server.
start_listening() {
  need_sound_probe
  "$sound_probe" record "$work/$1.rec" >"$work/$1.rec.out" 2>"$work/$1.rec.err" &
  listener=$!
  started+=("$listener")
  wait_for "$work/$1.rec.out" '^ready$' 10 || fail "the recorder did not start: $(cat "$work/$1.rec.err")"
}
stop_listening() {
  kill "$listener" 2>/dev/null
  for _ in $(seq 100); do kill -0 "$listener" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$listener" 2>/dev/null && { kill -9 "$listener"; echo "the recorder did not stop within 5 s" >&2; }
  wait "$listener"
}

# place_songs COUNT [SECONDS [PART]]: COUNT songs of SECONDS (default 10),
# a tone every PART seconds (default 1), in $work/tones (tone1.mp3, ...), so
# a recording tells every song and part (every place) apart; the tones for
# sound_probe in tones, parts a song in per_song.
place_songs() {
  tones="" per_song=""
  read -r tones per_song < <("$(dirname "${BASH_SOURCE[0]}")/make-tone-songs" "$work/tones" "$@")
  [ -n "$per_song" ] || fail "the tone songs could not be made (sox, lame)"
}

# starts_heard RECORDING PRESSES: for each line "LABEL TIME SONG FIRST LAST"
# of PRESSES (a press at TIME that should start song SONG, from 0, at one of
# its parts FIRST to LAST), prints "LABEL TIME SONG MS BEFORE": MS from the
# press to the first 25 ms window in which such a part sounds ("-" when none
# does within 2 s or before the next press), BEFORE the place (song.part)
# loudest over the 100 ms that end 30 ms before the press, or "silent" (the
# stamp of a click comes a round trip after the X server took it, and a
# player quick to answer may sound within that). Needs place_songs.
starts_heard() {
  "$sound_probe" windows "$1" "$tones" >"$1.windows" || fail "cannot read the recording $1"
  awk -v n="$per_song" '
    NR == FNR { start[++w] = $1; top[w] = NF > 2 ? $3 : -1; list[w] = ""; for (i = 3; i <= NF; i++) list[w] = list[w] " " $i; next }
    { label[++p] = $1; at[p] = $2; song[p] = $3; first[p] = $4; last[p] = $5 }
    END {
      for (k = 1; k <= p; k++) {
        until = k < p ? at[k + 1] : at[k] + 2
        if (until > at[k] + 2) until = at[k] + 2
        ms = "-"; delete loud
        for (i = 1; i <= w; i++) {
          if (start[i] >= at[k] - 0.13 && start[i] + 0.025 <= at[k] - 0.03 && top[i] >= 0) loud[top[i]]++
          if (start[i] + 0.025 <= at[k] || start[i] >= until || ms != "-") continue
          m = split(list[i], t, " ")
          for (j = 1; j <= m; j++)
            if (int(t[j] / n) == song[k] && t[j] % n >= first[k] && t[j] % n <= last[k]) {
              d = (start[i] - at[k]) * 1000
              ms = d < 0 ? 0 : int(d + 0.5)
              break
            }
        }
        before = "silent"; most = 0
        for (t0 in loud) if (loud[t0] > most) { most = loud[t0]; before = int(t0 / n) "." (t0 % n) }
        print label[k], at[k], song[k], ms, before
      }
    }' "$1.windows" "$2"
}

# restart_heard DOWN RECORDING: the session's sound server stopped for DOWN s
# and started again, with RECORDING recording its monitor (the recorder's
# pid in heard_pid) from the moment the player can reach the new server. A
# recorder of a PulseAudio monitor gets nothing for about 2 s after it
# connects, so PulseAudio comes back on a hidden socket, a recorder connects
# there, and only once it hears does the socket take its usual name.
restart_heard() {
  local down=$1 recording=$2 restart=$QY_SESSION_DIR/pulse-restart
  if [ "${QY_SOUND_SERVER:-pulseaudio}" != pulseaudio ]; then
    # PipeWire's session manager now and then does not link the new
    # server's nodes; the server is started once more then.
    timeout 30 "$restart" "$down" || timeout 30 "$restart" 0 ||
      fail "the sound server did not come back: $(tail -n 5 "$QY_SESSION_DIR/pulse.log")"
    "$sound_probe" record "$recording" >"$recording.out" 2>"$recording.err" &
    heard_pid=$!
    started+=("$heard_pid")
    wait_for "$recording.out" '^ready$' 15 || fail "the recorder did not hear the new server"
    return
  fi
  local pid socket=$XDG_RUNTIME_DIR/pulse/native
  pid=$(cat "$QY_SESSION_DIR/pulse.pid")
  kill "$pid"
  # A server that has not ended 5 s after being asked is killed.
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -9 "$pid" 2>/dev/null
  while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  sleep "$down"
  sed "s|socket=$socket\$|socket=$socket.hidden|" "$QY_SESSION_DIR/pulse.pa" >"$work/hidden.pa"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit -F "$work/hidden.pa" >>"$work/pulse-hidden.log" 2>&1 &
  echo $! >"$QY_SESSION_DIR/pulse.pid"
  PULSE_SERVER=unix:$socket.hidden "$sound_probe" record "$recording" >"$recording.out" 2>"$recording.err" &
  heard_pid=$!
  started+=("$heard_pid")
  wait_for "$recording.out" '^ready$' 15 || fail "the recorder did not hear the new server: $(tail -n 3 "$work/pulse-hidden.log")"
  mv "$socket.hidden" "$socket"
}

# need_listening PLAYER [TOOL...]: what a test that plays tone songs through
# the player and listens to them checks first: the player (in player), the
# tools that make the songs and look at the window, the TOOLs it needs
# besides, the session's sound server and the recorder.
need_listening() {
  player=$1
  shift
  [ -x "$player" ] || fail "no player at '$player'"
  local tool
  for tool in sox lame import convert "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  sound_server
  need_sound_probe
}

# need_engine_shell: engine_shell ($QY_ENGINE_SHELL) and sound_probe for a
# test that drives the engine itself on the session's sound server, which
# it names; the engine plays there, not on SDL's test driver.
need_engine_shell() {
  [ -x "${QY_ENGINE_SHELL:-}" ] || fail "engine_shell was not built (QY_ENGINE_SHELL='${QY_ENGINE_SHELL:-}')"
  unset SDL_AUDIODRIVER
  need_sound_probe
  sound_server
}

# sound_server: prints the name and version of the session's sound server,
# as the server itself tells them, and fails when it is not the kind
# QY_SOUND_SERVER asked for (pulseaudio unless set).
sound_server() {
  local info name version
  info=$(LC_ALL=C pactl info 2>/dev/null) || fail "the session's sound server does not answer"
  name=$(sed -n 's/^Server Name: //p' <<<"$info")
  version=$(sed -n 's/^Server Version: //p' <<<"$info")
  echo "sound server: $name $version"
  case ${QY_SOUND_SERVER:-pulseaudio} in
    pipewire) [[ $name == *PipeWire* ]] ;;
    *) [ "$name" = pulseaudio ] ;;
  esac || fail "the session runs '$name', not ${QY_SOUND_SERVER:-pulseaudio}"
}
