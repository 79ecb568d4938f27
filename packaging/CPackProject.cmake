# SPDX-License-Identifier: MIT
# Read by cpack before it builds the packages. The DEB generator dates every file and archive header
# by SOURCE_DATE_EPOCH and leaves the gzip time stamp out when it is set; without it they would carry
# the time of packaging, and two runs over one build would differ. scripts/package.sh exports the
# same date for the build.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_FALBRIN_SOURCE_DATE_EPOCH}")
endif()
