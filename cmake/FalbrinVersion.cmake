# SPDX-License-Identifier: MIT
# The one version of everything we ship, taken from project(): <falbrin/Version.hpp> through the
# falbrin_version target, and the packages and metainfo through PROJECT_VERSION.
set(_falbrin_version_dir "${PROJECT_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/Version.hpp.in" "${_falbrin_version_dir}/falbrin/Version.hpp" @ONLY)
add_library(falbrin_version INTERFACE)
add_library(Falbrin::Version ALIAS falbrin_version)
target_include_directories(falbrin_version INTERFACE "${_falbrin_version_dir}")

# NEWS opens with the release being built: "Falbrin X.Y.Z (YYYY-MM-DD)". Its date goes into the
# metainfo and the package changelog, so a version bump without a NEWS entry stops here.
file(STRINGS "${PROJECT_SOURCE_DIR}/NEWS" _falbrin_news_head LIMIT_COUNT 1)
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/NEWS")
if(NOT _falbrin_news_head MATCHES "^Falbrin ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
  message(FATAL_ERROR "NEWS must open with \"Falbrin ${PROJECT_VERSION} (YYYY-MM-DD)\", not \"${_falbrin_news_head}\"")
endif()
if(NOT CMAKE_MATCH_1 VERSION_EQUAL PROJECT_VERSION)
  message(FATAL_ERROR "NEWS opens with release ${CMAKE_MATCH_1}, but the project version is ${PROJECT_VERSION}")
endif()
set(FALBRIN_RELEASE_DATE "${CMAKE_MATCH_2}")
