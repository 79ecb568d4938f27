# SPDX-License-Identifier: MIT
# Debian packages cut from one build by `cpack -G DEB`: falbrin-cli from the install component cli,
# falbrin from the component app. scripts/package.sh drives it in a plain Release build.
include(GNUInstallDirs)

set(FALBRIN_MAINTAINER "The Falbrin developers <developers@falbrin.org>")
set(FALBRIN_HOMEPAGE "https://falbrin.org/")

set(FALBRIN_PACKAGED_COMPONENTS cli)
if(FALBRIN_BUILD_APP)
  list(APPEND FALBRIN_PACKAGED_COMPONENTS app)
endif()

# Every package carries its copyright file and the release notes, also in an install from source.
foreach(package IN LISTS FALBRIN_PACKAGED_COMPONENTS)
  if(package STREQUAL "cli")
    set(doc_name falbrin-cli)
  else()
    set(doc_name falbrin)
  endif()
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" "${PROJECT_SOURCE_DIR}/NEWS"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${doc_name}" COMPONENT ${package})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME falbrin)
set(CPACK_PACKAGE_VENDOR "The Falbrin developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${FALBRIN_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${FALBRIN_HOMEPAGE}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "/usr")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${FALBRIN_PACKAGED_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
# What dpkg sees: CPack appends the package release to the version.
set(FALBRIN_DEBIAN_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FALBRIN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE falbrin)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME falbrin-cli)
# The descriptions name what people search for (apt-cache search r128, "true peak", 7.1, ...) and
# the layouts that are handled, so that a search for one learns it at once.
set(CPACK_DEBIAN_CLI_DESCRIPTION "stereo, 5.1 and 7.1 stem splitter and EBU R128 / ATSC A/85 loudness meter
falbrin-cli inspects mono, stereo, 5.1 and 7.1 masters (WAVE, Broadcast WAVE,
RF64/BW64 or RIFX, 16/24/32-bit PCM or 32/64-bit float), detects the order of
their channels and splits each into mono WAVE stems (L R C LFE LS RS for 5.1,
L R C LFE LSS RSS LRS RRS for 7.1) that keep the Broadcast WAVE chunk byte for
byte.
.
It measures loudness as EBU R128 and ATSC A/85 ask for it: integrated
loudness after ITU-R BS.1770-4, loudness range (LRA, EBU Tech 3342), the
largest momentary and short-term loudness, and the true peak (dBTP) and
sample peak of every channel, and checks each file against either delivery
standard. It also draws the loudness radar as SVG.
.
It reports in readable text or JSON, works on many files in parallel and
never replaces existing files. This package has no graphical dependencies;
the window is in the package falbrin.")

set(CPACK_DEBIAN_APP_PACKAGE_NAME falbrin)
# The window's texts are Chinese: any of Debian's fonts with Simplified Chinese glyphs will do, the
# one installed most often first. Qt's own dialogs are translated from Qt's catalogue, and stay
# English without it. The metainfo promises falbrin-cli with the window.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS
  "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei, falbrin-cli (= ${FALBRIN_DEBIAN_VERSION})")
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_APP_DESCRIPTION "stereo, 5.1 and 7.1 stem splitter and EBU R128 loudness radar
Falbrin opens a mono, stereo, 5.1 or 7.1 master (WAVE, Broadcast WAVE,
RF64/BW64 or RIFX), detects the order of its channels from the channel mask,
iXML track names and channel layout, and splits it into mono WAVE stems that
keep the Broadcast WAVE chunk byte for byte.
.
It measures the loudness of the whole file and draws it as a loudness radar
against a chosen target, beside the figures an EBU R128 or ATSC A/85 meter
reads: integrated loudness after ITU-R BS.1770-4, loudness range, the largest
momentary and short-term loudness, and the true peak and sample peak of each
channel, which it copies as a plain-text loudness report.
.
The window is styled as a studio device's front panel and its texts are in
Simplified Chinese.")

# The Debian changelog, dated as the release in NEWS, and compressed man pages exist in the
# packages only; an install from source keeps its man pages plain.
execute_process(COMMAND date -u -R -d "${FALBRIN_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE FALBRIN_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file("${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in"
  "${PROJECT_BINARY_DIR}/packaging/changelog.Debian" @ONLY)
set(CPACK_FALBRIN_DEBIAN_CHANGELOG "${PROJECT_BINARY_DIR}/packaging/changelog.Debian")
set(CPACK_FALBRIN_LINTIAN_OVERRIDES "${PROJECT_SOURCE_DIR}/packaging/lintian-overrides")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/DebianStaging.cmake")

# Reproducible packages: every time in them is the changelog's (packaging/CPackProject.cmake hands it
# to CPack as SOURCE_DATE_EPOCH unless the caller set one), and folders made while staging are 0755
# whatever the umask.
execute_process(COMMAND date -u +%s -d "${FALBRIN_RELEASE_DATE_RFC2822}"
  OUTPUT_VARIABLE CPACK_FALBRIN_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/packaging/CPackProject.cmake")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
