#!/usr/bin/env bash
# Two machines on one network share:   zwei_rechner.sh sshfs | smb | gluster
# One data folder is served by a private server of that kind (teilen.sh) and mounted twice:
# machine A works on one mount, machine B on the other, in a UTS and PID namespace of its own
# with another host name, so that neither the system's locks nor the process table reach from
# one to the other. Needs root, /dev/fuse and the share's packages; a missing one fails.
set -euo pipefail

: "${QNB_TEILEN_HELFER:?the path of qnb-teilen-helfer}"
: "${QNB_PRUEFEN:?the path of qnb-pruefen}"
ART=${1:?share kind: sshfs | smb | gluster}
# The age at which a lock nobody renews is left behind; its holder renews it every sixth.
export QNB_SPERRE_VERFALL_MS=3000

source "$(dirname "${BASH_SOURCE[0]}")/teilen.sh"
# A helper that ended makes a line for it fail, not the test.
trap '' PIPE
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
[ "$(id -u)" -eq 0 ] || fail "needs root: servers, FUSE mounts and namespaces"
for tool in unshare mountpoint timeout; do
    command -v "$tool" >/dev/null ||
        fail "$tool is missing: install the packages of tools/debian-packages-test.txt"
done

WORK=$(mktemp -d /tmp/qnb-share.XXXXXX)
DATA=$WORK/ordner
mkdir "$DATA"
export XDG_RUNTIME_DIR=$WORK/xdg # Qt's, so that it warns of nothing
mkdir -m 700 "$XDG_RUNTIME_DIR"
PIDS=()
cleanup() {
    local status=$? pid log
    set +e
    for pid in "${PIDS[@]}"; do kill -CONT "$pid" 2>/dev/null; kill -9 "$pid" 2>/dev/null; done
    [ ${#PIDS[@]} -eq 0 ] || wait "${PIDS[@]}" 2>/dev/null
    if [ "$status" -ne 0 ]; then
        for log in "$WORK"/*.out "$WORK"/*.err "${TEILEN_LOGS[@]}"; do
            [ -s "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }
        done
    fi
    teilen_aufraeumen
    rm -rf --one-file-system "$WORK"
    exit "$status"
}
trap cleanup EXIT

START=$SECONDS
teilen_starten "$ART"
echo "ok: $ART share up, A=$A B=$B ($((SECONDS - START)) s)"

# Machine B: its own host name and process numbers. --kill-child takes the helper down with
# unshare, so that killing unshare's pid ends it.
ZWEITER=(unshare --uts --pid --fork --mount-proc --kill-child
    sh -c 'hostname rechner-b && exec "$@"' sh)
[ "$("${ZWEITER[@]}" hostname)" = rechner-b ] || fail "no UTS namespace for machine B"
[ "$("${ZWEITER[@]}" sh -c 'echo $$')" = 1 ] || fail "no PID namespace for machine B"

FEHLER=0
bad() {
    echo "CHECK FAILED: $*"
    FEHLER=1
}
ok() { echo "ok: $*"; }
jetzt_ms() { date +%s%3N; }
# zahl FILE WORD: the number after WORD in FILE, else -1.
zahl() {
    local wert
    wert=$(grep -o -E -- "$2 -?[0-9]+" "$1" 2>/dev/null | tail -n 1 | cut -d' ' -f2)
    echo "${wert:--1}"
}
# bis FILE REGEX SECONDS: waits until a line of FILE matches.
bis() {
    local ende=$((SECONDS + $3))
    until grep -q -E -x -- "$2" "$1" 2>/dev/null; do
        [ "$SECONDS" -lt "$ende" ] || return 1
        sleep 0.05
    done
}
# anzahl FILE REGEX: how many lines of FILE match.
anzahl() { grep -c -E -x -- "$2" "$1" 2>/dev/null || true; }
# bis_anzahl FILE REGEX N SECONDS: waits until N lines of FILE match, or "nicht angemeldet".
bis_anzahl() {
    local ende=$((SECONDS + $4))
    until [ "$(anzahl "$1" "$2")" -ge "$3" ] || grep -q -x 'nicht angemeldet' "$1"; do
        [ "$SECONDS" -lt "$ende" ] || return 1
        sleep 0.02
    done
}
zeilen() { tr '\n' ' ' <"$1" 2>/dev/null; }
# helfer OUT COMMAND...: in the background, its output in $WORK/OUT; its pid in LETZTER.
helfer() {
    local out=$1
    shift
    "$@" >"$WORK/$out" 2>>"$WORK/helfer.err" &
    LETZTER=$!
    PIDS+=("$LETZTER")
}
# starte NAME COMMAND...: a helper whose input is a FIFO held open on the descriptor
# EINGABE[NAME]; its pid in LETZTER, its output in $WORK/NAME.out.
declare -A EINGABE
starte() {
    local name=$1 fd
    shift
    rm -f "$WORK/$name.in"
    mkfifo "$WORK/$name.in"
    : >"$WORK/$name.out"
    "$@" <"$WORK/$name.in" >"$WORK/$name.out" 2>>"$WORK/helfer.err" &
    LETZTER=$!
    PIDS+=("$LETZTER")
    exec {fd}>"$WORK/$name.in"
    EINGABE[$name]=$fd
}
# sitzung NAME COMMAND...: starte, then waits for the answer of the sign-in.
sitzung() {
    starte "$@"
    bis "$WORK/$1.out" '(nicht )?angemeldet' 30 || fail "$1: no answer of the login"
}
sage() { echo "$2" 2>/dev/null >&"${EINGABE[$1]}" || echo "($1 takes no input: it ended)"; }
ende() {
    exec {EINGABE[$1]}>&-
    kill -9 "$2" 2>/dev/null || true
    wait "$2" 2>/dev/null || true
}
# tot_box FILE: whether a helper showed a box that ends the program.
tot_box() { grep -q -E '^box: .*Das Programm wird beendet\.' "$1" 2>/dev/null; }
# versuch_b NAME: one sign-in on machine B, logged out again at once; the output in
# $WORK/versuch.out.
versuch_b() {
    echo abmelden | timeout 30 "${ZWEITER[@]}" "$QNB_TEILEN_HELFER" anmelden "$B" "$1" "" \
        >"$WORK/versuch.out" 2>>"$WORK/helfer.err" || true
    grep -q -x angemeldet "$WORK/versuch.out"
}
abschnitt() { echo "--- $* ($((SECONDS - START)) s)"; }

# --- 1. the users' files, made on the share ------------------------------------------------------
for name in Administrator Anna Bernd Carla Dora Frida Gustav; do
    (cd "$A" && timeout 30 "$QNB_PRUEFEN" --erstellen "$name") || fail "could not create $name.dat"
done
(cd "$B" && timeout 30 "$QNB_PRUEFEN" Carla "") | grep -q -x 'pruefen=0' ||
    fail "B cannot check Carla.dat"
ok "user files made on A, checked on B"
# A write lets go of its file when it ends: nothing of it is left to hold up the sign-ins.
for name in Anna Bernd Carla; do
    [ ! -e "$B/$name.dat.hold" ] || fail "$name.dat.hold was left behind"
done

# --- 2. one sign-in per user across the machines -------------------------------------------------
abschnitt "sign-ins across the machines"
sitzung anna_a "$QNB_TEILEN_HELFER" anmelden "$A" Anna ""
ANNA_A=$LETZTER
grep -q -x angemeldet "$WORK/anna_a.out" || fail "Anna cannot sign in on A: $(zeilen "$WORK/anna_a.out")"
ANNA_SEIT=$(jetzt_ms)
if versuch_b Anna; then
    bad "Anna signed in on B while signed in on A"
elif ! grep -q -x 'box: Der Benutzer Anna ist bereits angemeldet!' "$WORK/versuch.out"; then
    bad "B refused Anna without saying she is signed in: $(zeilen "$WORK/versuch.out")"
else
    ok "B refuses Anna: $(grep box: "$WORK/versuch.out")"
fi
sitzung bernd_b "${ZWEITER[@]}" "$QNB_TEILEN_HELFER" anmelden "$B" Bernd ""
BERND_B=$LETZTER
grep -q -x angemeldet "$WORK/bernd_b.out" && ok "Bernd signs in on B" ||
    bad "Bernd cannot sign in on B: $(zeilen "$WORK/bernd_b.out")"
sage anna_a "speichern Hallo von A"
bis "$WORK/anna_a.out" 'gespeichert [0-9]+' 20 || fail "Anna's save on A gave no answer"
if ! grep -q -x 'gespeichert 0' "$WORK/anna_a.out"; then
    bad "Anna's save on A: $(zeilen "$WORK/anna_a.out")"
elif ! (cd "$B" && timeout 30 "$QNB_PRUEFEN" Anna "") >"$WORK/anna_b_liest.out" 2>&1 ||
    ! grep -q -x 'text=Hallo von A' "$WORK/anna_b_liest.out"; then
    bad "B does not read the text that A saved: $(zeilen "$WORK/anna_b_liest.out")"
else
    ok "A's save of the signed-in Anna reads back on B"
fi

# --- 3. writers and readers on both machines -----------------------------------------------------
abschnitt "writer on A, reader on B"
helfer schreiben_a.out timeout 90 "$QNB_TEILEN_HELFER" schreiben "$A" Carla "" 30
SCHREIBER_A=$LETZTER
helfer lesen_b.out timeout 90 "${ZWEITER[@]}" "$QNB_TEILEN_HELFER" lesen "$B" Carla "" 30
LESER_B=$LETZTER
# Nobody else writes Carla meanwhile: every save of A must go through, none is refused as busy.
if ! wait "$SCHREIBER_A"; then
    bad "writer on A: $(zeilen "$WORK/schreiben_a.out")"
elif [ "$(zahl "$WORK/schreiben_a.out" besetzt)" -ne 0 ]; then
    bad "writer on A, the only writer, found the file busy: $(zeilen "$WORK/schreiben_a.out")"
elif [ "$(zahl "$WORK/schreiben_a.out" abgewiesen)" -ne 0 ]; then
    bad "writer on A, the only writer, was refused as overtaken: $(zeilen "$WORK/schreiben_a.out")"
else
    ok "writer on A: $(zeilen "$WORK/schreiben_a.out")"
fi
if ! wait "$LESER_B"; then
    bad "reader on B: $(zeilen "$WORK/lesen_b.out")"
elif tot_box "$WORK/lesen_b.out" || tot_box "$WORK/schreiben_a.out"; then
    bad "a box ended the writer or the reader: $(grep -h box: "$WORK/schreiben_a.out" "$WORK/lesen_b.out")"
elif [ "$(zahl "$WORK/lesen_b.out" fassungen)" -lt 3 ] ||
    [ "$(zahl "$WORK/lesen_b.out" ganz)" -lt 1 ] || [ "$(zahl "$WORK/lesen_b.out" satzweise)" -lt 1 ]; then
    bad "reader on B caught too few versions, or not both ways: $(zeilen "$WORK/lesen_b.out")"
else
    ok "reader on B saw only whole versions: $(zeilen "$WORK/lesen_b.out")"
fi

abschnitt "writers on both machines"
helfer zwei_a.out timeout 60 "$QNB_TEILEN_HELFER" schreiben "$A" Carla "" 8
SCHREIBER_A=$LETZTER
helfer zwei_b.out timeout 60 "${ZWEITER[@]}" "$QNB_TEILEN_HELFER" schreiben "$B" Carla "" 8
SCHREIBER_B=$LETZTER
wait "$SCHREIBER_A" && ok "writer on A beside B: $(zeilen "$WORK/zwei_a.out")" ||
    bad "writer on A beside B: $(zeilen "$WORK/zwei_a.out")"
wait "$SCHREIBER_B" && ok "writer on B beside A: $(zeilen "$WORK/zwei_b.out")" ||
    bad "writer on B beside A: $(zeilen "$WORK/zwei_b.out")"
tot_box "$WORK/zwei_a.out" || tot_box "$WORK/zwei_b.out" &&
    bad "a box ended a writer: $(grep -h box: "$WORK/zwei_a.out" "$WORK/zwei_b.out")"
# Every save replaces the whole file, so it holds the last save of one of the two.
if ! timeout 30 "$QNB_TEILEN_HELFER" lesen "$B" Carla "" 0 >"$WORK/ende.out" 2>>"$WORK/helfer.err"; then
    bad "the file after two writers: $(zeilen "$WORK/ende.out")"
elif ENDE=$(zahl "$WORK/ende.out" zuletzt) && [ "$ENDE" -ge 0 ] &&
    { [ "$ENDE" = "$(zahl "$WORK/zwei_a.out" zuletzt)" ] ||
        [ "$ENDE" = "$(zahl "$WORK/zwei_b.out" zuletzt)" ]; }; then
    ok "after two writers the file holds V$ENDE, the last save of one of them"
else
    bad "after two writers the file holds no writer's last save: $(zeilen "$WORK/ende.out")"
fi

# --- 4. a lock left behind on another machine ----------------------------------------------------
abschnitt "a lock left behind"
# While A lives it renews its lock, and B is refused however long after the limit it asks.
while [ $(($(jetzt_ms) - ANNA_SEIT)) -lt $((2 * QNB_SPERRE_VERFALL_MS)) ]; do sleep 0.2; done
ALT=$(stat -c %Y "$DATA/Anna.lck" 2>/dev/null || echo fehlt)
sleep 2.5
NEU=$(stat -c %Y "$DATA/Anna.lck" 2>/dev/null || echo fehlt)
[ "$ALT" != fehlt ] && [ "$ALT" != "$NEU" ] && ok "A renews Anna.lck" ||
    bad "A does not renew Anna.lck (mtime $ALT, then $NEU)"
if versuch_b Anna; then
    bad "B took the lock of a live holder, $((($(jetzt_ms) - ANNA_SEIT) / 1000)) s after A signed in"
else
    ok "B is still refused $((($(jetzt_ms) - ANNA_SEIT) / 1000)) s after A signed in"
fi
# Killed, A renews nothing: B waits out the limit, counted from A's last renewal (at most a
# sixth of it before the kill), then takes over; it may take twice the limit, no more.
kill -9 "$ANNA_A"
wait "$ANNA_A" 2>/dev/null || true
GETOETET=$(jetzt_ms)
UEBERNOMMEN=
while [ $(($(jetzt_ms) - GETOETET)) -lt $((2 * QNB_SPERRE_VERFALL_MS)) ]; do
    if versuch_b Anna; then
        UEBERNOMMEN=$(($(jetzt_ms) - GETOETET))
        break
    fi
    sleep 0.2
done
if [ -z "$UEBERNOMMEN" ]; then
    bad "B cannot sign Anna in within $((2 * QNB_SPERRE_VERFALL_MS)) ms after A was killed: $(zeilen "$WORK/versuch.out")"
elif [ "$UEBERNOMMEN" -lt $((QNB_SPERRE_VERFALL_MS * 5 / 6 - 500)) ]; then
    bad "B took Anna's lock $UEBERNOMMEN ms after A was killed, before it was left behind"
else
    ok "B signs Anna in $UEBERNOMMEN ms after A was killed"
fi
ende bernd_b "$BERND_B"

# --- 5. a signed-in program that stood still past the limit ------------------------------------
abschnitt "A stopped past the limit"
sitzung anna_a "$QNB_TEILEN_HELFER" anmelden "$A" Anna ""
ANNA_A=$LETZTER
if ! grep -q -x angemeldet "$WORK/anna_a.out"; then
    bad "Anna cannot sign in on A after B's sign-in: $(zeilen "$WORK/anna_a.out")"
else
    kill -STOP "$ANNA_A"
    GESTOPPT=$(jetzt_ms)
    ANNA_B=
    while [ $(($(jetzt_ms) - GESTOPPT)) -lt $((3 * QNB_SPERRE_VERFALL_MS)) ]; do
        sitzung anna_b "${ZWEITER[@]}" "$QNB_TEILEN_HELFER" anmelden "$B" Anna ""
        if grep -q -x angemeldet "$WORK/anna_b.out"; then
            ANNA_B=$LETZTER
            break
        fi
        wait "$LETZTER" 2>/dev/null || true
        sleep 0.2
    done
    if [ "$ART" = gluster ]; then
        # GlusterFS carries A's system lock to B: a program that stands still but whose share
        # client lives keeps its sign-in, and nobody else gets in. A goes on as it was.
        if [ -n "$ANNA_B" ]; then
            bad "B signed Anna in while A's lock, which the share carries, was held"
            sage anna_b abmelden
            ende anna_b "$ANNA_B"
        else
            ok "B is refused while A stands still with its lock held: $(grep box: "$WORK/anna_b.out" | tail -n 1)"
        fi
        kill -CONT "$ANNA_A"
        sage anna_a "speichern Text von A"
        if ! bis "$WORK/anna_a.out" 'gespeichert [0-9]+' 30; then
            bad "A's save after it went on gave no answer: $(zeilen "$WORK/anna_a.out")"
        elif ! grep -q -x 'gespeichert 0' "$WORK/anna_a.out"; then
            bad "A's save after it went on: $(zeilen "$WORK/anna_a.out")"
        else
            ok "A saves after it went on"
        fi
        sage anna_a abmelden
        bis "$WORK/anna_a.out" abgemeldet 30 || bad "A's logout gave no answer: $(zeilen "$WORK/anna_a.out")"
    elif [ -z "$ANNA_B" ]; then
        bad "B cannot sign Anna in while A stands still past the limit: $(zeilen "$WORK/anna_b.out")"
        kill -CONT "$ANNA_A"
    else
        ok "B signs Anna in $(($(jetzt_ms) - GESTOPPT)) ms after A stood still"
        sage anna_b "speichern Text von B"
        bis "$WORK/anna_b.out" 'gespeichert [0-9]+' 30 || bad "B's save gave no answer"
        grep -q -x 'gespeichert 0' "$WORK/anna_b.out" || bad "B's save: $(zeilen "$WORK/anna_b.out")"
        kill -CONT "$ANNA_A"
        sage anna_a "speichern Text von A"
        if ! bis "$WORK/anna_a.out" 'gespeichert [0-9]+' 30; then
            bad "A's save after it went on gave no answer: $(zeilen "$WORK/anna_a.out")"
        elif grep -q -x 'gespeichert 0' "$WORK/anna_a.out"; then
            bad "A saved over the sign-in that B took over: $(zeilen "$WORK/anna_a.out")"
        elif ! grep -q -x -F 'box: Die Anmeldung von Anna wurde inzwischen von einem anderen Programm übernommen! |  | Die Daten wurden nicht gespeichert!' "$WORK/anna_a.out"; then
            bad "A's refused save did not say that B took over: $(zeilen "$WORK/anna_a.out")"
        else
            ok "A's save is refused: $(grep box: "$WORK/anna_a.out" | tail -n 1)"
        fi
        tot_box "$WORK/anna_a.out" && bad "a box ended A: $(grep box: "$WORK/anna_a.out")"
        TEXT=$( (cd "$B" && timeout 30 "$QNB_PRUEFEN" Anna "") | grep '^text=' || true)
        [ "$TEXT" = "text=Text von B" ] && ok "the file holds B's text" ||
            bad "the file holds '$TEXT', not B's text"
        sage anna_b abmelden
        bis "$WORK/anna_b.out" abgemeldet 30 || bad "B's logout gave no answer: $(zeilen "$WORK/anna_b.out")"
        ende anna_b "$ANNA_B"
    fi
    ende anna_a "$ANNA_A"
fi

# --- 6. the server gone during a save ------------------------------------------------------------
abschnitt "the server gone during a save"
# A's lock was A's until it stood still; B logged out: Anna is free once the limit has passed.
ANNA_A=
for _ in $(seq 10); do
    sitzung anna_a "$QNB_TEILEN_HELFER" anmelden "$A" Anna ""
    grep -q -x angemeldet "$WORK/anna_a.out" && { ANNA_A=$LETZTER; break; }
    wait "$LETZTER" 2>/dev/null || true
    sleep 1
done
if [ -z "$ANNA_A" ]; then
    bad "Anna cannot sign in on A before the server goes: $(zeilen "$WORK/anna_a.out")"
else
    teilen_server_anhalten
    sage anna_a "speichern Vor dem Ausfall"
    sleep 1.5
    if grep -q -E -x 'gespeichert [0-9]+' "$WORK/anna_a.out"; then
        bad "A's save ended while the server stood still: $(zeilen "$WORK/anna_a.out")"
    fi
    teilen_server_toeten
    if ! bis "$WORK/anna_a.out" 'gespeichert [0-9]+' 60; then
        bad "A's save gave no answer within 60 s of the server's end: $(zeilen "$WORK/anna_a.out")"
    elif grep -q -x 'gespeichert 0' "$WORK/anna_a.out"; then
        bad "A's save succeeded with the server gone: $(zeilen "$WORK/anna_a.out")"
    elif ! grep -q -x -F "box: Die Benutzerdatei 'Anna.dat' konnte nicht gespeichert werden! |  | Die Daten wurden nicht gespeichert!" "$WORK/anna_a.out"; then
        bad "A's failed save did not say so: $(zeilen "$WORK/anna_a.out")"
    else
        ok "A's save with the server gone: $(grep box: "$WORK/anna_a.out" | tail -n 1)"
    fi
    tot_box "$WORK/anna_a.out" && bad "a box ended A: $(grep box: "$WORK/anna_a.out")"
    kill -0 "$ANNA_A" 2>/dev/null && ! grep -q -x beendet "$WORK/anna_a.out" ||
        bad "A did not keep running after the failed save: $(zeilen "$WORK/anna_a.out")"
    teilen_server_starten
    ok "the server is back ($ART)"
    VORHER=$(anzahl "$WORK/anna_a.out" 'gespeichert [0-9]+')
    sage anna_a "speichern Nach dem Neustart"
    NACHHER=
    for _ in $(seq 600); do
        [ "$(anzahl "$WORK/anna_a.out" 'gespeichert [0-9]+')" -gt "$VORHER" ] && { NACHHER=1; break; }
        kill -0 "$ANNA_A" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$NACHHER" ]; then
        bad "A's save after the restart gave no answer: $(zeilen "$WORK/anna_a.out")"
    elif [ "$(grep -E -x 'gespeichert [0-9]+' "$WORK/anna_a.out" | tail -n 1)" != "gespeichert 0" ]; then
        bad "A's save after the restart failed: $(zeilen "$WORK/anna_a.out")"
    else
        TEXT=$( (cd "$B" && timeout 30 "$QNB_PRUEFEN" Anna "") | grep '^text=' || true)
        [ "$TEXT" = "text=Nach dem Neustart" ] && ok "A's save after the restart reads back on B" ||
            bad "after the restart B reads '$TEXT'"
    fi
    ende anna_a "$ANNA_A"
fi

# --- 7. wrong passwords at once, on both machines ------------------------------------------------
abschnitt "8 wrong passwords at once"
# Gustav's password is the empty one; each try gives another wrong one, all at the same moment.
ZUGLEICH=$(($(jetzt_ms) + 2000))
FALSCH=()
for i in 1 2 3 4; do
    helfer falsch_a$i.out timeout 60 "$QNB_TEILEN_HELFER" anmelden "$A" Gustav "falsch$i" "$ZUGLEICH"
    FALSCH+=("$LETZTER")
    helfer falsch_b$i.out timeout 60 "${ZWEITER[@]}" "$QNB_TEILEN_HELFER" anmelden "$B" Gustav \
        "falsch$((i + 4))" "$ZUGLEICH"
    FALSCH+=("$LETZTER")
done
for pid in "${FALSCH[@]}"; do wait "$pid" 2>/dev/null || true; done
for out in "$WORK"/falsch_*.out; do
    grep -q -x 'nicht angemeldet' "$out" ||
        bad "a wrong password did not end in 'nicht angemeldet': $(basename "$out"): $(zeilen "$out")"
    tot_box "$out" && bad "a wrong password ended the program: $(basename "$out"): $(grep box: "$out")"
done
(cd "$B" && timeout 30 "$QNB_PRUEFEN" Gustav "") >"$WORK/gustav.out" 2>&1 || true
# Every try is counted, or finds the account deactivated by the tries counted before it (then,
# as for any deactivated account, nothing is counted): no try goes uncounted.
ABGEWIESEN=$(cat "$WORK"/falsch_*.out | grep -c -x -F 'box: Ihre Mitgliedschaft wurde deaktiviert! | Wenden Sie sich an den Administrator.' || true)
GEZAEHLT=$(grep -x 'fehlversuche=[0-9]*' "$WORK/gustav.out" | cut -d= -f2)
if ! grep -q -x 'pruefen=0' "$WORK/gustav.out"; then
    bad "Gustav's file after the wrong passwords: $(zeilen "$WORK/gustav.out")"
elif [ "$((${GEZAEHLT:-0} + ABGEWIESEN))" -ne 8 ] || [ "${GEZAEHLT:-0}" -lt 3 ] ||
    [ "$(grep -x 'status=[0-9]*' "$WORK/gustav.out")" != status=2 ]; then
    bad "8 wrong passwords at once left $(grep -x -E '(fehlversuche|status)=[0-9]+' "$WORK/gustav.out" | tr '\n' ' ')with $ABGEWIESEN refused as deactivated (want 8 in all, status=2); boxes: $(cat "$WORK"/falsch_*.out | grep box: | sort | uniq -c | tr '\n' ' ')"
else
    ok "8 wrong passwords at once: fehlversuche=$GEZAEHLT, $ABGEWIESEN more found the account deactivated, status=2"
fi

# --- 8. a sign-in on B right after a logout on A -------------------------------------------------
abschnitt "sign-in on B right after a logout on A, 20 times"
starte frida_b "${ZWEITER[@]}" "$QNB_TEILEN_HELFER" bereit "$B" Frida ""
FRIDA_B=$LETZTER
GELUNGEN=0 LANGSAM=0
for runde in $(seq 20); do
    sitzung frida_a "$QNB_TEILEN_HELFER" anmelden "$A" Frida ""
    FRIDA_A=$LETZTER
    if ! grep -q -x angemeldet "$WORK/frida_a.out"; then
        bad "round $runde: Frida cannot sign in on A: $(zeilen "$WORK/frida_a.out")"
        ende frida_a "$FRIDA_A"
        break
    fi
    sage frida_a abmelden
    bis "$WORK/frida_a.out" abgemeldet 30 || { bad "round $runde: A's logout gave no answer"; break; }
    AB=$(jetzt_ms)
    sage frida_b anmelden
    if ! bis_anzahl "$WORK/frida_b.out" angemeldet "$runde" 30 ||
        grep -q -x 'nicht angemeldet' "$WORK/frida_b.out"; then
        bad "round $runde: B's sign-in right after A's logout: $(zeilen "$WORK/frida_b.out")"
        ende frida_a "$FRIDA_A"
        break
    fi
    DAUER=$(($(jetzt_ms) - AB))
    [ "$DAUER" -le 1000 ] || LANGSAM=$((LANGSAM + 1))
    GELUNGEN=$((GELUNGEN + 1))
    ende frida_a "$FRIDA_A"
    sage frida_b abmelden
    bis_anzahl "$WORK/frida_b.out" abgemeldet "$runde" 30 ||
        { bad "round $runde: B's logout gave no answer: $(zeilen "$WORK/frida_b.out")"; break; }
done
ende frida_b "$FRIDA_B"
[ "$GELUNGEN" -eq 20 ] && ok "B signed in right after A's logout 20 times ($LANGSAM took over 1 s)"
[ "$LANGSAM" -eq 0 ] || bad "$LANGSAM of B's sign-ins took over 1 s after A's logout"

echo "$ART: $((SECONDS - START)) s"
[ "$FEHLER" -eq 0 ] || fail "some checks failed"
echo "all checks passed"
