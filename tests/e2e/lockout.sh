#!/usr/bin/env bash
# The administrator creates a user; three wrong passwords, across a restart of the program,
# lock that user out, the third on disk before its box shows (the program is killed there);
# after the administrator's activation the user signs in.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
NB='^QNB - Administrator$'
LOGIN='^QNB - Anmeldung$'

admin_to_list() {
    sign_in Administrator ""
    wait_window "$NB" >/dev/null
    keys "$NB" alt+v
    wait_window '^Verwaltung$' >/dev/null
}
admin_back_and_logout() {
    keys '^Verwaltung$' alt+z
    wait_gone '^Verwaltung$'
    keys "$NB" alt+a
    answer_box '^Best..?tigen$'
    wait_gone "$NB"
}

e2e_start
answer_box '^Best..?tigen$' alt+j
admin_to_list
keys '^Verwaltung$' alt+n
type_text '^Neuer Benutzer$' 'Bernd'
keys '^Neuer Benutzer$' Return
answer_box '^Information$'
expect_field Bernd "" pruefen 0
admin_back_and_logout

for versuch in 1 2; do
    sign_in Bernd falsch
    answer_box '^Information$'
    expect_field Bernd "" fehlversuche "$versuch"
    expect_field Bernd "" status 1
done
# The count lives in the user's file: it survives the end of the program.
keys "$LOGIN" Escape
wait_exit
e2e_run_program
wait_window "$LOGIN" >/dev/null
sign_in Bernd falsch
# The program killed while the third wrong password's box shows: the count and the
# deactivation were on disk before the box, so one reading finds them.
wait_window '^Information$' >/dev/null
kill -9 "$E2E_QNB_PID"
wait_exit
field_is Bernd "" fehlversuche 3 || fail "count when the box showed: '$E2E_SEEN'"
field_is Bernd "" status 2 || fail "status when the box showed: '$E2E_SEEN'"
e2e_run_program
wait_window "$LOGIN" >/dev/null
# Locked out: even the right (empty) password is refused.
sign_in Bernd ""
answer_box '^Information$'
window_visible '^QNB - Bernd$' && fail "a locked-out user signed in"
expect_field Bernd "" status 2

admin_to_list
# By now a sign-in that the box did not stop would show Bernd's notebook.
window_visible '^QNB - Bernd$' && fail "a locked-out user signed in"
# The first entry is selected; the arrow key moves to Bernd, then "Aktivieren".
click_at '^Verwaltung$' 60 40
keys '^Verwaltung$' Down
keys '^Verwaltung$' alt+a
answer_box '^Information$'
expect_field Bernd "" status 1
expect_field Bernd "" fehlversuche 0
admin_back_and_logout

sign_in Bernd ""
wait_window '^QNB - Bernd$' >/dev/null
keys '^QNB - Bernd$' alt+e
answer_box '^Best..?tigen$'
wait_exit
echo "lock-out: passed"
