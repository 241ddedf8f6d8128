#!/usr/bin/env bash
# The global hotkeys of the running player under Xvfb: a hotkeyConfig.json binding Ctrl+Alt+N to
# the next song and Ctrl+Alt+Q to the exit; xdotool presses them (XTest, as a keyboard would)
# whichever window has the focus. Then F5 is captured in the Hotkey Options window, saved,
# and pressed.
#
# Usage: xvfb-hotkeys.sh <player binary> <source dir>
# Exits 77 (skipped) without Xvfb, xdotool or ffmpeg.
set -euo pipefail
player=$1
src=$2
for tool in Xvfb xdotool ffmpeg python3; do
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
fail() { echo "FAILED: $*"; echo "--- out"; cat "$work/out.txt"; echo "--- err"; cat "$work/err.txt"; exit 1; }

music=$work/music
mkdir -p "$music/Album"
for i in 1 2 3 4 5 6; do
    ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=$((200 + 60 * i)):duration=40" -ac 2 \
        -ar 44100 -b:a 96k "$music/Album/song$i.mp3"
done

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
# Ctrl+Alt+N: next song (action 0); Ctrl+Alt+Q: quit (action 9); nothing else bound.
python3 - "$data/hotkeyConfig.json" <<'PY'
import json, sys
b = [{"vkKey": 0, "ctrl": False, "alt": False, "shift": False,
      "gameControllerButton": -1, "gameControllerTrigger": -1} for _ in range(30)]
b[0].update(vkKey=0x4E, ctrl=True, alt=True)
b[9].update(vkKey=0x51, ctrl=True, alt=True)
json.dump(b, open(sys.argv[1], "w"), indent=4, sort_keys=True)
PY

n=$((200 + $$ % 300))
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
display=:$n
Xvfb "$display" -nolisten tcp -screen 0 1280x1024x24 >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display SDL_AUDIODRIVER=dummy
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
touch "$work/started"
(cd "$stage" && exec "$player") >"$work/out.txt" 2>"$work/err.txt" &
ppid_=$!

wid=""
for _ in $(seq 100); do
    wid=$(xdotool search --name "^Tarrowmere Radio$" 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || fail "no player window"
sleep 3
loads() { grep -c "^Loading " "$work/out.txt" || true; }
waitMoreLoads() { # waits up to 10 s for more than $1 loads
    for _ in $(seq 100); do [ "$(loads)" -gt "$1" ] && return 0; sleep 0.1; done
    return 1
}
[ "$(loads)" -ge 1 ] || fail "nothing plays"

before=$(loads)
xdotool key ctrl+alt+n
waitMoreLoads "$before" || fail "Ctrl+Alt+N changed no song"
echo "Ctrl+Alt+N: the song changed ($before -> $(loads) loads)"

# The Hotkey Options window from the menu: Settings, third item.
xdotool windowfocus --sync "$wid"
xdotool key --window "$wid" alt+s
sleep 0.5
xdotool key Down Down Return
hot=""
for _ in $(seq 50); do
    hot=$(xdotool search --name "^Hotkey Options$" 2>/dev/null | head -1 || true)
    [ -n "$hot" ] && break
    sleep 0.1
done
[ -n "$hot" ] || fail "no Hotkey Options window"
sleep 0.5
xdotool windowfocus --sync "$hot"
xdotool mousemove --window "$hot" 230 40 click 1 # the "Next Song:" key field
sleep 0.3
xdotool key F5
sleep 0.3
# F5 alone: the row's "Ctrl" and "Alt" off (they came from the file).
xdotool mousemove --window "$hot" 310 40 click 1
xdotool mousemove --window "$hot" 380 40 click 1
sleep 0.3
xdotool mousemove --window "$hot" 575 655 click 1 # "Save"
sleep 1
first=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[0]["vkKey"])' "$data/hotkeyConfig.json")
[ "$first" = 116 ] || fail "the first binding holds $first, not 116"
mods=$(python3 -c 'import json,sys; b=json.load(open(sys.argv[1]))[0]; print(b["ctrl"], b["alt"])' "$data/hotkeyConfig.json")
[ "$mods" = "False False" ] || fail "the first binding keeps its modifiers: $mods"
echo "Hotkey Options: F5 captured and saved as 116"
before=$(loads)
xdotool key F5
waitMoreLoads "$before" || fail "F5 changed no song"
echo "F5: the song changed"

xdotool key ctrl+alt+q
code=0
for _ in $(seq 100); do kill -0 "$ppid_" 2>/dev/null || break; sleep 0.1; done
wait "$ppid_" || code=$?
ppid_=""
[ "$code" = 0 ] || fail "exit code $code after Ctrl+Alt+Q"
for f in MusicSettings.json Music_Player_Stats.json "Song History.json" MusicLibraryPlayCount.json; do
    [ "$data/$f" -nt "$work/started" ] || fail "$f was not saved at the exit"
done
echo "Ctrl+Alt+Q: exited 0 with the files saved"
