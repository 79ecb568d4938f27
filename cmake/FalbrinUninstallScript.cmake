# SPDX-License-Identifier: MIT
# The uninstall target: takes back every install from this build tree that
# cmake/FalbrinInstallRecord.cmake recorded. It removes the files installed, refreshes the desktop's
# caches that the install refreshed, removes the cache files and folders that the install made once
# nothing else is left in them, and keeps every folder that existed before the install or holds
# other files.
#   cmake -DFALBRIN_INSTALL_RECORDS=DIR -P FalbrinUninstallScript.cmake
# FALBRIN_UNINSTALL_PREFIX in the environment limits it to the install into that prefix.
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/FalbrinDesktopCaches.cmake")

file(GLOB records "${FALBRIN_INSTALL_RECORDS}/*.cmake")
if(NOT records)
  message(FATAL_ERROR "Nothing to uninstall: no install from this build tree is recorded in "
    "${FALBRIN_INSTALL_RECORDS} (installs into a DESTDIR are not recorded; remove the staging folder).")
endif()

set(uninstalled FALSE)
foreach(record IN LISTS records)
  set(falbrin_record_prefix)
  set(falbrin_record_share)
  set(falbrin_record_files)
  set(falbrin_record_made)
  include("${record}")
  if(DEFINED ENV{FALBRIN_UNINSTALL_PREFIX} AND NOT falbrin_record_prefix STREQUAL "$ENV{FALBRIN_UNINSTALL_PREFIX}")
    continue()
  endif()
  set(uninstalled TRUE)
  message(STATUS "Uninstalling from ${falbrin_record_prefix}")

  foreach(file IN LISTS falbrin_record_files)
    if(IS_SYMLINK "${file}" OR (EXISTS "${file}" AND NOT IS_DIRECTORY "${file}"))
      message(STATUS "Removing: ${file}")
      file(REMOVE "${file}")
    endif()
  endforeach()

  # A cache among whose inputs the install put a file is refreshed, as the install refreshed it (also
  # when the file was removed by hand before); one that the install made goes once nothing else is
  # left for it to list.
  foreach(cache IN LISTS FALBRIN_DESKTOP_CACHES)
    falbrin_desktop_cache_folder("${falbrin_record_share}" ${cache} folder)
    set(touched FALSE)
    foreach(file IN LISTS falbrin_record_files)
      string(FIND "${file}" "${folder}/" at)
      if(at EQUAL 0)
        set(touched TRUE)
        break()
      endif()
    endforeach()
    if(NOT touched OR NOT IS_DIRECTORY "${folder}")
      continue()
    endif()
    falbrin_refresh_desktop_caches("${falbrin_record_share}" ${cache})
    falbrin_desktop_cache_has_inputs("${falbrin_record_share}" ${cache} others)
    if(NOT others)
      falbrin_desktop_cache_outputs("${falbrin_record_share}" ${cache} outputs)
      foreach(output IN LISTS outputs)
        if(output IN_LIST falbrin_record_made AND EXISTS "${output}" AND NOT IS_DIRECTORY "${output}")
          message(STATUS "Removing: ${output}")
          file(REMOVE "${output}")
        endif()
      endforeach()
    endif()
  endforeach()

  # Deepest first: a folder sorts before everything inside it. rmdir removes a folder only when it
  # is empty, so one that holds other files stays.
  set(made "${falbrin_record_made}")
  list(SORT made)
  list(REVERSE made)
  foreach(path IN LISTS made)
    if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
      execute_process(COMMAND rmdir "${path}" RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
      if(failed)
        message(STATUS "Keeping: ${path} (it holds other files)")
      else()
        message(STATUS "Removing folder: ${path}")
      endif()
    endif()
  endforeach()
  file(REMOVE "${record}")
endforeach()

if(NOT uninstalled)
  message(FATAL_ERROR "Nothing to uninstall: no install into $ENV{FALBRIN_UNINSTALL_PREFIX} is recorded in "
    "${FALBRIN_INSTALL_RECORDS}.")
endif()
