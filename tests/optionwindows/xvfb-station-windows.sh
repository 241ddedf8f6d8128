#!/usr/bin/env bash
# The station windows of the running player under Xvfb: Settings > Custom Radio Station opened
# from the menu, a local song search, a new station with its own MP3 weight created; Settings >
# Radio opened, the cross fade typed and left with Exit; then File > Exit. The station list and
# the settings written at exit must hold both changes.
#
# Usage: xvfb-station-windows.sh <player binary> <source dir> [picture folder]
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

# A folder of generated songs, registered in the shipped settings; no internet station, so the
# run stays on this machine.
music="$work/Music/Road Songs"
mkdir -p "$music"
for f in "highway_tone:330" "desert_tone:440" "coast_song:550"; do
    ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=${f#*:}:duration=40" -ac 2 -ar 44100 \
        -b:a 96k "$music/${f%%:*}.mp3"
done
stage=$work/stage
mkdir -p "$stage/textures"
python3 - "$src/data/MusicSettings.json" "$stage/MusicSettings.json" "$work/Music" <<'EOF'
import json, sys
settings = json.load(open(sys.argv[1]))
settings["directoryPaths"] = [sys.argv[3]]
json.dump(settings, open(sys.argv[2], "w"), indent=4, sort_keys=True)
EOF
cp "$src"/data/hotkeyConfig.json "$stage/"
echo null >"$stage/InternetStations.json"
cp "$src"/data/textures/* "$stage/textures/" 2>/dev/null || true
ln -s /usr/share/sounds/sf2 "$stage/Soundfonts"
export HOME=$work/home
data="$HOME/Documents/Tarrowmere Radio v1.1"

startXvfb
startPlayer "$player" "$stage"

editor=$(openFromMenu 138 139 "Custom User Radio Maker") # Settings > Custom Radio Station
xdotool windowmove "$editor" 0 0
sleep 0.5
typeIn "$editor" 280 392 "tone" # the search field
clickIn "$editor" 60 425          # Search Local
sleep 1
typeIn "$editor" 230 92 "Road Trip" # the station name
clickIn "$editor" 18 122            # Local Music Available
clickIn "$editor" 213 182           # MIDI: Use Global
typeIn "$editor" 170 212 "40"       # MP3 Frequency
typeIn "$editor" 570 62 "100"       # Local Frequency
typeIn "$editor" 500 182 "highway, coast"
shot "$editor" custom-station-editor.png
clickIn "$editor" 175 630 # Create/Update Station
window "Success" >/dev/null # the message box, which has the focus
xdotool key Return
sleep 0.5
clickIn "$editor" 475 630 # Close

options=$(openFromMenu 138 29 "Radio Options") # Settings > Radio
xdotool windowmove "$options" 0 0
sleep 0.5
typeIn "$options" 245 290 "12" # Cross Fade
shot "$options" radio-options.png
clickIn "$options" 290 342 # Exit

exitFromMenu

python3 - "$data" <<'EOF' || fail "the stored files do not show the changes"
import json, sys
data = sys.argv[1]
settings = json.load(open(data + "/MusicSettings.json"))
assert settings["FADE_DURATION_MS"] == 12000, settings["FADE_DURATION_MS"]
stations = json.load(open(data + "/Custom_Stations.json"))
made = [s for s in stations if s["name"] == "Road Trip"]
assert len(made) == 1, [s["name"] for s in stations]
radio = made[0]["radioData"]
assert radio["rawMP3"] == 40 and radio["rawMIDI"] == -1, radio
assert radio["rawLocalValue"] == 100 and radio["localMusicAvailable"], radio
assert radio["localMusicKeywords"] == ["highway", "coast"], radio["localMusicKeywords"]
EOF
echo "station windows: Road Trip created, cross fade 12 s, both stored at exit"
