#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the player need.
# Does nothing slow when they are all present already.
set -euo pipefail

packages=(
    # build
    g++ cmake ninja-build pkg-config
    libgtest-dev libgmock-dev
    qt6-base-dev libsdl2-dev
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
    libfluidsynth-dev libopenmpt-dev libsoundtouch-dev
    libcurl4-openssl-dev nlohmann-json3-dev libsimdjson-dev
    libx11-dev libxtst-dev libx11-xcb-dev
    # run: glyph fonts and the out-of-the-box soundfont
    fonts-dejavu-core fonts-symbola fonts-noto-color-emoji fonts-liberation2
    timgm6mb-soundfont
    # tests: fixture encoding, a virtual display, typing into it, a German locale, a private
    # session bus with a media-controls client, the desktop entry check
    ffmpeg xvfb xauth xdotool x11-utils imagemagick locales
    dbus-daemon playerctl desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Another package tool (an automatic update on a fresh machine) may hold the package locks:
# wait for them rather than fail. apt waits for the dpkg lock by itself with this option; the
# package lists lock of "update" it does not wait for, so that step is tried again.
lock_wait=(-o DPkg::Lock::Timeout=900)
for attempt in $(seq 1 180); do
    if out=$($sudo apt-get "${lock_wait[@]}" update -qq 2>&1); then
        break
    fi
    if ! grep -q "Could not get lock" <<<"$out" || [ "$attempt" -eq 180 ]; then
        echo "$out" >&2
        exit 1
    fi
    [ "$attempt" -eq 1 ] && echo "Waiting for another package tool to finish..."
    sleep 5
done
$sudo apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
