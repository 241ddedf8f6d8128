#!/usr/bin/env bash
# End-to-end check of the type-ahead song search under Xvfb: a generated library, the player
# started in a staged working folder, the song search opened with the mouse, "rock" typed
# with xdotool (global key state), a picture of the results, then a click on the first
# result and a picture of it playing.
#
# Usage: xvfb-song-search.sh <player binary> <source dir> [picture folder]
# Exits 77 (skipped) without Xvfb, xdotool or ffmpeg.
set -euo pipefail
player=$1
src=$2
shots=${3:-}
for tool in Xvfb xdotool ffmpeg import; do
    command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done

work=$(mktemp -d)
xpid=""
ppid_=""
cleanup() {
    [ -n "$ppid_" ] && kill "$ppid_" 2>/dev/null && wait "$ppid_" 2>/dev/null || true
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null || true
    [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

# The library: three folders, two songs with "rock" in their names.
music=$work/music
mkdir -p "$music/Rock_Hits" "$music/Jazz" "$music/Pop"
for f in Rock_Hits/rock_anthem Rock_Hits/rocket_ride Jazz/blue_note Pop/sunny_day; do
    ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=330:duration=30" -ac 2 -ar 44100 \
        -b:a 96k "$music/$f.mp3"
done

# The working folder with its shipped defaults, and a data folder naming the music folder.
stage=$work/stage
mkdir -p "$stage/textures" "$stage/Music"
cp "$src"/data/MusicSettings.json "$src"/data/InternetStations.json "$src"/data/hotkeyConfig.json "$stage/"
cp "$src"/data/textures/* "$stage/textures/" 2>/dev/null || true
ln -s /usr/share/sounds/sf2 "$stage/Soundfonts"
export HOME=$work/home
data="$HOME/Documents/Tarrowmere Radio v1.1"
mkdir -p "$data"
sed -e "s|\"directoryPaths\": \[\]|\"directoryPaths\": [\"$music\"]|" \
    -e 's|"versionCheck": true|"versionCheck": false|' \
    "$src/data/MusicSettings.json" >"$data/MusicSettings.json"

n=$((200 + $$ % 300))
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
display=:$n
Xvfb "$display" -nolisten tcp -screen 0 1280x1024x24 >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display SDL_AUDIODRIVER=dummy
(cd "$stage" && exec "$player") >"$work/out.txt" 2>"$work/err.txt" &
ppid_=$!

wid=""
for _ in $(seq 100); do
    wid=$(xdotool search --name "^Tarrowmere Radio$" 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || { echo "no player window"; cat "$work/err.txt"; exit 1; }
sleep 3

read -r w h < <(xdotool getwindowgeometry --shell "$wid" | awk -F= '/WIDTH/{w=$2}/HEIGHT/{h=$2}END{print w, h}')
# The panel starts below the menu bar: the first dark row of a picture of the window.
import -window "$wid" "$work/start.png"
top=$(convert "$work/start.png" -crop "1x120+$((w / 2))+0" -colorspace gray -depth 8 txt:- |
    awk -F'[,:() ]+' '/^[0-9]/ && $4 < 128 && !t {t = $2} END {print t}' || true)
[ -n "$top" ] || top=0
h=$((h - top))
# A design-grid point (x, y) of the 500 x 155 grid, in window pixels.
at() { awk -v x="$1" -v y="$2" -v w="$w" -v h="$h" -v t="$top" 'BEGIN{printf "%d %d\n", x*w/500, t+y*h/155}'; }
clickAt() {
    read -r px py < <(at "$1" "$2")
    xdotool mousemove --window "$wid" "$px" "$py" click 1
    sleep 0.5
}
shot() { [ -n "$shots" ] && import -window "$wid" "$shots/$1" || import -window "$wid" "$work/$1"; }

clickAt 375 130 # the search control (slot 14)
clickAt 124 52  # "Local Song"
for k in r o c k; do
    xdotool keydown "$k" # held across several 30 ms polls of the key state
    sleep 0.15
    xdotool keyup "$k"
    sleep 0.05
done
sleep 2.5 # the debounce, then the search
shot song-search-rock.png
grep -q "Flag is false, should execute searchSongs." "$work/out.txt" ||
    { echo "no song search ran"; cat "$work/out.txt"; exit 1; }

loads=$(grep -c "^Loading " "$work/out.txt" || true)
clickAt 129 21 # the first result cell
sleep 2
after=$(grep -c "^Loading " "$work/out.txt" || true)
[ "$after" -gt "$loads" ] || { echo "the click loaded nothing"; cat "$work/out.txt"; exit 1; }
clickAt 246 88 # Home: close the song search, back to the now-playing screen
sleep 1
shot song-search-playing.png
echo "song search: typed, listed and played"
