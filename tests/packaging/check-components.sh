#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs each install component of a build on its own and checks that the packages cut from them
# are whole: nothing falls outside the two components, each holds its program and its own files, and
# the command line's program does not load Qt. With LOCPATH_DIR holding a made zh_CN.UTF-8, also
# that the installed command line finds its installed catalogue.
#   check-components.sh BUILD_DIR WORK_DIR [LOCPATH_DIR]
set -euo pipefail
build=$1
work=$2
locales=${3:-}
rm -rf "$work"
for component in cli app Unspecified; do
  cmake --install "$build" --component "$component" --prefix "$work/$component" >/dev/null
done

failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

if [ -d "$work/Unspecified" ] && [ -n "$(find "$work/Unspecified" -type f -print -quit)" ]; then
  fail "installed outside the cli and app components, so in neither package:"
  find "$work/Unspecified" -type f | sed "s|^$work/Unspecified/|  |" >&2
fi

expect() {
  local component=$1 path=$2
  [ -e "$work/$component/$path" ] || fail "$path is not in the $component component"
}
expect cli bin/falbrin-cli
expect cli share/man/man1/falbrin-cli.1
expect cli share/bash-completion/completions/falbrin-cli
expect cli share/man/zh_CN/man1/falbrin-cli.1
expect cli share/locale/zh_CN/LC_MESSAGES/falbrin-cli.mo
expect cli share/locale/zh/LC_MESSAGES/falbrin-cli.mo
expect app bin/falbrin
expect app share/man/man1/falbrin.1
expect app share/applications/org.falbrin.Falbrin.desktop
expect app share/metainfo/org.falbrin.Falbrin.metainfo.xml
expect app share/icons/hicolor/scalable/apps/org.falbrin.Falbrin.svg
for size in 16 22 24 32 48 64 128 256 512; do
  expect app "share/icons/hicolor/${size}x${size}/apps/org.falbrin.Falbrin.png"
done

# Files named after one program belong to that program's package.
while IFS= read -r file; do
  fail "${file#"$work/"} belongs to falbrin-cli but is in the app component"
done < <(find "$work/app" -path '*/man/*' -name 'falbrin-cli.*' -o -path '*completion*' -name 'falbrin-cli*' \
  -o -path '*/locale/*' -name 'falbrin-cli.mo')
while IFS= read -r file; do
  fail "${file#"$work/"} belongs to falbrin but is in the cli component"
done < <(find "$work/cli" -path '*/man/*' -name 'falbrin.[0-9]*')

# The same path in both packages would make them conflict on installation.
while IFS= read -r file; do
  fail "${file#./} is in both components"
done < <(comm -12 <(cd "$work/cli" && find . -type f | sort) <(cd "$work/app" && find . -type f | sort))

if [ -e "$work/cli/bin/falbrin-cli" ] && readelf -d "$work/cli/bin/falbrin-cli" | grep -i 'NEEDED.*libQt'; then
  fail "falbrin-cli links Qt"
fi

# The program finds its catalogue from where it is installed, not from the build tree.
if [ -n "$locales" ] && [ -e "$locales/zh_CN.UTF-8/LC_MESSAGES" ]; then
  usage=$(env -u LANGUAGE LOCPATH="$locales" LC_ALL=zh_CN.UTF-8 "$work/cli/bin/falbrin-cli" --help | sed -n 2p)
  case "$usage" in
    "用法：falbrin-cli "*) ;;
    *) fail "the installed falbrin-cli speaks no Chinese under zh_CN.UTF-8: \"$usage\"" ;;
  esac
else
  echo "no zh_CN.UTF-8 in \"$locales\": the installed catalogue is not tried"
fi

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "cli and app components hold every installed file"
