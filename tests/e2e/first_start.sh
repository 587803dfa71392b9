#!/usr/bin/env bash
# A first start in an empty folder: Enter answers the question No, which makes nothing; at the
# next start the administrator's file is created on Yes, the administrator signs in with an
# empty password, types and saves by Enter, logs out, signs in again and finds the text.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
NB='^QNB - Administrator$'

e2e_start
wait_window '^QNB - Anmeldung$' >/dev/null
# Enter answers the question's default button, "Nein": nothing is made, and Esc ends.
answer_box '^Best..?tigen$'
keys '^QNB - Anmeldung$' Escape
wait_exit
[ ! -e "$E2E_DATA/Administrator.dat" ] || fail "Enter made the administrator's file"
e2e_run_program
wait_window '^QNB - Anmeldung$' >/dev/null
answer_box '^Best..?tigen$' alt+j
expect_field Administrator "" pruefen 0
expect_field Administrator "" status 1

sign_in Administrator ""
wait_window "$NB" >/dev/null
type_text "$NB" 'Hallo Welt'
keys "$NB" Return
expect_field Administrator "" text 'Hallo Welt'
type_text "$NB" 'Zeile zwei'

keys "$NB" alt+a
answer_box '^Best..?tigen$'
wait_gone "$NB"
expect_field Administrator "" text 'Hallo Welt\r\nZeile zwei'
[ -f "$E2E_DATA/Administrator.old" ] || fail "no backup copy at login"

sign_in Administrator ""
wait_window "$NB" >/dev/null
# Ending saves what the notebook shows: the text came back into it.
keys "$NB" alt+e
answer_box '^Best..?tigen$'
wait_exit
expect_field Administrator "" text 'Hallo Welt\r\nZeile zwei'
expect_field Administrator "" pruefen 0
echo "first start: passed"
