#!/usr/bin/env bash
# The media controls on the session bus, driven with playerctl as a desktop's
# media keys and panels drive them: next, previous, play-pause, position,
# volume, loop status and metadata, each checked against what the player's
# window shows (its pixels, read with ImageMagick) and what it stores; then
# Raise, Quit, and a player without a session bus.
set -u
. "$(dirname "$0")/desktop-lib.sh"

player=$1
[ -x "$player" ] || fail "no player at '$player'"
for tool in playerctl dbus-send sox lame import convert compare; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

# Three songs of a minute each, long enough that none ends during the test.
music=$work/music
mkdir -p "$music"
tone=440
for name in "a 春" "b 夏" "c 秋"; do
  sox -R -n -r 44100 -c 2 "$work/tone.wav" synth 60 sine $tone gain -20 || fail "sox could not make a tone"
  lame --quiet -b 64 "$work/tone.wav" "$music/$name.mp3" || fail "lame could not encode $name"
  tone=$((tone + 220))
done

# The program in a folder of its own, with a settings file naming the songs.
app=$work/app
mkdir -p "$app"
cp "$player" "$app/qingyou-player"
ini=$app/目录.ini
printf '[配置]\n路径=%s\n' "$music" >"$ini"

"$app/qingyou-player" >"$work/player.log" 2>&1 &
player_pid=$!
started+=("$player_pid")
wid=$(find_window '^欢迎使用青柚MP3播放器$') || fail "the player showed no window"

bus=org.mpris.MediaPlayer2.qingyou_player
for _ in $(seq 50); do playerctl -l 2>/dev/null | grep -qx qingyou_player && break; sleep 0.1; done
playerctl -l 2>/dev/null | grep -qx qingyou_player || fail "the player offers no $bus on the session bus"
pass "the player offers $bus"

pc() { playerctl -p qingyou_player "$@" 2>&1; }
meta() { pc metadata --format "{{$1}}"; }
# call METHOD: a method of the root interface, which playerctl does not offer
call() { dbus-send --session --print-reply --dest=$bus /org/mpris/MediaPlayer2 "org.mpris.MediaPlayer2.$1" >/dev/null; }
# seconds between LOW and HIGH (playerctl prints seconds with a fraction)
position_between() {
  awk -v p="$(pc position)" -v lo="$1" -v hi="$2" 'BEGIN { exit !(p >= lo && p <= hi) }' ||
    fail "position $(pc position) s is not within $1..$2 s"
}

# The window's pixels. Client-area rectangles of the controls come from the
# window's layout; the client area starts below the menu bar, whose height
# is read from the picture: the first dark row at x=4.
snap() { import -window "$wid" "$work/$1.png" 2>/dev/null || fail "cannot capture the window"; }
top=$(menu_height "$wid")
[ -n "$top" ] || fail "cannot find the menu bar's height"
# region NAME: WxH+X+Y of the control in the window picture. The picture
# box (sunken, 2 px frame) holds the volume bar and the slider, of which
# only the strip below the upper sky strip shows.
region() {
  case $1 in
    song) echo "272x32+7+$((top + 0))" ;;
    mode) echo "158x24+5+$((top + 45))" ;;
    list) echo "283x84+0+$((top + 125))" ;;
    slider) echo "288x8+0+$((top + 33))" ;;
    volume) echo "97x8+$((2 + 181))+$((top + 2 + 71))" ;;
  esac
}
crop() { convert "$work/$1.png" -crop "$(region "$2")" +repage "$work/$1-$2.png"; }
# same SNAP-A SNAP-B CONTROL: the control looks exactly alike in both
same() {
  crop "$1" "$3"
  crop "$2" "$3"
  [ "$(compare -metric AE "$work/$1-$3.png" "$work/$2-$3.png" null: 2>&1)" = 0 ]
}
# fill SNAP: the longest run of the slider's highlight colour in one row,
# the played part of the progress slider, in pixels
fill() {
  crop "$1" slider
  convert "$work/$1-slider.png" -depth 8 txt:- 2>/dev/null |
    sed -n 's/^\([0-9]*\),\([0-9]*\): *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\2 \3 \4 \5/p' |
    awk '$4 > 180 && $2 < 120 && $4 - $2 > 100 { n[$1]++ } END { m = 0; for (r in n) if (n[r] > m) m = n[r]; print m }'
}

# With nothing selected there is nothing to play: the player says so, and
# playerctl's play changes nothing.
[ "$(pc status)" = Stopped ] || fail "a fresh player is '$(pc status)', not Stopped"
dbus-send --session --print-reply --dest=$bus /org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get \
  string:org.mpris.MediaPlayer2.Player string:CanPlay | grep -q 'variant *boolean false' ||
  fail "CanPlay is not false with nothing selected"
pc play >/dev/null
sleep 0.3
[ "$(pc status)" = Stopped ] || fail "play with nothing selected: '$(pc status)'"
snap idle
pass "nothing selected: stopped, CanPlay false, play changes nothing"

pc next >/dev/null
expect "a 春.mp3" meta xesam:title
expect Playing pc status
[ "$(meta xesam:url)" = "file://$music/a%20%E6%98%A5.mp3" ] || fail "xesam:url is '$(meta xesam:url)'"
length=$(meta mpris:length)
((length > 59000000 && length < 61000000)) || fail "mpris:length is $length, not about 60 s in microseconds"
first_id=$(meta mpris:trackid | tr -d "'")
[[ $first_id == /* ]] || fail "mpris:trackid '$first_id' is not an object path"
snap first
same idle first song && fail "next: the song label did not change"
same idle first list && fail "next: the list's selection did not change"
pass "next: the first song plays, its name on the label, selected in the list; metadata title, url, length"

# The window's play button starts the song anew and with it the progress
# clock; it restores the stored volume (none stored: 30), which the volume
# bar shows and the media controls report.
xdotool mousemove --window "$wid" $((2 + 35 + 12)) $((top + 2 + 96 + 12)) click 1
expect 0.300000 pc volume
expect Playing pc status
pass "the window's play button: volume 0.3 on the bar and over the bus"

pc next >/dev/null
expect "b 夏.mp3" meta xesam:title
[ "$(meta mpris:trackid | tr -d "'")" != "$first_id" ] || fail "the second song kept the first one's track id"
snap second
same first second song && fail "next: the label still shows the first song"
same first second list && fail "next: the selection did not move"
pass "next again: the second song, a new track id, label and selection moved"

pc previous >/dev/null
expect "a 春.mp3" meta xesam:title
snap back
same first back song || fail "previous: the label does not show the first song as before"
same first back list || fail "previous: the selection is not back on the first song"
pass "previous: back to the first song, the window as it was"

pc play-pause >/dev/null
expect Paused pc status
p1=$(pc position)
sleep 1.5
[ "$(pc position)" = "$p1" ] || fail "paused, yet the position moved from $p1 to $(pc position)"
pc play-pause >/dev/null
expect Playing pc status
sleep 1.2
awk -v a="$p1" -v b="$(pc position)" 'BEGIN { exit !(b > a + 0.5) }' || fail "playing again, yet the position stays at $(pc position)"
pass "play-pause pauses and resumes"

# The slider's path seeks whole seconds; the next tick moves the thumb.
pc position 45 >/dev/null
position_between 45 47
sleep 1.3
snap at45
pc position 10 >/dev/null
position_between 10 12
sleep 1.3
snap at10
f45=$(fill at45)
f10=$(fill at10)
# 35 of the slider's 59 steps over a groove of about 270 pixels
((f45 - f10 > 130 && f45 - f10 < 190)) || fail "the slider's played part is $f10 px at 10 s and $f45 px at 45 s"
pc position 5+ >/dev/null
position_between 15 17.5
pass "position: set to 45 s and 10 s and moved on by 5 s; the slider shows it ($f10 px, $f45 px)"

snap vol30
pc volume 0.75 >/dev/null
expect 0.750000 pc volume
grep -qx '路径2=75' "$ini" || fail "volume 0.75 stored as: $(grep 路径2 "$ini")"
snap vol75
same vol30 vol75 volume && fail "volume 0.75: the volume bar did not move"
pc volume 0.3 >/dev/null
expect 0.300000 pc volume
grep -qx '路径2=30' "$ini" || fail "volume 0.3 stored as: $(grep 路径2 "$ini")"
snap vol30again
same vol30 vol30again volume || fail "volume 0.3: the bar is not where it was at 30"
pass "volume: the bar moves, 路径2 follows, and 0.3 puts the bar back"

for loop in Track Playlist None; do
  pc loop $loop >/dev/null
  expect $loop pc loop
  snap "loop-$loop"
done
same loop-Track loop-Playlist mode && fail "loop Track and Playlist show the same mode"
same loop-Playlist loop-None mode && fail "loop Playlist and None show the same mode"
same idle loop-None mode && fail "loop None shows no mode (the sequential one is chosen)"
pass "loop status chooses the play mode shown in the window"

pc stop >/dev/null
expect Stopped pc status
position_between 0 0.5
pc play >/dev/null
expect Playing pc status
expect "a 春.mp3" meta xesam:title
pass "stop goes back to the start; play plays the song from there"

visible() { [ -n "$(titled '^欢迎使用青柚MP3播放器$' --onlyvisible)" ]; }
xdotool windowminimize "$wid"
for _ in $(seq 50); do visible || break; sleep 0.1; done
visible && fail "minimised, the window stayed visible; Raise cannot be tried"
call Raise || fail "Raise failed"
for _ in $(seq 50); do visible && break; sleep 0.1; done
visible || fail "Raise did not show the hidden window"
pass "Raise shows the window"

call Quit || fail "Quit failed"
wait_exit "$player_pid" "Quit"
pass "Quit ends the player with code 0"

# No session bus at all: the player starts, plays from its window and ends
# as before.
DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" "$app/qingyou-player" >"$work/nobus.log" 2>&1 &
player_pid=$!
started+=("$player_pid")
wid=$(find_window '^欢迎使用青柚MP3播放器$') || fail "without a session bus the player showed no window: $(cat "$work/nobus.log")"
give_focus "$wid"
xdotool key Escape
wait_exit "$player_pid" "Esc without a session bus"
pass "without a session bus the player runs and ends as before"
