#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Loads the bash completion of falbrin-cli into a plain bash and asks it what it offers after a few
# command lines, as bash would with the cursor at their end.
#   check-completion.sh COMPLETION_FILE WORK_DIR
set -euo pipefail
completion=$1
work=$2
rm -rf "$work"
mkdir -p "$work/masters/deep"
touch "$work/masters/a.wav" "$work/masters/B.BWF" "$work/masters/c.Rf64" "$work/masters/notes.txt"
cd "$work"

# shellcheck source=/dev/null
source "$completion"
[ "$(complete -p falbrin-cli)" = "complete -F _falbrin_cli falbrin-cli" ]

failed=0
offers() {
  local expected=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _falbrin_cli || true  # compopt refuses outside a real completion
  local got=''
  if [ ${#COMPREPLY[@]} -gt 0 ]; then
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
  fi
  if [ "$got" != "$expected" ]; then
    echo "FAIL: after '${COMP_WORDS[*]}' expected [$expected], got [$got]" >&2
    failed=1
  fi
}

offers "--help --version help inspect profiles radar report split " falbrin-cli ""
offers "--fallback-order " falbrin-cli split --fa
offers "automatic film smpte " falbrin-cli radar --order ""
offers "film smpte " falbrin-cli split --fallback-order ""
offers "film " falbrin-cli split --fallback-order = f
offers "a85 apple-podcasts r128 r128-s1 " falbrin-cli radar --check ""
offers "--log " falbrin-cli radar --lo
offers "masters/notes.txt " falbrin-cli radar --log masters/n
offers "--help --json " falbrin-cli profiles --
offers "-- --check --fallback-order --help --jobs --order --quiet --recursive --to " falbrin-cli report --
offers "r128 r128-s1 " falbrin-cli report --check r
offers "" falbrin-cli profiles masters/
offers "--recursive " falbrin-cli inspect --rec
offers "masters/deep " falbrin-cli split -o masters/
offers "masters/B.BWF masters/a.wav masters/c.Rf64 masters/deep " falbrin-cli inspect -r masters/
offers "" falbrin-cli inspect -- --j
offers "-- --help --jobs --json --recursive " falbrin-cli inspect --
exit "$failed"
