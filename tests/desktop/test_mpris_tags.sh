#!/usr/bin/env bash
# The open song's own tags in the desktop's media controls, read with
# playerctl: title, artists, album and track number of every ID3 version
# and text encoding (GBK in frames marked Latin-1 included), the cover as a
# file:// URL of a file written once per picture, broken tags, and the file
# name as the title of a song without tags. The window's song label keeps
# showing the list item's text throughout.
set -u
. "$(dirname "$0")/desktop-lib.sh"

for tool in playerctl sha256sum cmp; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
probe=${QY_PLAYER_PROBE:-}
[ -x "$probe" ] || fail "the player probe was not built (QY_PLAYER_PROBE='$probe')"
tags=${QY_TEST_DATA:-}/tags
[ -f "$tags/14 no-tags.mp3" ] || fail "no tagged songs in '$tags'"

music=$work/music
mkdir -p "$music"
cp "$tags"/*.mp3 "$music/"
export XDG_CACHE_HOME=$work/cache
covers=$XDG_CACHE_HOME/qingyou-player/covers
printf '[配置]\n路径=%s\n路径2=30\n' "$music" >"$work/tags.ini"
"$probe" "$work/tags.ini" --media-controls >"$work/pp" 2>"$work/pp.err" &
started+=($!)
wait_for "$work/pp" '^state ' 15 || fail "the player probe did not start: $(cat "$work/pp" "$work/pp.err")"
for _ in $(seq 50); do playerctl -l 2>/dev/null | grep -qx qingyou_player && break; sleep 0.1; done
playerctl -l 2>/dev/null | grep -qx qingyou_player || fail "the player offers no media controls on the session bus"

pc() { playerctl -p qingyou_player "$@" 2>&1; }
meta() { pc metadata --format "{{$1}}"; }
label() { lines "$work/pp" state | tail -n1 | sed -n 's/^state sel=[-0-9]* song=\(.*\) visible=.*/\1/p'; }

# file|title|artists|album|track|cover picture in tags/; title "-": the
# file does not open (its tag claims more than the file holds), so nothing
# plays and nothing is told
table=(
  "01 lame-v2.mp3|Morning Light|Lime Grove|Four Seasons|3|"
  "02 lame-v1.mp3|Evening Rain|Lime Grove|Four Seasons|7|"
  "03 lame-utf16.mp3|春天的歌|青柚乐队|四季|1|"
  "04 gbk-latin1.mp3|夏夜|青柚乐队|四季|2|"
  "05 gbk-v1.mp3|秋风|青柚乐队|四季|5|"
  "06 latin1.mp3|Café|José|À la carte||"
  "07 v24.mp3|冬日|青柚乐队, 小柚|四季|4|"
  "08 v22.mp3|Old Format|青柚乐队|Archive|9|"
  "09 cover.mp3|With Cover||||front.png"
  "10 cover-again.mp3|Same Cover||||front.png"
  "11 cover-first.mp3|First Picture||||other.png"
  "12 broken-frames.mp3|Survivor||Read Short||"
  "13 past-end.mp3|-||||"
  "14 no-tags.mp3|14 no-tags.mp3||||"
)
for row in "${table[@]}"; do
  IFS='|' read -r file title artist album track cover <<<"$row"
  pc next >/dev/null
  expect "$file" label
  if [ "$title" = - ]; then
    expect Stopped pc status
    [ -z "$(meta xesam:title)$(meta xesam:url)" ] || fail "$file: metadata for a song that did not open"
    pass "$file: does not open; no metadata, the label shows the file name"
    continue
  fi
  expect "$title" meta xesam:title
  [ "$(meta xesam:url)" = "file://$(printf %s "$music/$file" | sed 's/ /%20/g; s/é/%C3%A9/g')" ] ||
    fail "$file: xesam:url is '$(meta xesam:url)'"
  [ "$(meta xesam:artist)" = "$artist" ] || fail "$file: xesam:artist '$(meta xesam:artist)', not '$artist'"
  [ "$(meta xesam:album)" = "$album" ] || fail "$file: xesam:album '$(meta xesam:album)', not '$album'"
  [ "$(meta xesam:trackNumber)" = "$track" ] || fail "$file: xesam:trackNumber '$(meta xesam:trackNumber)', not '$track'"
  length=$(meta mpris:length)
  ((length > 900000 && length < 1100000)) || fail "$file: mpris:length is $length, not about 1 s"
  art=$(meta mpris:artUrl)
  if [ -n "$cover" ]; then
    want="file://$covers/$(sha256sum "$tags/$cover" | cut -d' ' -f1).png"
    [ "$art" = "$want" ] || fail "$file: mpris:artUrl '$art', not '$want'"
    cmp -s "${art#file://}" "$tags/$cover" || fail "$file: the cover file does not hold the picture $cover"
  else
    [ -z "$art" ] || fail "$file: mpris:artUrl '$art' for a song without a usable picture"
  fi
  [ "$(label)" = "$file" ] || fail "$file: the song label shows '$(label)'"
  pass "$file: title '$title', artists '$artist', album '$album', track '$track', cover '${cover:-none}'; the label shows the file name"
done

ls -A "$covers" >"$work/covers"
[ "$(wc -l <"$work/covers")" = 2 ] || fail "the covers folder holds: $(cat "$work/covers")"
pass "two distinct pictures, two cover files, nothing else in $covers"

# Back through the songs faster than their tags are read: the metadata
# ends on the song the label shows.
pc previous >/dev/null
pc previous >/dev/null
pc previous >/dev/null
expect "11 cover-first.mp3" label
expect "First Picture" meta xesam:title
[ "$(meta mpris:artUrl)" = "file://$covers/$(sha256sum "$tags/other.png" | cut -d' ' -f1).png" ] ||
  fail "after quick steps, mpris:artUrl is '$(meta mpris:artUrl)'"
pass "quick steps back end on the shown song's tags"
