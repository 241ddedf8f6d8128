# The player's window session under Xvfb, for the scripts that drive the running player with
# the mouse. Sourced; expects `work` (a scratch folder), `shots` (a picture folder or ""), the
# function `fail`, and sets `xpid`, `DISPLAY` and, after startPlayer, `ppid_` and `main`.

# Xvfb picks a free display itself and writes its number once it accepts connections.
startXvfb() {
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1600x1200x24 3>"$work/display" >/dev/null 2>&1 &
    xpid=$!
    for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=:$(head -1 "$work/display")
}

# Starts the player $1 in the working folder $2, recording its audio through SDL's disk driver,
# and waits for its main window.
startPlayer() {
    export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/audio.raw
    (cd "$2" && exec "$1") >"$work/out.txt" 2>"$work/err.txt" &
    ppid_=$!
    main=$(window "Tarrowmere Radio")
    sleep 3
}

# The window named $1, once it exists (within $2 tenths of a second, default 100).
findWindow() {
    local id=""
    for _ in $(seq "${2:-100}"); do
        id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1 || true)
        [ -n "$id" ] && break
        sleep 0.1
    done
    echo "$id"
}
window() {
    local id
    id=$(findWindow "$1")
    [ -n "$id" ] || fail "no window \"$1\""
    echo "$id"
}
shot() { [ -z "$shots" ] || import -window "$1" "$shots/$2"; }
clickIn() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
    sleep 0.5
}
# Replaces the text of the field at $2, $3 of window $1 by $4.
typeIn() {
    clickIn "$1" "$2" "$3"
    xdotool key ctrl+a BackSpace
    xdotool type --delay 20 "$4"
    sleep 0.3
}
# A menu item: the pop-up's title at x in the menu bar, the item at y below it. On a busy
# machine the pop-up may open after the click on the item; the callers then try again.
menu() {
    xdotool key Escape # a pop-up left open by a click that came too early
    sleep 0.2
    clickIn "$main" "$1" 10
    sleep "$2"
    clickIn "$main" $(($1 + 40)) "$3"
}
# Opens the window titled $3 with the menu item at $1, $2.
openFromMenu() {
    local id=""
    for wait in 0.3 1 2; do
        menu "$1" "$wait" "$2"
        id=$(findWindow "$3" 50)
        [ -n "$id" ] && break
    done
    [ -n "$id" ] || fail "the menu did not open \"$3\""
    echo "$id"
}
# File > Exit, until the player has ended; it must end well.
exitFromMenu() {
    for wait in 0.3 1 2; do
        menu 18 "$wait" 95
        for _ in $(seq 200); do kill -0 "$ppid_" 2>/dev/null || break; sleep 0.1; done
        kill -0 "$ppid_" 2>/dev/null || break
    done
    kill -0 "$ppid_" 2>/dev/null && fail "the player did not exit"
    wait "$ppid_" || fail "the player failed"
    ppid_=""
}
