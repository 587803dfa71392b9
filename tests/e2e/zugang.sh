#!/usr/bin/env bash
# The program's windows as a screen reader finds them over AT-SPI: the login window's two fields
# named after their labels, the password field as one, each label related to its field both
# ways, and the focus that Tab moves from the name to the password; the notebook's text; the
# settings' password fields; the administration's user list and status; the about box's links,
# each reached by Tab. What a screen reader hears: each character typed into a name field, and
# of a password field, in the login window and in the settings, only the "*" it shows; the
# administration's selected user with the status. Then the program ends as a user ends it. Runs in a private session bus
# of its own, which starts the accessibility bus on demand and takes it down with it at the end.
if [ -z "${E2E_ZUGANG_BUS:-}" ]; then
    # The accessibility bus puts its socket into the runtime folder: a private one, so that it
    # meets no other session's bus, and is gone afterwards. Its settings are not the user's.
    laufzeit=$(mktemp -d)
    trap 'rm -rf "$laufzeit"' EXIT
    E2E_ZUGANG_BUS=1 XDG_RUNTIME_DIR=$laufzeit GSETTINGS_BACKEND=memory \
        dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
    exit
fi
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
LOGIN='^QNB - Anmeldung$'
NB='^QNB - Administrator$'
# The system's Python, which python3-gi is installed for.
ZUGANG=(/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/zugang.py")
# Qt serves the accessibility bus only when asked to; a desktop would ask it at login.
export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# Asking for the bus's address starts it; the program asks for it once, at its start.
a11y_bus_up() {
    E2E_SEEN=$(timeout 5 dbus-send --session --print-reply=literal --dest=org.a11y.Bus \
        /org/a11y/bus org.a11y.Bus.GetAddress 2>&1) || true
    [[ $E2E_SEEN == *unix:* ]]
}
# A check of zugang.py, bounded as every wait of the roads: it retries until E2E_TIMEOUT
# itself, and is ended if a call of it hangs.
check() {
    timeout -k 2 $((E2E_TIMEOUT + 5)) "${ZUGANG[@]}" "$E2E_QNB_PID" "$@" ||
        fail "the accessibility tree: $*"
}

# The events a screen reader hears, recorded by zugang.py in the background.
GEHOERT=$E2E_OUT/gehoert.jsonl
mkdir -p "$E2E_OUT"
: >"$GEHOERT"
listener_ready() {
    grep -q '"bereit"' "$GEHOERT"
}
# The program sends events only to listeners it knows of: once a key typed into the name
# field is heard, it knows of this one.
heard_typing() {
    xdotool key x
    grep -q 'text-changed:insert' "$GEHOERT"
}
heard_anew() {
    : >"$GEHOERT"
}
SET='^Einstellungen$'
settings_open() {
    # "Einstellungen" has no access key: a click on the button.
    click_at "$NB" 285 364
    wait_window "$SET" >/dev/null
}

await "the accessibility bus" a11y_bus_up
e2e_start
wait_window "$LOGIN" >/dev/null
answer_box '^Best..?tigen$' alt+j
check anmeldung
check fokus Benutzername
"${ZUGANG[@]}" "$E2E_QNB_PID" mithoeren "$GEHOERT" 2>>"$E2E_OUT/mithoeren.log" &
E2E_PIDS+=($!)
await "the listener" listener_ready
focus "$LOGIN"
await "the listener to hear the name field" heard_typing
keys "$LOGIN" ctrl+a BackSpace
heard_anew
type_text "$LOGIN" Anna
check gehoert "$GEHOERT" "QNB - Anmeldung" Benutzername Anna
keys "$LOGIN" Tab
check fokus Kennwort
type_text "$LOGIN" Geheim7
check gehoert "$GEHOERT" "QNB - Anmeldung" Kennwort '*******' Geheim7

sign_in Administrator ""
wait_window "$NB" >/dev/null
check notiz

# A password set, then the settings opened again with it in both fields, and another typed.
heard_anew
settings_open
check einstellungen
type_text "$SET" Geheim7
keys "$SET" Tab
type_text "$SET" Geheim7
check gehoert "$GEHOERT" Einstellungen Kennwort '*******' Geheim7
check gehoert "$GEHOERT" Einstellungen Bestätigung '*******' Geheim7
keys "$SET" Return
wait_gone "$SET"
heard_anew
settings_open
type_text "$SET" Neu8
keys "$SET" Tab
type_text "$SET" Neu8
check gehoert "$GEHOERT" Einstellungen Kennwort '***********' Geheim7 Neu8
check gehoert "$GEHOERT" Einstellungen Bestätigung '***********' Geheim7 Neu8
keys "$SET" Escape
wait_gone "$SET"

# A second user, deactivated from the window, and the status said with each user selected.
(cd "$E2E_DATA" && "$E2E_PRUEFEN" --erstellen Anna)
keys "$NB" alt+v
wait_window '^Verwaltung$' >/dev/null
check verwaltung
check fokus Administrator aktiviert
heard_anew
keys '^Verwaltung$' Down
check fokus Anna aktiviert
check gemeldet "$GEHOERT" Verwaltung Anna object:property-change:accessible-description aktiviert
heard_anew
keys '^Verwaltung$' alt+d
answer_box '^Information$'
check gemeldet "$GEHOERT" Verwaltung Anna object:property-change:accessible-description deaktiviert
keys '^Verwaltung$' Escape
wait_gone '^Verwaltung$'
keys "$NB" alt+v
wait_window '^Verwaltung$' >/dev/null
check fokus Administrator aktiviert
keys '^Verwaltung$' Down
check fokus Anna deaktiviert
keys '^Verwaltung$' Escape
wait_gone '^Verwaltung$'

keys "$NB" alt+i
wait_window '^Info über QNB$' >/dev/null
check info
# The box opens on OK: Tab goes on to the two links in turn.
check fokus OK
keys '^Info über QNB$' Tab
check fokus qnb.example.org
keys '^Info über QNB$' Tab
check fokus kontakt@qnb.example.org
keys '^Info über QNB$' Escape
wait_gone '^Info über QNB$'

keys "$NB" alt+e
answer_box '^Best..?tigen$'
await "the program to end" program_ended
status=0
wait "$E2E_QNB_PID" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "accessibility: passed"
