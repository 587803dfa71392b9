#!/usr/bin/env bash
# Windows and keys as the window manager sees them: Enter on a focused button, what the manager
# offers on the notebook, a minimized notebook that comes back, the same place at every showing,
# and the logo as the icon.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
NB='^QNB - Administrator$'
LOGIN='^QNB - Anmeldung$'
LOGO=$(dirname "${BASH_SOURCE[0]}")/../../data/qnb.png

# A window's state as the window manager keeps it: Normal or Iconic.
wm_state() {
    timeout 5 xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/^.*window state: //p'
}
# The client area's place and size on the screen: "x y w h".
geometry() {
    timeout 5 xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x, y, w, h}'
}
# Centred on the 1280x1024 screen: the frame's borders and title bar shift the client area by
# a few pixels at most.
expect_centred() {
    local x y w h
    read -r x y w h <<<"$(geometry "$1")"
    local dx=$((x + w / 2 - 640)) dy=$((y + h / 2 - 512))
    [ "${dx#-}" -le 8 ] && [ "${dy#-}" -le 16 ] || fail "$2 at $x,$y (${w}x$h) is not centred"
}
# Dialog borders: the manager may close and move the window, never maximize it.
expect_no_maximize() {
    local actions
    actions=$(timeout 5 xprop -id "$1" _NET_WM_ALLOWED_ACTIONS)
    grep -q _NET_WM_ACTION_CLOSE <<<"$actions" || fail "no allowed actions read for $2: $actions"
    grep -q _NET_WM_ACTION_MAXIMIZE <<<"$actions" && fail "the window manager offers maximize on $2"
    return 0
}
icon() {
    timeout 5 xprop -id "$1" -notype -f _NET_WM_ICON 32c _NET_WM_ICON | sed 's/^_NET_WM_ICON = //'
}

e2e_start
expect_no_maximize "$(wait_window '^Best..?tigen$')" "the first start's question"
answer_box '^Best..?tigen$'

# The icon is the logo, pixel for pixel (width, height, then ARGB, as the manager reads it).
login=$(wait_window "$LOGIN")
logo=$(convert "$LOGO" -depth 8 rgba:- | od -An -tu1 -v |
    awk -v size="$(identify -format '%w, %h' "$LOGO")" '{for (i = 1; i <= NF; i++) b[n++] = $i}
         END {printf "%s", size; for (i = 0; i < n; i += 4)
              printf ", %.0f", b[i+3] * 16777216 + b[i] * 65536 + b[i+1] * 256 + b[i+2]}')
[ "$(icon "$login")" = "$logo" ] || fail "the login window's icon is not the logo"
expect_no_maximize "$login" "the login window"

sign_in Administrator ""
nb=$(wait_window "$NB")
first=$(geometry "$nb")
expect_centred "$nb" "the notebook"
expect_no_maximize "$nb" "the notebook"
[ "$(icon "$nb")" = "$logo" ] || fail "the notebook's icon is not the logo"

# Minimized anyway, the notebook comes back as soon as the login window underneath is activated.
# Openbox may hand the focus to the login window at once, so the states are recorded as they
# change rather than sampled.
states="$E2E_OUT/wm_state.log"
timeout 30 xprop -spy -id "$nb" WM_STATE >"$states" 2>/dev/null &
spy=$!
E2E_PIDS+=($spy)
sleep 0.3
timeout 5 xdotool windowminimize "$nb" || fail "cannot ask for the notebook's minimizing"
for _ in $(seq $((E2E_TIMEOUT * 10))); do grep -q 'window state: Iconic' "$states" && break; sleep 0.1; done
grep -q 'window state: Iconic' "$states" || fail "the notebook could not be minimized"
timeout 5 xdotool windowactivate "$login" >/dev/null 2>&1 || true
for _ in $(seq $((E2E_TIMEOUT * 10))); do
    sed -n '/Iconic/,$p' "$states" | grep -q 'window state: Normal' && break
    sleep 0.1
done
sed -n '/Iconic/,$p' "$states" | grep -q 'window state: Normal' ||
    fail "the minimized notebook did not come back"
kill "$spy" 2>/dev/null || true
[ "$(wm_state "$nb")" = Normal ] || fail "the notebook is minimized again"
wait_window "$NB" >/dev/null
# Openbox may move the focus once more while the notebook comes back; keys reach it only once
# it holds the focus again.
for _ in $(seq $((E2E_TIMEOUT * 10))); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$nb" ] && break
    timeout 5 xdotool windowactivate "$nb" >/dev/null 2>&1 || true
    sleep 0.1
done
sleep 0.5

# Enter on the focused "Abmelden" (from the memo back over "Ende") asks the logout question:
# its Yes keeps the program running with the login window, where the exit question's would end it.
keys "$NB" shift+Tab shift+Tab
keys "$NB" Return
answer_box '^Best..?tigen$'
wait_gone "$NB"
wait_window "$LOGIN" >/dev/null
kill -0 "$E2E_QNB_PID" 2>/dev/null || fail "Enter on Abmelden ended the program"

# The second showing lands where the first did.
sign_in Administrator ""
nb=$(wait_window "$NB")
[ "$(geometry "$nb")" = "$first" ] || fail "notebook at $(geometry "$nb"), first at $first"
keys "$NB" alt+a
answer_box '^Best..?tigen$'
wait_gone "$NB"

# Enter on the focused "Abbrechen" ends the program: a login check would have signed the
# administrator in.
keys "$LOGIN" ctrl+a BackSpace
type_text "$LOGIN" Administrator
keys "$LOGIN" Tab Tab Tab
keys "$LOGIN" Return
wait_exit
xdotool search --onlyvisible --name '^QNB' >/dev/null 2>&1 && fail "a window of the program is still open"
echo "windows: passed"
