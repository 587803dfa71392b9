# Shared by the end-to-end tests: a private X server with a window manager, the real program in
# a fresh data folder, xdotool for keys and clicks, and cleanup that leaves nothing behind.
# Usage: source it, then call e2e_start; every step fails the test with a screenshot.
# No step sleeps for a fixed time: each waits for what the next one needs (a window, the focus,
# a field of the user's file) for at most E2E_TIMEOUT seconds, and names it when it fails.
set -euo pipefail

E2E_QNB=${QNB_BINARY:?QNB_BINARY is not set}
E2E_PRUEFEN=${QNB_PRUEFEN:?QNB_PRUEFEN is not set}
E2E_OUT=${E2E_OUTPUT_DIR:-$PWD}
E2E_TIMEOUT=${E2E_TIMEOUT:-15}
E2E_PIDS=()
E2E_DATA=""
# What the last try of a wait saw, for the message when it gives up.
E2E_SEEN=""

e2e_cleanup() {
    local status=$?
    if [ "$status" -ne 0 ] && [ -n "${DISPLAY:-}" ]; then
        mkdir -p "$E2E_OUT"
        import -display "$DISPLAY" -window root "$E2E_OUT/screenshot.png" 2>/dev/null &&
            echo "screenshot: $E2E_OUT/screenshot.png" >&2 || true
    fi
    local pid
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${E2E_PIDS[i]}
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${E2E_PIDS[@]}"; do
        for _ in $(seq 250); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    [ -n "$E2E_DATA" ] && rm -rf "$E2E_DATA"
    exit "$status"
}
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# await WHAT COMMAND...: runs the command every 50 ms until it succeeds; fails the road after
# E2E_TIMEOUT seconds, naming WHAT and what the command last saw (E2E_SEEN).
await() {
    local what=$1 end
    shift
    end=$((${EPOCHREALTIME/[.,]/} + E2E_TIMEOUT * 1000000))
    E2E_SEEN=""
    until "$@"; do
        ((${EPOCHREALTIME/[.,]/} < end)) ||
            fail "waited ${E2E_TIMEOUT}s for $what${E2E_SEEN:+; last seen: $E2E_SEEN}"
        sleep 0.05
    done
}

# A private X server on a free display, and openbox for focus and stacking.
e2e_start_display() {
    local fd_file
    fd_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    await "Xvfb to report its display" test -s "$fd_file"
    export DISPLAY=":$(head -n1 "$fd_file")"
    rm -f "$fd_file"
    openbox >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    # Openbox names its check window once it has taken over the screen: windows mapped from
    # then on are managed.
    await "openbox to manage the screen" wm_running
}
wm_running() {
    timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id #'
}

# Starts the program in a fresh data folder.
e2e_start() {
    mkdir -p "$E2E_OUT"
    e2e_start_display
    E2E_DATA=$(mktemp -d)
    e2e_run_program
}

# The first start up to the administrator's notebook: the question of the first start
# answered, the administrator signed in with the empty password, the notebook shown.
e2e_first_sign_in() {
    e2e_start
    answer_box '^Best..?tigen$' alt+j
    sign_in Administrator ""
    wait_window '^QNB - Administrator$' >/dev/null
}

# Starts the program (again) in the same data folder.
e2e_run_program() {
    (cd "$E2E_DATA" && QT_QPA_PLATFORM=xcb exec "$E2E_QNB") >>"$E2E_OUT/qnb.log" 2>&1 &
    E2E_QNB_PID=$!
    E2E_PIDS+=($E2E_QNB_PID)
}

# The last visible window whose title matches the regular expression, in E2E_WINDOW.
window_visible() {
    E2E_WINDOW=$(timeout 5 xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n1) || true
    [ -n "$E2E_WINDOW" ]
}
window_hidden() {
    ! window_visible "$1"
}

# Waits for a visible window whose title matches the regular expression; prints its id.
wait_window() {
    await "a window titled /$1/" window_visible "$1"
    echo "$E2E_WINDOW"
}

# Waits until no visible window matches.
wait_gone() {
    await "the window /$1/ to close" window_hidden "$1"
}

# Whether the window holds the input focus; asks the window manager to give it otherwise.
has_focus() {
    E2E_SEEN="focus on $(timeout 5 xdotool getwindowfocus 2>/dev/null || echo none)"
    [ "$E2E_SEEN" = "focus on $1" ] && return 0
    timeout 5 xdotool windowactivate --sync "$1" >/dev/null 2>&1 ||
        timeout 5 xdotool windowfocus --sync "$1" >/dev/null 2>&1 || true
    [ "$(timeout 5 xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}

# Waits until the window with that title holds the focus: keys go where the X server's focus is.
# The keys of one window need no pause between them: the program reads them in order.
focus() {
    local id
    id=$(wait_window "$1") || exit 1
    await "the focus on /$1/ ($id)" has_focus "$id"
}
keys() {
    focus "$1"
    shift
    xdotool key --delay 20 "$@"
}
type_text() {
    focus "$1"
    xdotool type --delay 20 "$2"
}

# The client area's place and size on the screen, "x y w h", in E2E_GEOMETRY once two readings
# in a row agree: the window manager may still be placing a window that has just appeared.
geometry_read() {
    timeout 5 xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x = $NF}
        /Absolute upper-left Y/ {y = $NF} /Width:/ {w = $NF} /Height:/ {h = $NF}
        END {if (h != "") print x, y, w, h}'
}
geometry_steady() {
    local now
    now=$(geometry_read "$1")
    [ -n "$now" ] && [ "$now" = "$E2E_SEEN" ] && E2E_GEOMETRY=$now && return 0
    E2E_SEEN=$now
    return 1
}

# Clicks at a point of the window's client area.
click_at() {
    local id
    focus "$1"
    id=$(wait_window "$1") || exit 1
    await "/$1/ to keep its place" geometry_steady "$id"
    xdotool mousemove --window "$id" "$2" "$3" click 1
}

# Answers a message box: checks its title (a regular expression, anchored by the caller) and
# presses Enter on its default button (or keys).
answer_box() {
    local title=$1
    shift
    keys "$title" "${@:-Return}"
    wait_gone "$title"
}

# A field of the user's file as the store reads it.
field() {
    (cd "$E2E_DATA" && "$E2E_PRUEFEN" "$1" "$2") | sed -n "s/^$3=//p"
}
field_is() {
    E2E_SEEN=$(field "$1" "$2" "$3") || true
    [ "$E2E_SEEN" = "$4" ]
}

# Waits until the field reads as expected: the program writes the file after the key that asks
# for it, and a reading between its steps may see a file that is not complete yet.
expect_field() {
    await "$1: $3 to be '$4'" field_is "$@"
}

# Fills both fields of the login window anew and presses Enter. The name field is clicked
# first: after a refused sign-in the focus is in the password field.
sign_in() {
    click_at '^QNB - Anmeldung$' 180 26
    keys '^QNB - Anmeldung$' ctrl+a BackSpace
    type_text '^QNB - Anmeldung$' "$1"
    keys '^QNB - Anmeldung$' Tab ctrl+a BackSpace
    if [ -n "$2" ]; then type_text '^QNB - Anmeldung$' "$2"; fi
    keys '^QNB - Anmeldung$' Return
}

program_ended() {
    ! kill -0 "$E2E_QNB_PID" 2>/dev/null
}
wait_exit() {
    await "the program to end" program_ended
    wait "$E2E_QNB_PID" || true
}
