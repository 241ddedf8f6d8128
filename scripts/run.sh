#!/usr/bin/env bash
# Installs what is needed, builds the player, lays out its working folder in build/stage and
# starts it there. Extra arguments go to the player.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build build -j "$(nproc)" --target tarrowmere-radio

stage=build/stage
mkdir -p "$stage/Music" "$stage/textures"
# Shipped defaults are copied only when missing, so what a user changed there stays.
for f in MusicSettings.json InternetStations.json hotkeyConfig.json; do
    [ -e "$stage/$f" ] || cp "data/$f" "$stage/$f"
done
# The demo songs, played on a first start when the user's Music folder holds nothing playable.
mkdir -p "$stage/demo"
cp -rn data/demo/. "$stage/demo/"
if [ -d data/textures ]; then
    cp -n data/textures/* "$stage/textures/" 2>/dev/null || true
fi
# The system soundfonts (TimGM6mb) serve as the player's soundfont folder.
[ -e "$stage/Soundfonts" ] || ln -s /usr/share/sounds/sf2 "$stage/Soundfonts"

cd "$stage"
exec "$root/build/tarrowmere-radio" "$@"
