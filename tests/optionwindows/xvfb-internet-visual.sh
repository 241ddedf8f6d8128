#!/usr/bin/env bash
# The internet station and display windows of the running player under Xvfb. Two stations
# served on 127.0.0.1 and one dead address; File > Select Internet URL, "Test All URL's" (the
# dead station turns red, its repair search finds no directory: every proxied request fails at
# once, so nothing leaves this machine), a station moved down and renamed, Exit; then
# Settings > Display: the "Modern" scheme, 10 typed into the window alpha field, "Auto
# Borderless", Exit; then File > Exit. InternetStations.json and MusicSettings.json written at
# exit must hold every change.
#
# Usage: xvfb-internet-visual.sh <player binary> <source dir> [picture folder]
# Exits 77 (skipped) without Xvfb, xdotool, ffmpeg, ImageMagick or python3.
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
spid=""
ppid_=""
cleanup() {
    for pid in "$ppid_" "$spid" "$xpid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    done
    [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "$1" >&2
    tail -20 "$work/err.txt" >&2 2>/dev/null || true
    exit 1
}

# The stations: MP3 files over plain HTTP, each announcing its name in an "icy-name" header.
mkdir -p "$work/streams"
for f in "alpha:330" "beta:440"; do
    ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=${f#*:}:duration=60" -ac 2 -ar 44100 \
        -b:a 96k "$work/streams/${f%%:*}.mp3"
done
python3 - "$work/streams" "$work/port" <<'PY' &
import http.server, os, sys
os.chdir(sys.argv[1])
class Station(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        name = os.path.splitext(os.path.basename(self.path))[0].capitalize()
        # As ICY servers write it, without a space after the colon.
        self._headers_buffer.append(("icy-name:%s FM\r\n" % name).encode())
        super().end_headers()
    def log_message(self, *args):
        pass
    def handle(self):
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass  # a probe leaves once it has heard enough
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Station)
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
PY
spid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || fail "the stream server did not start"
base="http://127.0.0.1:$(cat "$work/port")"

# The working folder as the run script lays it out, with these stations and no music.
stage=$work/stage
mkdir -p "$stage/textures" "$stage/Music"
cp "$src"/data/MusicSettings.json "$src"/data/hotkeyConfig.json "$stage/"
cat >"$stage/InternetStations.json" <<JSON
[
    {"favorite": 0, "favoriteCount": 0, "name": "Alpha", "url": "$base/alpha.mp3"},
    {"favorite": 0, "favoriteCount": 0, "name": "Beta", "url": "$base/beta.mp3"},
    {"favorite": 0, "favoriteCount": 4, "name": "Dead", "url": "$base/missing.mp3"}
]
JSON
cp "$src"/data/textures/* "$stage/textures/" 2>/dev/null || true
ln -s /usr/share/sounds/sf2 "$stage/Soundfonts"
export HOME=$work/home
mkdir -p "$HOME"
data="$HOME/Documents/Tarrowmere Radio v1.1"
# The radio directory is out of reach: requests to it fail at the proxy at once.
export https_proxy=http://127.0.0.1:9 http_proxy=http://127.0.0.1:9 no_proxy=127.0.0.1

startXvfb
startPlayer "$player" "$stage"

folder=$(openFromMenu 18 51 "Internet Folder Information") # File > Select Internet URL
xdotool windowmove "$folder" 0 0
sleep 1
clickIn "$folder" 305 542 # Test All URL's
sleep 2 # two probes, one failed probe and its failed repair search
shot "$folder" internet-folder-tested.png
sleep 4 # the status line goes
clickIn "$folder" 200 130 # the first station
clickIn "$folder" 520 97  # Move Down
typeIn "$folder" 146 97 "My Alpha"
clickIn "$folder" 317 97 # Update Name
shot "$folder" internet-folder-edited.png
clickIn "$folder" 370 725 # Exit

visual=$(openFromMenu 138 95 "Visual Options") # Settings > Display
xdotool windowmove "$visual" 0 0
sleep 1
clickIn "$visual" 85 288 # the colour scheme list, on "Classic"
xdotool key Down Down Down Down Return # "Modern"
sleep 0.5
typeIn "$visual" 300 185 "10"
xdotool key Return # the window alpha applies: 80 at least
sleep 0.5
clickIn "$visual" 460 377 # Auto Borderless
shot "$visual" visual-options-modern.png
clickIn "$visual" 460 422 # Exit
sleep 1
shot "$main" now-playing-modern.png

exitFromMenu

python3 - "$data" <<'EOF' || fail "the stored files do not show the changes"
import json, sys
data = sys.argv[1]
stations = json.load(open(data + "/InternetStations.json"))
names = [s["name"] for s in stations]
assert names == ["Beta FM", "My Alpha", "Dead"], names
counts = [s["favoriteCount"] for s in stations]
assert counts == [0, 0, -1], counts
assert stations[1]["url"].endswith("/alpha.mp3"), stations[1]
settings = json.load(open(data + "/MusicSettings.json"))
modern = [settings[k] for k in ("bkGrR", "bkGrG", "bkGrB", "songR", "songG", "songB",
                                "textR", "textG", "textB")]
assert modern == [139, 69, 19, 0, 255, 0, 0, 0, 0], modern
assert settings["windowAlpha"] == 80, settings["windowAlpha"]
assert settings["borderlessAuto"] == 1, settings["borderlessAuto"]
EOF
echo "internet stations tested, moved and renamed; Modern scheme, alpha 80, auto borderless stored"
