# Shared by the end-to-end tests: a private X server with a window manager, the real program in
# a fresh data folder, xdotool for keys and clicks, and cleanup that leaves nothing behind.
# Usage: source it, then call e2e_start; every step fails the test with a screenshot.
set -euo pipefail

E2E_QNB=${QNB_BINARY:?QNB_BINARY is not set}
E2E_PRUEFEN=${QNB_PRUEFEN:?QNB_PRUEFEN is not set}
E2E_OUT=${E2E_OUTPUT_DIR:-$PWD}
E2E_TIMEOUT=${E2E_TIMEOUT:-15}
E2E_PIDS=()
E2E_DATA=""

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
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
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

# A private X server on a free display, and openbox for focus and stacking.
e2e_start_display() {
    local fd_file
    fd_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    for _ in $(seq 100); do [ -s "$fd_file" ] && break; sleep 0.05; done
    [ -s "$fd_file" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$fd_file")"
    rm -f "$fd_file"
    openbox >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    sleep 0.5
}

# Starts the program in a fresh data folder.
e2e_start() {
    mkdir -p "$E2E_OUT"
    e2e_start_display
    E2E_DATA=$(mktemp -d)
    e2e_run_program
}

# Starts the program (again) in the same data folder.
e2e_run_program() {
    (cd "$E2E_DATA" && QT_QPA_PLATFORM=xcb exec "$E2E_QNB") >>"$E2E_OUT/qnb.log" 2>&1 &
    E2E_QNB_PID=$!
    E2E_PIDS+=($E2E_QNB_PID)
}

# Waits for a visible window whose title matches the regular expression; prints its id.
wait_window() {
    local id
    id=$(timeout "$E2E_TIMEOUT" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | tail -n1) ||
        fail "no window titled /$1/ within ${E2E_TIMEOUT}s"
    echo "$id"
}

# Waits until no visible window matches.
wait_gone() {
    for _ in $(seq $((E2E_TIMEOUT * 10))); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "window /$1/ still open after ${E2E_TIMEOUT}s"
}

# Focuses the window with that title, then sends keys or text to it.
focus() {
    local id
    id=$(wait_window "$1")
    timeout 5 xdotool windowactivate --sync "$id" >/dev/null 2>&1 ||
        timeout 5 xdotool windowfocus --sync "$id" >/dev/null 2>&1 || fail "cannot focus /$1/"
    sleep 0.2
}
keys() {
    focus "$1"
    shift
    xdotool key --delay 60 "$@"
    sleep 0.3
}
type_text() {
    focus "$1"
    xdotool type --delay 40 "$2"
    sleep 0.2
}
# Clicks at a point of the window's client area.
click_at() {
    local id
    focus "$1"
    id=$(wait_window "$1")
    xdotool mousemove --window "$id" "$2" "$3" click 1
    sleep 0.3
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

expect_field() {
    local got
    got=$(field "$1" "$2" "$3")
    [ "$got" = "$4" ] || fail "$1: $3 is '$got', expected '$4'"
}

# Fills both fields of the login window anew and presses Enter.
sign_in() {
    keys '^QNB - Anmeldung$' ctrl+a BackSpace
    type_text '^QNB - Anmeldung$' "$1"
    keys '^QNB - Anmeldung$' Tab ctrl+a BackSpace
    if [ -n "$2" ]; then type_text '^QNB - Anmeldung$' "$2"; fi
    keys '^QNB - Anmeldung$' Return
}

wait_exit() {
    for _ in $(seq $((E2E_TIMEOUT * 10))); do
        kill -0 "$E2E_QNB_PID" 2>/dev/null || { wait "$E2E_QNB_PID" || true; return 0; }
        sleep 0.1
    done
    fail "the program did not end"
}
