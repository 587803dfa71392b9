#!/usr/bin/env bash
# A line longer than a line may be: the Enter's save is refused with the box, nothing is
# written, and after the box the line is selected where the user sees it, so that the next key
# typed takes its place.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
NB='^QNB - Administrator$'

e2e_first_sign_in
type_text "$NB" 'eins'
keys "$NB" Return
expect_field Administrator "" text 'eins'

# An x, 300 spaces and a y: spaces never wrap, so the x and its spaces are one displayed line
# of 301 characters, and the y goes to the next.
type_text "$NB" "x$(printf '%300s' '')y"
keys "$NB" Return
answer_box '^Information$'
expect_field Administrator "" text 'eins'
# What is typed now replaces the selected line, and Ctrl+S saves what is left.
type_text "$NB" 'Z'
keys "$NB" ctrl+s
expect_field Administrator "" text 'eins\r\nZy\r\n'

keys "$NB" alt+e
answer_box '^Best..?tigen$'
wait_exit
echo "long line: passed"
