#!/usr/bin/env bash
# The player killed with SIGKILL again and again while its volume bar is
# dragged, each drag storing the volume at every step: each time the
# settings file reads whole, with the folder as it was and a volume the
# bar passed through or the one before. The settings are written to an
# unnamed file that gets a hidden temporary name only for the moment before
# the rename, so a kill almost never leaves one; any that is left is
# counted, and nothing else may stand beside the file.
set -u
. "$(dirname "$0")/desktop-lib.sh"

player=$1
[ -x "$player" ] || fail "no player at '$player'"
kills=${QY_KILLS:-40}
shopt -s nullglob dotglob

song_folder
dir=$work/app
mkdir -p "$dir"
cp "$player" "$dir/qingyou-player" || fail "cannot copy the player"
write_ini "$dir/目录.ini"

top=""
stored=()
leftovers=0
for ((i = 1; i <= kills; i++)); do
  (cd "$dir" && exec ./qingyou-player) >"$dir/log" 2>&1 &
  pid=$!
  started+=("$pid")
  window=""
  end=$((SECONDS + 15))
  while [ -z "$window" ] && ((SECONDS <= end)); do
    window=$(titled '^欢迎使用青柚MP3播放器$' --onlyvisible --pid "$pid" | head -n1)
    [ -n "$window" ] || sleep 0.1
  done
  [ -n "$window" ] || fail "kill $i: the player showed no window: $(cat "$dir/log")"
  [ -n "$top" ] || top=$(menu_height "$window")
  [ -n "$top" ] || fail "cannot find the menu bar's height"

  # The bar stands at 100 until a song plays, its thumb at the right end,
  # just left of the + button: x 237..261 of the bar's 181..278, y 71..79
  # in the picture box, which is 2 px inside its edge.
  y=$((top + 2 + 75))
  xdotool mousemove --window "$window" $((2 + 249)) "$y" mousedown 1
  (
    for x in $(seq 247 -2 185) $(seq 185 3 250); do
      xdotool mousemove --window "$window" $((2 + x)) "$y" 2>/dev/null
      sleep 0.01
    done
  ) &
  dragger=$!
  sleep "0.$((RANDOM % 8 + 2))"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  kill "$dragger" 2>/dev/null
  wait "$dragger" 2>/dev/null
  xdotool mouseup 1

  text=$(cat "$dir/目录.ini")
  value=$(sed -n 's/^路径2=\([0-9]*\)$/\1/p' <<<"$text")
  [ "$text" = "$(printf '[配置]\n路径=%s\n路径2=%s' "$songs" "$value")" ] ||
    fail "kill $i: the settings file reads '$text'"
  ((value >= 0 && value <= 100)) || fail "kill $i: volume '$value'"
  stored+=("$value")
  for f in "$dir"/*; do
    case "$(basename "$f")" in
      qingyou-player | 目录.ini | log) ;;
      .目录.ini.*.tmp) leftovers=$((leftovers + 1)); rm -f "$f" ;;
      *) fail "kill $i: an unknown file beside the settings: $f" ;;
    esac
  done
done

# The drags stored something: the volume read after the kills is not
# always the first one.
distinct=$(printf '%s\n' "${stored[@]}" | sort -u | wc -l)
((distinct > 1)) || fail "the drags stored no volume (always '${stored[0]}')"
pass "$kills kills while dragging the volume bar: the settings file was whole each time ($distinct volumes seen, $leftovers hidden temporary files left)"
