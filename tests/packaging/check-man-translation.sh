#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that a translated manual page keeps in step with the English one: its SYNOPSIS is the same
# word for word (the commands and their options), and it names the same long options and the same
# error codes (the bold words with a hyphen, such as no\-order) throughout.
#   check-man-translation.sh ENGLISH.1.in TRANSLATED.1.in
set -euo pipefail
english=$1
translated=$2
failed=0

# The lines between the synopsis heading and the next heading, whatever the heading's language.
between() { awk 'found && /^\.SH /{exit} found{print} /^\.SH /{if (++n == 2) found=1}' "$1"; }
if ! diff <(between "$english") <(between "$translated") >&2; then
  echo "FAIL: the SYNOPSIS of $translated differs from that of $english" >&2
  failed=1
fi

words() { grep -o '\\-\\-[a-z][a-z\\-]*\|^\.B[IR]* [a-z]*\\-[a-z\\-]*' "$1" | sed 's/^\.B[IR]* //' | sort -u; }
if ! diff <(words "$english") <(words "$translated") >&2; then
  echo "FAIL: $translated names other options or codes than $english (< only in English, > only translated)" >&2
  failed=1
fi
[ "$failed" -eq 0 ] && echo "$translated names the commands and options of $english"
exit "$failed"
