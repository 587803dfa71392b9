#!/usr/bin/env bash
# A password change in the settings dialog, then a new sign-in with the new password, typed
# again after a wrong one, and the text intact.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
NB='^QNB - Administrator$'

e2e_first_sign_in
type_text "$NB" 'Geheimer Text'
keys "$NB" Return
expect_field Administrator "" text 'Geheimer Text'

# "Einstellungen" has no access key: a click on the button.
click_at "$NB" 285 364
wait_window '^Einstellungen$' >/dev/null
keys '^Einstellungen$' ctrl+a BackSpace
type_text '^Einstellungen$' 'neu'
keys '^Einstellungen$' Tab ctrl+a BackSpace
type_text '^Einstellungen$' 'neu'
keys '^Einstellungen$' Return
wait_gone '^Einstellungen$'
# Header and records changed together: the text reads with the new password at once.
expect_field Administrator neu kennwort_passt 1
expect_field Administrator neu text 'Geheimer Text'

keys "$NB" alt+a
answer_box '^Best..?tigen$'
wait_gone "$NB"
# A wrong password, then the right one typed at once: it goes into the emptied password field
# alone, and the name is the one typed before.
sign_in Administrator falsch
answer_box '^Information$'
type_text '^QNB - Anmeldung$' 'neu'
keys '^QNB - Anmeldung$' Return
wait_window "$NB" >/dev/null
keys "$NB" alt+e
answer_box '^Best..?tigen$'
wait_exit
expect_field Administrator neu text 'Geheimer Text\r\n'
echo "password change: passed"
