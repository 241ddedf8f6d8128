#!/usr/bin/env bash
# A new user under Xvfb: an empty data folder and no music, File > Select Local Folders opened
# with the mouse, a folder of generated songs typed in, "Add Music Directory", "Scan"; the songs
# play (recorded through SDL's disk audio driver), one "Next Song" from the menu, then each
# option window of the menu, and File > Exit. The song history and the settings written at exit
# must name the new songs and folder.
#
# Usage: xvfb-new-user.sh <player binary> <source dir> [picture folder]
# Exits 77 (skipped) without Xvfb, xdotool, ffmpeg or ImageMagick.
set -euo pipefail
source "$(dirname "$0")/xvfb-session.sh"
player=$(realpath "$1")
src=$2
shots=${3:-}
for tool in Xvfb xdotool ffmpeg import python3; do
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
fail() {
    echo "$1" >&2
    tail -20 "$work/err.txt" >&2 2>/dev/null || true
    exit 1
}

# Music the user has: one album of MP3 files, outside every folder the player knows.
music="$work/home/My Music"
mkdir -p "$music/Album One"
for f in "first_tone:330" "second_tone:440" "third_tone:550"; do
    ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=${f#*:}:duration=40" -ac 2 -ar 44100 \
        -b:a 96k "$music/Album One/${f%%:*}.mp3"
done

# The working folder as the run script lays it out, but with no shipped music and no internet
# station (the run stays on this machine); the data folder does not exist yet.
stage=$work/stage
mkdir -p "$stage/textures" "$stage/Music"
cp "$src"/data/MusicSettings.json "$src"/data/hotkeyConfig.json "$stage/"
echo null >"$stage/InternetStations.json"
cp "$src"/data/textures/* "$stage/textures/" 2>/dev/null || true
ln -s /usr/share/sounds/sf2 "$stage/Soundfonts"
export HOME=$work/home
data="$HOME/Documents/Tarrowmere Radio v1.1"

startXvfb
startPlayer "$player" "$stage"
shot "$main" no-music-folder.png
folders=$(openFromMenu 18 29 "Folder Information") # File > Select Local Folders
xdotool windowmove "$folders" 0 0
clickIn "$folders" 200 62 # the folder field
xdotool type --delay 20 "$music"
clickIn "$folders" 240 102 # Add Music Directory
shot "$folders" folder-information-added.png
clickIn "$folders" 275 552 # Scan
sleep 1

clickIn "$folders" 80 102 # Browse
picker=$(window "Browse for Music Folder")
shot "$picker" folder-picker.png
xdotool key Escape
sleep 0.5
clickIn "$folders" 300 792 # Exit

sleep 12 # long enough for the first song to count as played
loads=$(grep -c "^Loading next" "$work/out.txt" || true)
for wait in 0.3 1 2; do
    menu 70 "$wait" 95 # Playback > Next Song
    sleep 3
    [ "$(grep -c "^Loading next" "$work/out.txt" || true)" -gt "$loads" ] && break
done
shot "$main" new-folder-playing.png

for item in "138 51 Favorite Options favorite-options.png 375 125" \
    "205 29 Song Information song-information.png 290 737" \
    "350 29 About Tarrowmere Radio about.png 345 789" \
    "404 29 Update Tarrowmere update.png 235 162"; do
    read -r x y rest <<<"$item"
    words=($rest)
    count=${#words[@]}
    title="${words[*]:0:count-3}"
    id=$(openFromMenu "$x" "$y" "$title")
    xdotool windowmove "$id" 0 0
    sleep 2 # the refresh timers, and the update check's answer
    shot "$id" "${words[count - 3]}"
    clickIn "$id" "${words[count - 2]}" "${words[count - 1]}" # Exit
done

exitFromMenu

python3 - "$data" "$music" <<'EOF' || fail "the stored files do not show the new music"
import json, sys
data, music = sys.argv[1], sys.argv[2]
settings = json.load(open(data + "/MusicSettings.json"))
assert settings["directoryPaths"] == [music], settings["directoryPaths"]
assert settings["rawMP3"] == 50, settings["rawMP3"]
history = json.load(open(data + "/Song History.json"))["songs"]
assert len(history) >= 2 and all(e["songType"] == 1 for e in history), history
stats = json.load(open(data + "/Music_Player_Stats.json"))
assert stats["mp3"]["count"] >= 1, stats
cache = open(data + "/musicLibraryCache.json").read()
assert "first_tone.mp3" in cache
EOF
level=$(ffmpeg -hide_banner -f f32le -ar 44100 -ac 2 -i "$work/audio.raw" -af volumedetect \
    -f null - 2>&1 | awk '/max_volume/ {print int($5)}')
[ -n "$level" ] && [ "$level" -gt -30 ] || fail "the recorded audio is silent ($level dB)"
echo "new user: folder added, scanned, songs played and stored (peak $level dB)"
