#!/usr/bin/env bash
# The real program measured as a user feels it, each figure beside its limit in the same run
# (README.md beside this file): an Enter with AutoSave beside one write of the same bytes at
# the disk's limit, the first Enter after sign-in beside a later one, the sign-in until the
# notebook answers Enter beside a bare QPlainTextEdit, and the peak memory of both.
#
#   bench/programm/messen.sh [BUILD_DIR]       (default build/; builds what it needs there)
#
# QNB_GROESSEN (MiB, default "1 10 50"), QNB_DURCHGAENGE (turns per size and text, default 5,
# at 50 MiB at most 3), QNB_ENTER (later Enters per turn, default 4), QNB_STRACE=0 (no system
# call count), QNB_ORDNER (where the data folders go, default $HOME: a disk, as for a user).
set -euo pipefail

HIER=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WURZEL=$(cd "$HIER/../.." && pwd)
BUILD=$(realpath -m "${1:-$WURZEL/build}")
GROESSEN=${QNB_GROESSEN:-"1 10 50"}
DURCHGAENGE=${QNB_DURCHGAENGE:-5}
ENTER=${QNB_ENTER:-4}
ORDNER_BASIS=${QNB_ORDNER:-$HOME}
ZEIT_MAX=180

source "$WURZEL/tools/common.sh"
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
fenster_weg() {
    ! fenster_da "$1"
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

# A turn of the program: the timed sign-in (until the notebook answers Enter) and its memory,
# a logout, an untimed sign-in, the first Enter once the notebook is quiet, then later Enters
# each beside its limit.
durchgang_qnb() {
    local mib=$1 art=$2 daten=$3
    programm_starten "$daten"
    felder_fuellen
    "$UHR" anmelden "$daten" "$PROGRAMM" QNB | notieren "$mib" "$art" qnb
    fokus '^QNB - Anna$'
    xdotool key alt+a
    fokus '^Best..?tigen$'
    xdotool key Return
    # The logout saves first: keys typed before the notebook has closed would be lost.
    warten "the notebook to close" fenster_weg '^QNB - Anna$'
    felder_fuellen
    "$UHR" enter "$daten" "$PROGRAMM" "$ENTER" QNB | notieren "$mib" "$art" ""
    beenden
}

# A turn of the bare editor, in both orders: Enter on its start window until it answers Enter.
durchgang_nackt() {
    local mib=$1 art=$2 nackt=$3
    nackt_starten "$nackt"
    fokus '^Nackt - Start$'
    "$UHR" anmelden "$nackt" "$PROGRAMM" "Nackt - Anna" | notieren "$mib" "$art" nackt
    beenden
    nackt_starten "$nackt" --zuerst-zeigen
    fokus '^Nackt - Start$'
    "$UHR" anmelden "$nackt" "$PROGRAMM" "Nackt - Anna" | notieren "$mib" "$art" gezeigt
    beenden
}

# The system calls of one Enter, counted with strace attached to the signed-in program.
systemaufrufe_zaehlen() {
    local daten=$1 datei=$ERGEBNIS/strace-enter.txt
    programm_starten "$daten"
    felder_fuellen
    "$UHR" enter "$daten" "$PROGRAMM" 0 QNB >/dev/null
    strace -f -c -o "$datei" -p "$PROGRAMM" 2>>"$LOG" &
    local strace_pid=$!
    PIDS+=($strace_pid)
    # strace names every thread it attached to in the log; let it settle before the key.
    sleep 1
    "$UHR" enter "$daten" "$PROGRAMM" 1 >/dev/null
    kill -INT "$strace_pid"
    wait "$strace_pid" 2>/dev/null || true
    beenden
    echo "System calls of one Enter ($2), all threads ($datei):"
    head -n 30 "$datei"
}

anzeige_starten
start=$SECONDS
for mib in $GROESSEN; do
    for art in prosa lang; do
        daten=$(mktemp -d "$ORDNER_BASIS/qnb-programm-XXXXXX")
        nackt=$(mktemp -d "$ORDNER_BASIS/qnb-nackt-XXXXXX")
        ORDNER_LISTE+=("$daten" "$nackt")
        lang=0
        [ "$art" = lang ] && lang=1
        "$UHR" anlegen "$daten" "$nackt" $((mib * 1024 * 1024)) "$lang"
        runden=$DURCHGAENGE
        [ "$mib" -ge 50 ] && [ "$runden" -gt 3 ] && runden=3
        for runde in $(seq "$runden"); do
            echo "$mib MiB $art: turn $runde/$runden ($((SECONDS - start)) s)"
            # Each side first in every other turn, so that neither always finds the cache warm.
            if ((runde % 2)); then
                durchgang_qnb "$mib" "$art" "$daten"
                durchgang_nackt "$mib" "$art" "$nackt"
            else
                durchgang_nackt "$mib" "$art" "$nackt"
                durchgang_qnb "$mib" "$art" "$daten"
            fi
        done
        if [ "${QNB_STRACE:-1}" = 1 ] && [ "$mib" = 10 ] && [ "$art" = prosa ] &&
            command -v strace >/dev/null; then
            systemaufrufe_zaehlen "$daten" "$mib MiB $art"
        fi
        rm -rf "$daten" "$nackt"
    done
done
echo "Done in $((SECONDS - start)) s; figures in $WERTE"
echo
"$UHR" bericht "$WERTE" | tee "$ERGEBNIS/tabelle.md"
