#!/usr/bin/env bash
# Windows and keys as the window manager sees them: Enter on a focused button, what the manager
# offers on the notebook, a minimized notebook that comes back, the same place at every showing,
# and the logo as the icon.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
NB='^QNB - Administrator$'
LOGIN='^QNB - Anmeldung$'
LOGOS=$(dirname "${BASH_SOURCE[0]}")/../../data/icons/hicolor

# A window's state as the window manager keeps it: Normal or Iconic.
wm_state() {
    timeout 5 xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/^.*window state: //p'
}
# The client area's place and size on the screen, "x y w h", once two readings in a row agree.
geometry() {
    await "the place of window $1 to settle" geometry_steady "$1"
    echo "$E2E_GEOMETRY"
}
# Centred on the 1280x1024 screen: the frame's borders and title bar shift the client area by
# a few pixels at most.
expect_centred() {
    local x y w h
    read -r x y w h <<<"$1"
    local dx=$((x + w / 2 - 640)) dy=$((y + h / 2 - 512))
    [ "${dx#-}" -le 8 ] && [ "${dy#-}" -le 16 ] || fail "$2 at $x,$y (${w}x$h) is not centred"
}
# Dialog borders: the manager may close and move the window, never maximize it. The actions
# are read once the manager has published them (close is always among them).
actions_read() {
    E2E_SEEN=$(timeout 5 xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>&1) || true
    grep -q _NET_WM_ACTION_CLOSE <<<"$E2E_SEEN"
}
expect_no_maximize() {
    await "the allowed actions of $2" actions_read "$1"
    grep -q _NET_WM_ACTION_MAXIMIZE <<<"$E2E_SEEN" && fail "the window manager offers maximize on $2"
    return 0
}
icon() {
    timeout 5 xprop -id "$1" -notype -f _NET_WM_ICON 32c _NET_WM_ICON | sed 's/^_NET_WM_ICON = //'
}
icon_is_logo() {
    [ "$(icon "$1")" = "$logo" ]
}
# After a minimizing: the state spy's log shows Normal again after Iconic.
came_back() {
    sed -n '/Iconic/,$p' "$states" | grep -q 'window state: Normal'
}
# The notebook holds the focus for five readings in a row (asked back when it lost it).
held=0
focus_held() {
    has_focus "$nb" && held=$((held + 1)) || held=0
    [ "$held" -ge 5 ]
}

e2e_start
box=$(wait_window '^Best..?tigen$')
expect_no_maximize "$box" "the first start's question"
answer_box '^Best..?tigen$' alt+j

# The icon is the logo drawn for each size, pixel for pixel (per size: width, height, then
# ARGB, as the manager reads it), smallest first.
login=$(wait_window "$LOGIN")
logo=""
for size in 16 22 24 32 48 64 128; do
    picture=$LOGOS/${size}x$size/apps/org.example.qnb.png
    logo+=${logo:+, }$(convert "$picture" -depth 8 rgba:- | od -An -tu1 -v |
        awk -v size="$(identify -format '%w, %h' "$picture")" '{for (i = 1; i <= NF; i++) b[n++] = $i}
             END {printf "%s", size; for (i = 0; i < n; i += 4)
                  printf ", %.0f", b[i+3] * 16777216 + b[i] * 65536 + b[i+1] * 256 + b[i+2]}')
done
await "the logo as the login window's icon" icon_is_logo "$login"
expect_no_maximize "$login" "the login window"

sign_in Administrator ""
nb=$(wait_window "$NB")
first=$(geometry "$nb")
expect_centred "$first" "the notebook"
expect_no_maximize "$nb" "the notebook"
await "the logo as the notebook's icon" icon_is_logo "$nb"

# Minimized anyway, the notebook comes back as soon as the login window underneath is activated.
# Another program's window holds the focus meanwhile: were the notebook's focus to go, openbox
# would hand it to the login window, which brings the notebook back before a spy could read
# Iconic. The states are recorded as they change rather than sampled.
xev -name 'e2e other program' -geometry 100x100+0+0 -event focus >/dev/null 2>&1 &
other=$!
E2E_PIDS+=($other)
focus '^e2e other program$'
states="$E2E_OUT/wm_state.log"
timeout 30 xprop -spy -id "$nb" WM_STATE >"$states" 2>/dev/null &
spy=$!
E2E_PIDS+=($spy)
# The spy prints the state it starts with: from then on it sees every change.
await "the state spy to start" grep -q 'window state: Normal' "$states"
timeout 5 xdotool windowminimize "$nb" || fail "cannot ask for the notebook's minimizing"
await "the notebook to be minimized" grep -q 'window state: Iconic' "$states"
timeout 5 xdotool windowactivate "$login" >/dev/null 2>&1 || true
await "the minimized notebook to come back" came_back
kill "$spy" "$other" 2>/dev/null || true
[ "$(wm_state "$nb")" = Normal ] || fail "the notebook is minimized again"
wait_window "$NB" >/dev/null
# Openbox may move the focus once more while the notebook comes back; keys reach it only once
# it has held the focus for a few readings in a row.
await "the notebook to hold the focus again" focus_held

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
second=$(geometry "$nb")
[ "$second" = "$first" ] || fail "notebook at $second, first at $first"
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
