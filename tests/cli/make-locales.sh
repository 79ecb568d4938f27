#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Compiles the locales the language tests run falbrin-cli under into DIR, for LOCPATH=DIR: no root
# is needed, only localedef and the sources of Debian's locales package. A locale that cannot be
# made is left out, and the tests that need it skip, saying why.
#   make-locales.sh DIR
set -uo pipefail
dir=$1
mkdir -p "$dir"
if ! command -v localedef >/dev/null; then
  echo "localedef not found: the language tests will skip" >&2
  exit 0
fi
for locale in zh_CN.UTF-8 zh_TW.UTF-8 de_DE.UTF-8; do
  [ -e "$dir/$locale/LC_MESSAGES" ] && continue
  # localedef exits 1 for warnings on a locale it still wrote; what counts is the result.
  localedef -i "${locale%.*}" -f UTF-8 "$dir/$locale.partial" >/dev/null 2>&1
  if [ -e "$dir/$locale.partial/LC_MESSAGES" ]; then
    rm -rf "$dir/$locale"
    mv "$dir/$locale.partial" "$dir/$locale"
  else
    rm -rf "$dir/$locale.partial"
    echo "localedef could not make $locale (is Debian's locales package installed?)" >&2
  fi
done
exit 0
