#!/usr/bin/env bash
# The launcher with a data folder it cannot make (QNB_DATA names a file): the program's box
# "Fehler" on the screen, no window of the program, and after OK the end with status 1 and the
# file as it was.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

mkdir -p "$E2E_OUT"
e2e_start_display
E2E_DATA=$(mktemp -d)
# The launcher finds the program beside itself.
mkdir "$E2E_DATA/bin"
cp "$(dirname "${BASH_SOURCE[0]}")/../../data/qnb-start" "$E2E_DATA/bin/"
ln -s "$(readlink -f "$E2E_QNB")" "$E2E_DATA/bin/qnb"
printf 'kein Ordner' >"$E2E_DATA/datei"
(cd "$E2E_DATA" && QNB_DATA=$E2E_DATA/datei QT_QPA_PLATFORM=xcb exec sh bin/qnb-start) \
    >>"$E2E_OUT/qnb.log" 2>&1 &
E2E_QNB_PID=$!
E2E_PIDS+=($E2E_QNB_PID)

wait_window '^Fehler$' >/dev/null
window_visible '^QNB - Anmeldung$' && fail "the login window is shown"
answer_box '^Fehler$'
await "the program to end" program_ended
status=0
wait "$E2E_QNB_PID" || status=$?
[ "$status" -eq 1 ] || fail "the program ended with status $status, not 1"
[ "$(cat "$E2E_DATA/datei")" = 'kein Ordner' ] || fail "the file was changed"
[ "$(ls -A "$E2E_DATA")" = "$(printf 'bin\ndatei')" ] || fail "files made: $(ls -A "$E2E_DATA")"
echo "data folder: passed"
