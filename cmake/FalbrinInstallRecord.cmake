# SPDX-License-Identifier: MIT
# Run by `cmake --install` (cmake/FalbrinUninstall.cmake installs it as the first and the last step
# of every install, whatever the component) to write down what the uninstall target may take back:
# the files installed, and the folders and cache files that the install made, which were not there
# before it. Folders that existed before are never listed, so the uninstall leaves them be.
#
# One record per prefix, in FALBRIN_INSTALL_RECORDS of the build tree; a second install into the
# same prefix adds to it, so that what the first one made is still known as made. An install into a
# DESTDIR (a packager's staging, CPack's too) is not the system's and is not recorded.
#
# Expects FALBRIN_INSTALL_STEP (begin or end), FALBRIN_INSTALL_RECORDS, FALBRIN_INSTALL_TOP_SCRIPT
# (the build tree's cmake_install.cmake) and FALBRIN_INSTALL_DATADIR, and the install script's own
# CMAKE_INSTALL_PREFIX and CMAKE_INSTALL_MANIFEST_FILES. Both steps run in the one scope of the
# install script, so what the first finds is the last one's to compare with.
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/FalbrinDesktopCaches.cmake")

if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()

set(_falbrin_share "${CMAKE_INSTALL_PREFIX}/${FALBRIN_INSTALL_DATADIR}")
string(MD5 _falbrin_key "${CMAKE_INSTALL_PREFIX}")
set(_falbrin_record "${FALBRIN_INSTALL_RECORDS}/${_falbrin_key}.cmake")

if(FALBRIN_INSTALL_STEP STREQUAL "begin")
  # Every folder a rule may install into, read from the install scripts themselves, so that a new
  # install() needs no entry here.
  set(_falbrin_destinations)
  set(_falbrin_scripts "${FALBRIN_INSTALL_TOP_SCRIPT}")
  while(_falbrin_scripts)
    list(POP_FRONT _falbrin_scripts _falbrin_script)
    file(READ "${_falbrin_script}" _falbrin_text)
    string(REGEX MATCHALL "file\\(INSTALL DESTINATION \"[^\"]*\"" _falbrin_found "${_falbrin_text}")
    foreach(_falbrin_rule IN LISTS _falbrin_found)
      string(REGEX REPLACE "^file\\(INSTALL DESTINATION \"(.*)\"$" "\\1" _falbrin_folder "${_falbrin_rule}")
      string(REPLACE "\${CMAKE_INSTALL_PREFIX}" "${CMAKE_INSTALL_PREFIX}" _falbrin_folder "${_falbrin_folder}")
      list(APPEND _falbrin_destinations "${_falbrin_folder}")
    endforeach()
    string(REGEX MATCHALL "include\\(\"[^\"]*/cmake_install\\.cmake\"\\)" _falbrin_found "${_falbrin_text}")
    foreach(_falbrin_include IN LISTS _falbrin_found)
      string(REGEX REPLACE "^include\\(\"(.*)\"\\)$" "\\1" _falbrin_include "${_falbrin_include}")
      list(APPEND _falbrin_scripts "${_falbrin_include}")
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES _falbrin_destinations)

  # What is not there yet: each destination and its parents up to the first that exists, and the
  # files the refresh of the desktop's caches would write.
  set(_falbrin_absent)
  foreach(_falbrin_folder IN LISTS _falbrin_destinations)
    while(NOT EXISTS "${_falbrin_folder}" AND NOT IS_SYMLINK "${_falbrin_folder}")
      list(APPEND _falbrin_absent "${_falbrin_folder}")
      get_filename_component(_falbrin_parent "${_falbrin_folder}" DIRECTORY)
      if(_falbrin_parent STREQUAL _falbrin_folder)
        break()
      endif()
      set(_falbrin_folder "${_falbrin_parent}")
    endwhile()
  endforeach()
  foreach(_falbrin_cache IN LISTS FALBRIN_DESKTOP_CACHES)
    falbrin_desktop_cache_outputs("${_falbrin_share}" ${_falbrin_cache} _falbrin_outputs)
    foreach(_falbrin_output IN LISTS _falbrin_outputs)
      if(NOT EXISTS "${_falbrin_output}")
        list(APPEND _falbrin_absent "${_falbrin_output}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES _falbrin_absent)
  # The MIME refresh also makes a folder per media type; which ones were there is compared at the end.
  file(GLOB _falbrin_mime_before LIST_DIRECTORIES true "${_falbrin_share}/mime/*")
  set(_falbrin_recording TRUE)
  return()
endif()

if(NOT FALBRIN_INSTALL_STEP STREQUAL "end")
  message(FATAL_ERROR "FALBRIN_INSTALL_STEP must be begin or end, not \"${FALBRIN_INSTALL_STEP}\"")
endif()
if(NOT _falbrin_recording)
  return()
endif()

set(_falbrin_made)
foreach(_falbrin_path IN LISTS _falbrin_absent)
  if(EXISTS "${_falbrin_path}" OR IS_SYMLINK "${_falbrin_path}")
    list(APPEND _falbrin_made "${_falbrin_path}")
  endif()
endforeach()
file(GLOB _falbrin_mime_after LIST_DIRECTORIES true "${_falbrin_share}/mime/*")
foreach(_falbrin_path IN LISTS _falbrin_mime_after)
  if(IS_DIRECTORY "${_falbrin_path}" AND NOT _falbrin_path IN_LIST _falbrin_mime_before)
    list(APPEND _falbrin_made "${_falbrin_path}")
  endif()
endforeach()

set(falbrin_record_files)
set(falbrin_record_made)
if(EXISTS "${_falbrin_record}")
  include("${_falbrin_record}")
elseif(NOT CMAKE_INSTALL_MANIFEST_FILES AND NOT _falbrin_made)
  # This install put nothing there (a component without files).
  return()
endif()
list(APPEND falbrin_record_files ${CMAKE_INSTALL_MANIFEST_FILES})
list(APPEND falbrin_record_made ${_falbrin_made})
list(REMOVE_DUPLICATES falbrin_record_files)
list(REMOVE_DUPLICATES falbrin_record_made)
file(WRITE "${_falbrin_record}.new"
  "# What `cmake --install` put into ${CMAKE_INSTALL_PREFIX}; read by the uninstall target.\n"
  "set(falbrin_record_prefix [==[${CMAKE_INSTALL_PREFIX}]==])\n"
  "set(falbrin_record_share [==[${_falbrin_share}]==])\n"
  "set(falbrin_record_files [==[${falbrin_record_files}]==])\n"
  "set(falbrin_record_made [==[${falbrin_record_made}]==])\n")
file(RENAME "${_falbrin_record}.new" "${_falbrin_record}")
