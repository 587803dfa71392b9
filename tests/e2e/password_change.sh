#!/usr/bin/env bash
# Password changes in the settings dialog as a person makes them, typing over the fields reached
# at the opening, by Tab and by a click; then a new sign-in with the new password, typed again
# after the old one was refused, and the text intact.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
NB='^QNB - Administrator$'
SET='^Einstellungen$'

e2e_first_sign_in
type_text "$NB" 'Geheimer Text'
keys "$NB" Return
expect_field Administrator "" text 'Geheimer Text'

# "Einstellungen" has no access key: a click on the button. The fields open with the current
# password; each password is typed as a person types it, without clearing a field first.
settings_open() {
    click_at "$NB" 285 364
    wait_window "$SET" >/dev/null
}
settings_open
type_text "$SET" 'alt1'
keys "$SET" Tab
type_text "$SET" 'alt1'
keys "$SET" Return
wait_gone "$SET"
expect_field Administrator alt1 kennwort_passt 1

# Both fields now hold "alt1": typed at the opening and after Tab, the new one replaces it.
settings_open
type_text "$SET" 'neu2'
keys "$SET" Tab
type_text "$SET" 'neu2'
keys "$SET" Return
wait_gone "$SET"
expect_field Administrator neu2 kennwort_passt 1
expect_field Administrator alt1 kennwort_passt 0

# The same after a click into each field, the second one first.
settings_open
click_at "$SET" 144 82
type_text "$SET" 'drei3'
click_at "$SET" 144 50
type_text "$SET" 'drei3'
keys "$SET" Return
wait_gone "$SET"
# Header and records changed together: the text reads with the new password at once.
expect_field Administrator drei3 kennwort_passt 1
expect_field Administrator drei3 text 'Geheimer Text'

keys "$NB" alt+a
answer_box '^Best..?tigen$'
wait_gone "$NB"
# The password before is wrong now; the right one typed at once goes into the emptied password
# field alone, and the name is the one typed before.
sign_in Administrator neu2
answer_box '^Information$'
type_text '^QNB - Anmeldung$' 'drei3'
keys '^QNB - Anmeldung$' Return
wait_window "$NB" >/dev/null
keys "$NB" alt+e
answer_box '^Best..?tigen$'
wait_exit
expect_field Administrator drei3 text 'Geheimer Text\r\n'
echo "password change: passed"
