#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages falbrin-cli and falbrin as a packager would: a plain Release build with
# the distribution's compiler flags (dpkg-buildflags) and without warnings as errors, then CPack and
# lintian. The .deb files land in OUTPUT_FOLDER (default: build/packages). Two runs on one tree, each
# from a fresh build/package, give the same .deb files byte for byte (scripts/check-reproducible.sh
# checks the packaging half of that).
#   scripts/package.sh [OUTPUT_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
# As dpkg-buildpackage does: cpack gives the members of a .deb the modes of its temporary files.
umask 022
scripts/install-deps.sh package
out="$(mkdir -p "${1:-build/packages}" && cd "${1:-build/packages}" && pwd)"
build=build/package

# hardening=+all adds immediate binding (-z now) to the defaults. CMake reads no CPPFLAGS, so the
# preprocessor's share (_FORTIFY_SOURCE) goes with the compiler's; the flags are passed explicitly
# because CMake takes them from the environment only when it first configures a tree.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$CFLAGS $CPPFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS $CPPFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" \
  -DFALBRIN_WARNINGS_AS_ERRORS=OFF -DFALBRIN_BUILD_TESTS=OFF -DFALBRIN_BUILD_BENCH=OFF >/dev/null

# Every time stamp that would otherwise be the build's — the files and headers in the .deb archives
# (CPack) and the icons embedded in the window (Qt's rcc) — is the date of the packages' changelog,
# as dpkg-buildpackage sets it. The compiler's paths are already relative: dpkg-buildflags maps this
# folder to "." with -ffile-prefix-map.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$build/packaging/changelog.Debian" -S Timestamp)}
export SOURCE_DATE_EPOCH
# A packager's build is warning-free too: its warnings are listed, and with FALBRIN_PACKAGE_WARNINGS=fail
# (CI) they fail the script, so a warning only this compiler's flags bring up cannot slip in.
cmake --build "$build" 2>&1 | tee "$build/compile.log"
if grep -q 'warning:' "$build/compile.log"; then
  echo "$0: the packaging build gave compiler warnings:" >&2
  grep 'warning:' "$build/compile.log" >&2
  if [ "${FALBRIN_PACKAGE_WARNINGS:-}" = fail ]; then
    exit 1
  fi
fi
rm -f "$build"/falbrin*.deb
(cd "$build" && cpack -G DEB >/dev/null)
rm -f "$out"/falbrin*.deb
mv "$build"/falbrin*.deb "$out"/
ls -1 "$out"/falbrin*.deb

# Errors fail the build; the warnings lintian still gives are listed for the reader.
lintian --fail-on error --display-info "$out"/falbrin*.deb
