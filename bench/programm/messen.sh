#!/usr/bin/env bash
# The real program measured as a user feels it, each figure beside its limit in the same run
# (README.md beside this file): an Enter with AutoSave until the program takes the next key,
# beside one write of the same bytes at the disk's limit after the same pause; the first Enter
# of a program just started beside a later one; the sign-in until the notebook is ready after
# its first Enter, beside a bare QPlainTextEdit; the peak memory of both; run as root, the Enter
# once more on an XFS with reflinks.
#
#   bench/programm/messen.sh [BUILD_DIR]           (default build/; builds what it needs there)
#   bench/programm/messen.sh --pruefen [BUILD_DIR] the stopwatch against a delay planted after
#                                                  the program's rename
#
# QNB_GROESSEN (MiB, default "1 10 50"), QNB_DURCHGAENGE (turns per size and text, default 3),
# QNB_ENTER (later Enters per turn, default 2), QNB_PAUSE (seconds before each timed Enter and
# each limit alike, default 3), QNB_STRACE=0 (no system call count),
# QNB_XFS=0 (no XFS section), QNB_XFS_GROESSEN (MiB of prose on XFS, default "10 50"),
# QNB_ORDNER (where the data folders and the XFS image go, default $HOME: a disk, as for a
# user).
set -euo pipefail

PRUEFEN=0
if [ "${1:-}" = --pruefen ]; then
    PRUEFEN=1
    shift
fi
HIER=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WURZEL=$(cd "$HIER/../.." && pwd)
BUILD=$(realpath -m "${1:-$WURZEL/build}")
GROESSEN=${QNB_GROESSEN:-"1 10 50"}
XFS_GROESSEN=${QNB_XFS_GROESSEN:-"10 50"}
DURCHGAENGE=${QNB_DURCHGAENGE:-3}
ENTER=${QNB_ENTER:-2}
PAUSE_MS=$(awk -v s="${QNB_PAUSE:-3}" 'BEGIN { printf "%d", s * 1000 }')
ORDNER_BASIS=${QNB_ORDNER:-$HOME}
ZEIT_MAX=180

source "$WURZEL/tools/common.sh"
source "$WURZEL/bench/xfs.sh"
qnb_build "$BUILD" -DBUILD_TESTING=ON -- --target qnb qnb-zeitnehmer qnb-nackter-editor
QNB=$BUILD/qnb
UHR=$BUILD/bench/programm/qnb-zeitnehmer
NACKT=$BUILD/bench/programm/qnb-nackter-editor
[ -x "$UHR" ] || { echo "qnb-zeitnehmer is missing: install libx11-dev libxtst-dev" >&2; exit 1; }
for werkzeug in Xvfb openbox xdotool xprop; do
    command -v "$werkzeug" >/dev/null || { echo "$werkzeug is missing (README.md)" >&2; exit 1; }
done

ERGEBNIS=$BUILD/bench/programm/ergebnis
mkdir -p "$ERGEBNIS"
WERTE=$ERGEBNIS/werte.txt
LOG=$ERGEBNIS/programme.log
[ "$PRUEFEN" = 1 ] && WERTE=$ERGEBNIS/pruefung.txt
: >"$WERTE"
: >"$LOG"

PIDS=()
ORDNER_LISTE=()
aufraeumen() {
    local pid
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    local o
    for o in "${ORDNER_LISTE[@]}"; do rm -rf "$o"; done
    xfs_aushaengen
}
trap aufraeumen EXIT
trap 'exit 130' INT TERM

# Waits (50 ms steps, at most ZEIT_MAX s) until the command succeeds.
warten() {
    local was=$1 ende=$((SECONDS + ZEIT_MAX))
    shift
    until "$@"; do
        ((SECONDS < ende)) || { echo "waited ${ZEIT_MAX}s for $was" >&2; exit 1; }
        sleep 0.05
    done
}

# A display of its own from :97 on, and openbox for focus, as the user's desktop has one.
anzeige_starten() {
    local n
    for n in $(seq 97 199); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
    done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    PIDS+=($!)
    export DISPLAY=":$n"
    warten "Xvfb on :$n" xprop -root >/dev/null 2>&1
    openbox >/dev/null 2>&1 &
    PIDS+=($!)
    warten "openbox" wm_laeuft
    echo "Display $DISPLAY"
}
wm_laeuft() {
    timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id #'
}

fenster_da() {
    FENSTER=$(timeout 5 xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n1) || true
    [ -n "$FENSTER" ]
}
hat_fokus() {
    [ "$(timeout 5 xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    timeout 5 xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
    [ "$(timeout 5 xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}
# The window of that title holds the focus.
fokus() {
    warten "a window /$1/" fenster_da "$1"
    local id=$FENSTER
    warten "the focus on /$1/" hat_fokus "$id"
}
felder_fuellen() {
    fokus '^QNB - Anmeldung$'
    xdotool type --delay 5 Anna
    xdotool key Tab
    xdotool type --delay 5 kennwort
}

programm_starten() {
    (cd "$1" && QT_QPA_PLATFORM=xcb exec "$QNB") >>"$LOG" 2>&1 &
    PROGRAMM=$!
    PIDS+=($PROGRAMM)
}
nackt_starten() {
    (cd "$1" && QT_QPA_PLATFORM=xcb exec "$NACKT" ${2:+"$2"} text.txt) >>"$LOG" 2>&1 &
    PROGRAMM=$!
    PIDS+=($PROGRAMM)
}
beenden() {
    kill "$PROGRAMM" 2>/dev/null || true
    wait "$PROGRAMM" 2>/dev/null || true
    local behalten=()
    for pid in "${PIDS[@]}"; do [ "$pid" = "$PROGRAMM" ] || behalten+=("$pid"); done
    PIDS=("${behalten[@]}")
}

# Appends the stopwatch's lines "NAME WERT" as "MIB ART NAME[_SUFFIX] WERT".
notieren() {
    local mib=$1 art=$2 suffix=$3
    while read -r name wert; do
        [ -n "$suffix" ] && [ "$name" != datei ] && name=${name}_$suffix
        echo "$mib $art $name $wert" >>"$WERTE"
    done
}

# The timed sign-in of a program just started, until the notebook is ready after its first
# Enter, and its peak memory. No pause before it, on either side: a user's Enter on the login
# window follows the password typed, and the text's load and layout take hundreds of times
# what a pause adds to one write.
anmeldung_qnb() {
    local mib=$1 art=$2 daten=$3
    programm_starten "$daten"
    felder_fuellen
    "$UHR" anmelden "$daten" "$PROGRAMM" QNB 0 | notieren "$mib" "$art" qnb
    beenden
}

# A program just started and signed in, untimed: its first Enter, then later Enters, each
# beside its limit.
enter_qnb() {
    local mib=$1 art=$2 daten=$3
    programm_starten "$daten"
    felder_fuellen
    "$UHR" enter "$daten" "$PROGRAMM" "$ENTER" "$PAUSE_MS" QNB | notieren "$mib" "$art" ""
    beenden
}

# A turn of the bare editor, in both orders: Enter on its start window until it is ready after
# its first Enter.
anmeldung_nackt() {
    local mib=$1 art=$2 nackt=$3
    nackt_starten "$nackt"
    fokus '^Nackt - Start$'
    "$UHR" anmelden "$nackt" "$PROGRAMM" "Nackt - Anna" 0 | notieren "$mib" "$art" nackt
    beenden
    nackt_starten "$nackt" --zuerst-zeigen
    fokus '^Nackt - Start$'
    "$UHR" anmelden "$nackt" "$PROGRAMM" "Nackt - Anna" 0 | notieren "$mib" "$art" gezeigt
    beenden
}

# The system calls of one Enter, counted with strace attached to the signed-in program.
systemaufrufe_zaehlen() {
    local daten=$1 datei=$2
    programm_starten "$daten"
    felder_fuellen
    "$UHR" enter "$daten" "$PROGRAMM" 0 0 QNB >/dev/null
    strace -f -c -o "$datei" -p "$PROGRAMM" 2>>"$LOG" &
    local strace_pid=$!
    PIDS+=($strace_pid)
    # strace names every thread it attached to in the log; let it settle before the key.
    sleep 1
    "$UHR" enter "$daten" "$PROGRAMM" 1 0 >/dev/null
    kill -INT "$strace_pid"
    wait "$strace_pid" 2>/dev/null || true
    beenden
    echo "System calls of one Enter ($3), all threads ($datei):"
    head -n 30 "$datei"
}

# Data folders of one size and text: the program's, in BASIS, and the bare editor's.
ordner_anlegen() {
    local basis=$1 mib=$2 art=$3
    DATEN=$(mktemp -d "$basis/qnb-programm-XXXXXX")
    NACKT_DATEN=$(mktemp -d "$ORDNER_BASIS/qnb-nackt-XXXXXX")
    ORDNER_LISTE+=("$DATEN" "$NACKT_DATEN")
    local lang=0
    [ "$art" = lang ] && lang=1
    "$UHR" anlegen "$DATEN" "$NACKT_DATEN" $((mib * 1024 * 1024)) "$lang"
}

runden_fuer() {
    local runden=$DURCHGAENGE
    [ "$1" -ge 50 ] && [ "$runden" -gt 3 ] && runden=3
    echo "$runden"
}

# The stopwatch checked: the same Enters without and with a delay planted by strace right after
# the program's rename returns. "Ready" must grow by the delay, "renamed" not.
stoppuhr_pruefen() {
    command -v strace >/dev/null || { echo "strace is missing" >&2; exit 1; }
    local verzoegerung_ms=100 mib=10
    ordner_anlegen "$ORDNER_BASIS" "$mib" prosa
    programm_starten "$DATEN"
    felder_fuellen
    "$UHR" enter "$DATEN" "$PROGRAMM" 0 "$PAUSE_MS" QNB >/dev/null
    local us art
    for us in 0 $((verzoegerung_ms * 1000)) 0 $((verzoegerung_ms * 1000)); do
        art=ohne
        [ "$us" -gt 0 ] && art=mit
        # Only the main thread, and only its renames: the rest runs as without strace.
        strace -qq -o /dev/null -p "$PROGRAMM" -e trace=rename,renameat,renameat2 \
            -e inject=rename,renameat,renameat2:delay_exit="$us" 2>>"$LOG" &
        local strace_pid=$!
        PIDS+=($strace_pid)
        sleep 1
        "$UHR" enter "$DATEN" "$PROGRAMM" 3 "$PAUSE_MS" | notieren "$mib" "$art" ""
        kill -INT "$strace_pid"
        wait "$strace_pid" 2>/dev/null || true
    done
    beenden
    # Per Enter: ready, renamed, and what lies between them, which the delay alone changes.
    awk -v d="$verzoegerung_ms" '
        $3 == "enter" { bereit[$2] = bereit[$2] " " $4; b = $4 }
        $3 == "umbenannt" { umb[$2] = umb[$2] " " $4; nach[$2] = nach[$2] " " (b - $4) }
        function median(s,   n, a, i, j, t) {
            n = split(s, a, " ")
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        END {
            printf "Enter at 10 MiB prose under strace, medians of 6 (ms):\n"
            printf "  %-33s %8s %8s %14s\n", "", "ready", "renamed", "rename->ready"
            printf "  %-33s %8.1f %8.1f %14.1f\n", "as it is", median(bereit["ohne"]), median(umb["ohne"]), median(nach["ohne"])
            printf "  %-33s %8.1f %8.1f %14.1f\n", d " ms planted after the rename", median(bereit["mit"]), median(umb["mit"]), median(nach["mit"])
            zuwachs = median(nach["mit"]) - median(nach["ohne"])
            printf "rename->ready grew by %.1f ms for %d ms planted\n", zuwachs, d
            gut = zuwachs > 0.9 * d && zuwachs < 1.1 * d + 5
            print gut ? "the stopwatch sees the delay" : "the stopwatch does NOT see the delay as it should"
            exit gut ? 0 : 1
        }' "$WERTE"
}

anzeige_starten
start=$SECONDS
if [ "$PRUEFEN" = 1 ]; then
    stoppuhr_pruefen
    exit
fi

for mib in $GROESSEN; do
    for art in prosa lang; do
        ordner_anlegen "$ORDNER_BASIS" "$mib" "$art"
        runden=$(runden_fuer "$mib")
        for runde in $(seq "$runden"); do
            echo "$mib MiB $art: turn $runde/$runden ($((SECONDS - start)) s)"
            # Each side first in every other turn, so that neither always finds the cache warm.
            if ((runde % 2)); then
                anmeldung_qnb "$mib" "$art" "$DATEN"
                anmeldung_nackt "$mib" "$art" "$NACKT_DATEN"
            else
                anmeldung_nackt "$mib" "$art" "$NACKT_DATEN"
                anmeldung_qnb "$mib" "$art" "$DATEN"
            fi
            enter_qnb "$mib" "$art" "$DATEN"
        done
        if [ "${QNB_STRACE:-1}" = 1 ] && [ "$mib" = 10 ] && [ "$art" = prosa ] &&
            command -v strace >/dev/null; then
            systemaufrufe_zaehlen "$DATEN" "$ERGEBNIS/strace-enter.txt" "$mib MiB $art"
        fi
        rm -rf "$DATEN" "$NACKT_DATEN"
    done
done

# The Enter once more on XFS (prose), in a data folder there; the limit writes there too.
if [ "${QNB_XFS:-1}" = 1 ] && xfs_einhaengen "$ORDNER_BASIS"; then
    for mib in $XFS_GROESSEN; do
        ordner_anlegen "$XFS_ORDNER" "$mib" prosa
        runden=$(runden_fuer "$mib")
        for runde in $(seq "$runden"); do
            echo "XFS, $mib MiB prosa: turn $runde/$runden ($((SECONDS - start)) s)"
            enter_qnb "$mib" prosa-xfs "$DATEN"
        done
        if [ "${QNB_STRACE:-1}" = 1 ] && [ "$mib" = 10 ] && command -v strace >/dev/null; then
            systemaufrufe_zaehlen "$DATEN" "$ERGEBNIS/strace-enter-xfs.txt" "XFS, $mib MiB prosa"
        fi
        rm -rf "$DATEN" "$NACKT_DATEN"
    done
fi
echo "Done in $((SECONDS - start)) s; figures in $WERTE"
echo
"$UHR" bericht "$WERTE" | tee "$ERGEBNIS/tabelle.md"
