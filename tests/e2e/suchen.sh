#!/usr/bin/env bash
# Search in a text of 10 MiB: Ctrl+F opens the search box, Enter finds the one match near the
# end, F3 finds it again from the start, Esc gives the focus back to the notebook's text, where
# the next key typed replaces the match. Every step is bounded by a few seconds.
E2E_TIMEOUT=${E2E_TIMEOUT:-8}
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
E2E_TEXT_SETZEN=${QNB_TEXT_SETZEN:?QNB_TEXT_SETZEN is not set}
NB='^QNB - Anna$'
BOX='^Suchen$'

e2e_start
answer_box '^Best..?tigen$'
# Anna's text: German prose in 1252 with CR LF, 10 MiB, and "Quitte" once, at its end.
satz=$(printf 'Die B\374rger trafen sich im Rathaus; \204Stra\337e\223 kostet 80 \200 \226 sagte er.\r')
{
    # yes ends by SIGPIPE once head has enough.
    (yes "$satz" || true) | head -c $((10 * 1024 * 1024))
    printf '\r\nAm Ende die Quitte.'
} >"$E2E_OUT/text.txt"
(cd "$E2E_DATA" && "$E2E_PRUEFEN" --erstellen Anna && "$E2E_TEXT_SETZEN" Anna "" "$E2E_OUT/text.txt")
field Anna "" text >"$E2E_OUT/vorher.txt"
grep -q 'Am Ende die Quitte\.$' "$E2E_OUT/vorher.txt" || fail "the text was not written"

sign_in Anna ""
nb=$(wait_window "$NB")
# The program moves the focus itself: after Ctrl+F no key of this road asks the window manager.
focus_is() {
    E2E_SEEN="focus on $(timeout 5 xdotool getwindowfocus 2>/dev/null || echo none)"
    [ "$E2E_SEEN" = "focus on $1" ]
}
start=${EPOCHREALTIME/[.,]/}
keys "$NB" ctrl+f
box=$(wait_window "$BOX")
await "the focus on the search box ($box)" focus_is "$box"
xdotool type --delay 20 'quitte'
xdotool key --delay 20 Return F3 Escape
wait_gone "$BOX"
await "the focus back on the notebook ($nb)" focus_is "$nb"
xdotool type --delay 20 'Birne'
keys "$NB" ctrl+s
sed 's/Quitte\.$/Birne./' "$E2E_OUT/vorher.txt" >"$E2E_OUT/erwartet.txt"
saved_as_expected() {
    field Anna "" text >"$E2E_OUT/nachher.txt" && cmp -s "$E2E_OUT/nachher.txt" "$E2E_OUT/erwartet.txt"
}
await "the match replaced by Birne and saved" saved_as_expected
echo "search, Esc, typing and the save: $(((${EPOCHREALTIME/[.,]/} - start) / 1000)) ms"

keys "$NB" alt+e
answer_box '^Best..?tigen$'
wait_exit
rm -f "$E2E_OUT"/{text,vorher,erwartet,nachher}.txt
echo "search: passed"
