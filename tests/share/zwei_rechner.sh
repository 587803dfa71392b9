#!/usr/bin/env bash
# Two machines on one network share. One data folder is served by a private sshd and mounted
# twice with sshfs: machine A works on mount a, machine B on mount b, in a UTS and PID namespace
# of its own with another host name, so that neither the system's locks nor the process table
# reach from one to the other. Needs root, /dev/fuse, sshd and sshfs; a missing one fails.
set -euo pipefail

: "${QNB_TEILEN_HELFER:?the path of qnb-teilen-helfer}"
: "${QNB_PRUEFEN:?the path of qnb-pruefen}"
# The age at which a lock nobody renews is left behind; its holder renews it every sixth.
export QNB_SPERRE_VERFALL_MS=3000

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
[ "$(id -u)" -eq 0 ] || fail "needs root: sshd, FUSE mounts and namespaces"
[ -c /dev/fuse ] || fail "/dev/fuse is missing"
for tool in /usr/sbin/sshd ssh-keygen sshfs fusermount3 unshare mountpoint; do
    command -v "$tool" >/dev/null ||
        fail "$tool is missing: install the packages of tools/debian-packages-test.txt"
done

WORK=$(mktemp -d /tmp/qnb-share.XXXXXX)
DATA=$WORK/ordner A=$WORK/a B=$WORK/b
mkdir "$DATA" "$A" "$B"
export XDG_RUNTIME_DIR=$WORK/xdg # Qt's, so that it warns of nothing
mkdir -m 700 "$XDG_RUNTIME_DIR"
PIDS=()
SSHD_PID=
cleanup() {
    local status=$? pid m
    set +e
    for pid in "${PIDS[@]}"; do kill -9 "$pid" 2>/dev/null; done
    [ ${#PIDS[@]} -eq 0 ] || wait "${PIDS[@]}" 2>/dev/null
    for m in "$A" "$B"; do
        mountpoint -q "$m" && { fusermount3 -u "$m" || umount -l "$m"; }
    done
    [ -n "$SSHD_PID" ] && kill "$SSHD_PID" 2>/dev/null && wait "$SSHD_PID" 2>/dev/null
    if [ "$status" -ne 0 ]; then
        for log in "$WORK"/*.out "$WORK"/*.err "$WORK"/sshd.log; do
            [ -s "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }
        done
    fi
    rm -rf --one-file-system "$WORK"
    exit "$status"
}
trap cleanup EXIT

# --- the share --------------------------------------------------------------------------------
ssh-keygen -q -t ed25519 -N '' -f "$WORK/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$WORK/client_key"
cp "$WORK/client_key.pub" "$WORK/authorized_keys"
mkdir -p /run/sshd # its privilege separation folder, fixed at build time
for _ in 1 2 3 4 5; do
    PORT=$((20000 + RANDOM % 40000))
    cat >"$WORK/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $PORT
HostKey $WORK/host_key
AuthorizedKeysFile $WORK/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
StrictModes no
UsePAM no
PidFile none
Subsystem sftp internal-sftp
EOF
    /usr/sbin/sshd -D -e -f "$WORK/sshd_config" 2>"$WORK/sshd.log" &
    SSHD_PID=$!
    for _ in $(seq 50); do
        grep -q 'Server listening' "$WORK/sshd.log" || ! kill -0 "$SSHD_PID" 2>/dev/null && break
        sleep 0.1
    done
    grep -q 'Server listening' "$WORK/sshd.log" && break
    kill "$SSHD_PID" 2>/dev/null; wait "$SSHD_PID" 2>/dev/null || true
    SSHD_PID=
done
[ -n "$SSHD_PID" ] || fail "sshd did not start: $(cat "$WORK/sshd.log")"
# Without cache=no, one mount sees the other's file sizes up to 20 s late.
for m in "$A" "$B"; do
    sshfs -p "$PORT" -o "IdentityFile=$WORK/client_key,StrictHostKeyChecking=no,\
UserKnownHostsFile=/dev/null,BatchMode=yes,cache=no,attr_timeout=0,entry_timeout=0,\
negative_timeout=0" "root@127.0.0.1:$DATA" "$m" || fail "sshfs could not mount $m"
done
echo gleich >"$A/probe" && [ "$(cat "$B/probe")" = gleich ] || fail "the mounts differ"
rm "$A/probe"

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
    wert=$(grep -o -E -- "$2 -?[0-9]+" "$1" | tail -n 1 | cut -d' ' -f2)
    echo "${wert:--1}"
}
# bis FILE REGEX SECONDS: waits until a line of FILE matches.
bis() {
    local ende=$((SECONDS + $3))
    until grep -q -E -x -- "$2" "$1" 2>/dev/null; do
        [ "$SECONDS" -lt "$ende" ] || return 1
        sleep 0.1
    done
}
# helfer OUT COMMAND...: in the background, its output in $WORK/OUT; its pid in LETZTER.
helfer() {
    local out=$1
    shift
    "$@" >"$WORK/$out" 2>>"$WORK/helfer.err" &
    LETZTER=$!
    PIDS+=("$LETZTER")
}
# sitzung NAME COMMAND...: a helper that signs in and stays, its input a FIFO held open on the
# descriptor EINGABE[NAME]; its pid in LETZTER.
declare -A EINGABE
sitzung() {
    local name=$1 fd
    shift
    mkfifo "$WORK/$name.in"
    "$@" <"$WORK/$name.in" >"$WORK/$name.out" 2>>"$WORK/helfer.err" &
    LETZTER=$!
    PIDS+=("$LETZTER")
    exec {fd}>"$WORK/$name.in"
    EINGABE[$name]=$fd
    bis "$WORK/$name.out" '(nicht )?angemeldet' 30 || fail "$name: no answer of the login"
}
# versuch_b NAME: one sign-in on machine B that ends at once; its output in $WORK/versuch.out.
versuch_b() {
    timeout 30 "${ZWEITER[@]}" "$QNB_TEILEN_HELFER" anmelden "$B" "$1" "" \
        </dev/null >"$WORK/versuch.out" 2>>"$WORK/helfer.err" || true
    grep -q -x angemeldet "$WORK/versuch.out"
}

# --- 1. the users' files, made on the share ------------------------------------------------------
for name in Administrator Anna Bernd Carla; do
    (cd "$A" && "$QNB_PRUEFEN" --erstellen "$name") || fail "could not create $name.dat"
done
(cd "$B" && "$QNB_PRUEFEN" Carla "") | grep -q -x 'pruefen=0' || fail "B cannot check Carla.dat"
ok "user files made on A, checked on B"
# A write lets go of its file when it ends: nothing of it is left to hold up the sign-ins.
for name in Anna Bernd Carla; do
    [ ! -e "$B/$name.dat.hold" ] || fail "$name.dat.hold was left behind"
done

# --- 2. one sign-in per user across the machines -------------------------------------------------
sitzung anna_a "$QNB_TEILEN_HELFER" anmelden "$A" Anna ""
ANNA_A=$LETZTER
grep -q -x angemeldet "$WORK/anna_a.out" || fail "Anna cannot sign in on A"
ANNA_SEIT=$(jetzt_ms)
if versuch_b Anna; then
    bad "Anna signed in on B while signed in on A"
elif ! grep -q -x 'box: Der Benutzer Anna ist bereits angemeldet!' "$WORK/versuch.out"; then
    bad "B refused Anna without saying she is signed in: $(tr '\n' ' ' <"$WORK/versuch.out")"
else
    ok "B refuses Anna: $(grep box: "$WORK/versuch.out")"
fi
sitzung bernd_b "${ZWEITER[@]}" "$QNB_TEILEN_HELFER" anmelden "$B" Bernd ""
grep -q -x angemeldet "$WORK/bernd_b.out" && ok "Bernd signs in on B" ||
    bad "Bernd cannot sign in on B: $(tr '\n' ' ' <"$WORK/bernd_b.out")"
echo "speichern Hallo von A" >&"${EINGABE[anna_a]}"
bis "$WORK/anna_a.out" 'gespeichert [0-9]+' 20 || fail "Anna's save on A gave no answer"
if ! grep -q -x 'gespeichert 0' "$WORK/anna_a.out"; then
    bad "Anna's save on A: $(grep gespeichert "$WORK/anna_a.out")"
elif ! (cd "$B" && "$QNB_PRUEFEN" Anna "") | grep -q -x 'text=Hallo von A'; then
    bad "B does not read the text that A saved"
else
    ok "A's save of the signed-in Anna reads back on B"
fi

# --- 3. writers and readers on both machines -----------------------------------------------------
helfer schreiben_a.out "$QNB_TEILEN_HELFER" schreiben "$A" Carla "" 8
SCHREIBER_A=$LETZTER
helfer lesen_b.out "${ZWEITER[@]}" "$QNB_TEILEN_HELFER" lesen "$B" Carla "" 8
LESER_B=$LETZTER
# Nobody else writes Carla meanwhile: every save of A must go through, none is refused as busy.
if ! wait "$SCHREIBER_A"; then
    bad "writer on A: $(cat "$WORK/schreiben_a.out")"
elif [ "$(zahl "$WORK/schreiben_a.out" besetzt)" -ne 0 ]; then
    bad "writer on A, the only writer, found the file busy: $(cat "$WORK/schreiben_a.out")"
else
    ok "writer on A: $(cat "$WORK/schreiben_a.out")"
fi
if ! wait "$LESER_B"; then
    bad "reader on B: $(cat "$WORK/lesen_b.out")"
elif [ "$(zahl "$WORK/lesen_b.out" fassungen)" -lt 3 ]; then
    bad "reader on B caught too few versions: $(cat "$WORK/lesen_b.out")"
else
    ok "reader on B saw only whole versions: $(cat "$WORK/lesen_b.out")"
fi

helfer zwei_a.out "$QNB_TEILEN_HELFER" schreiben "$A" Carla "" 4
SCHREIBER_A=$LETZTER
helfer zwei_b.out "${ZWEITER[@]}" "$QNB_TEILEN_HELFER" schreiben "$B" Carla "" 4
SCHREIBER_B=$LETZTER
wait "$SCHREIBER_A" && ok "writer on A beside B: $(cat "$WORK/zwei_a.out")" ||
    bad "writer on A beside B: $(cat "$WORK/zwei_a.out")"
wait "$SCHREIBER_B" && ok "writer on B beside A: $(cat "$WORK/zwei_b.out")" ||
    bad "writer on B beside A: $(cat "$WORK/zwei_b.out")"
# Every save replaces the whole file, so it holds the last save of one of the two.
if ! "$QNB_TEILEN_HELFER" lesen "$B" Carla "" 0 >"$WORK/ende.out" 2>>"$WORK/helfer.err"; then
    bad "the file after two writers: $(cat "$WORK/ende.out")"
elif ENDE=$(zahl "$WORK/ende.out" zuletzt) && [ "$ENDE" -ge 0 ] &&
    { [ "$ENDE" = "$(zahl "$WORK/zwei_a.out" zuletzt)" ] ||
        [ "$ENDE" = "$(zahl "$WORK/zwei_b.out" zuletzt)" ]; }; then
    ok "after two writers the file holds V$ENDE, the last save of one of them"
else
    bad "after two writers the file holds no writer's last save: $(cat "$WORK/ende.out")"
fi

# --- 4. a lock left behind on another machine ----------------------------------------------------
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
# Killed, A renews nothing: B waits out the limit, counted from A's last renewal, then takes over.
kill -9 "$ANNA_A"
wait "$ANNA_A" 2>/dev/null || true
GETOETET=$(jetzt_ms)
UEBERNOMMEN=
while [ $(($(jetzt_ms) - GETOETET)) -lt 15000 ]; do
    if versuch_b Anna; then
        UEBERNOMMEN=$(($(jetzt_ms) - GETOETET))
        break
    fi
    sleep 1
done
if [ -z "$UEBERNOMMEN" ]; then
    bad "B cannot sign Anna in 15 s after A was killed: $(tr '\n' ' ' <"$WORK/versuch.out")"
elif [ "$UEBERNOMMEN" -lt 2000 ]; then
    bad "B took Anna's lock $UEBERNOMMEN ms after A was killed, before it was 2 s old"
else
    ok "B signs Anna in $UEBERNOMMEN ms after A was killed"
fi

[ "$FEHLER" -eq 0 ] || fail "some checks failed"
echo "all checks passed"
