#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs a build into a scratch prefix that already holds what a real one may (an empty folder the
# install uses too, another program's desktop entry, another package's MIME types and their
# databases, a folder of its own), in parts and then again whole, and checks that the uninstall
# target brings the prefix back to what it was, file for file and mode for mode, while a file that
# someone else put into a folder the install made stays with its folders. Then the same into a
# prefix that did not exist: it is gone again afterwards.
#   check-uninstall.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work"

failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# Every path with its type and mode, and every file's contents.
snapshot() {
  (cd "$1" && find . -printf '%y %m %p\n' | sort && find . -type f -exec sha256sum {} + | sort -k2)
}

install() { # PREFIX [COMPONENT]
  cmake --install "$build" --prefix "$1" ${2:+--component "$2"} >"$work/install.log" 2>&1 || {
    cat "$work/install.log" >&2
    exit 1
  }
}

# Only the installs into the prefix being tested, not others made from this build tree.
uninstall() { # PREFIX
  FALBRIN_UNINSTALL_PREFIX=$1 cmake --build "$build" --target uninstall >"$work/uninstall.log" 2>&1 || {
    cat "$work/uninstall.log" >&2
    exit 1
  }
}

prefix=$work/prefix
mkdir -p "$prefix/bin" "$prefix/lib/other" "$prefix/share/applications" "$prefix/share/mime/packages"
cat >"$prefix/share/applications/other.desktop" <<'EOF'
[Desktop Entry]
Type=Application
Name=Other
Exec=other %F
MimeType=audio/x-wav;
EOF
cat >"$prefix/share/mime/packages/other.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="text/x-other-notes">
    <comment>Other notes</comment>
    <glob pattern="*.othernotes"/>
  </mime-type>
</mime-info>
EOF
if command -v update-desktop-database >/dev/null; then
  update-desktop-database "$prefix/share/applications"
fi
if command -v update-mime-database >/dev/null; then
  update-mime-database "$prefix/share/mime" 2>/dev/null
fi
snapshot "$prefix" >"$work/before"

install "$prefix" cli
install "$prefix" app
install "$prefix"
[ -x "$prefix/bin/falbrin-cli" ] && [ -x "$prefix/bin/falbrin" ] || fail "the install put no programs into $prefix/bin"
if command -v update-mime-database >/dev/null; then
  grep -q 'audio/x-rf64' "$prefix/share/mime/globs2" || fail "the install did not refresh the MIME database"
fi
mkdir -p "$prefix/share/man/man7"
echo other >"$prefix/share/man/man7/other.7"

uninstall "$prefix"
[ -f "$prefix/share/man/man7/other.7" ] || fail "the uninstall removed a file it did not install"
[ ! -e "$prefix/bin/falbrin" ] || fail "the uninstall left bin/falbrin"
rm -r "$prefix/share/man"
snapshot "$prefix" >"$work/after"
diff -u "$work/before" "$work/after" >&2 || fail "the prefix is not as it was before the install (- before, + after)"
if command -v update-mime-database >/dev/null && grep -q 'x-rf64' "$prefix/share/mime/globs2"; then
  fail "the MIME database still knows the types the uninstall removed"
fi

fresh=$work/fresh/prefix
install "$fresh"
uninstall "$fresh"
[ ! -e "$work/fresh" ] || {
  fail "the uninstall left what the install made in a prefix that was not there:"
  find "$work/fresh" >&2
}

# Nothing is left to take back, and the target says so.
if FALBRIN_UNINSTALL_PREFIX=$prefix cmake --build "$build" --target uninstall >"$work/again.log" 2>&1; then
  fail "a second uninstall found something to remove"
fi
grep -q 'Nothing to uninstall' "$work/again.log" || {
  fail "a second uninstall did not say that nothing is installed"
  cat "$work/again.log" >&2
}

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "the uninstall takes back what the install put into a prefix, and nothing else"
