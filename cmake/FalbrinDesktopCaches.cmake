# SPDX-License-Identifier: MIT
# The desktop's caches that an install outside a DESTDIR refreshes in its prefix, so that the new MIME
# types, desktop entry and icons are seen at once, and what each refresh writes. Used by the install
# step of the window and by the uninstall (cmake/FalbrinUninstallScript.cmake), which refreshes them
# again after removing the files and takes back what the install's refresh made. Packagers installing
# into a DESTDIR run these tools in their own install scripts instead.
cmake_policy(VERSION 3.25)

# The caches by name: mime (share/mime, from the packages in share/mime/packages), applications
# (share/applications/mimeinfo.cache, from the desktop entries) and icons (the hicolor theme's
# icon-theme.cache, refreshed only where the theme itself is installed).
set(FALBRIN_DESKTOP_CACHES mime applications icons)

# Where each cache's inputs live, below SHARE.
function(falbrin_desktop_cache_folder share cache out)
  if(cache STREQUAL "mime")
    set(${out} "${share}/mime" PARENT_SCOPE)
  elseif(cache STREQUAL "applications")
    set(${out} "${share}/applications" PARENT_SCOPE)
  elseif(cache STREQUAL "icons")
    set(${out} "${share}/icons/hicolor" PARENT_SCOPE)
  else()
    message(FATAL_ERROR "no desktop cache ${cache}")
  endif()
endfunction()

# The files a refresh of CACHE writes, below SHARE. update-mime-database also writes a folder per
# media type (audio/, ...) with a file per type; it removes those files itself when the types go.
function(falbrin_desktop_cache_outputs share cache out)
  falbrin_desktop_cache_folder("${share}" ${cache} folder)
  set(outputs)
  if(cache STREQUAL "mime")
    foreach(name IN ITEMS XMLnamespaces aliases generic-icons globs globs2 icons magic mime.cache
        subclasses treemagic types version)
      list(APPEND outputs "${folder}/${name}")
    endforeach()
  elseif(cache STREQUAL "applications")
    list(APPEND outputs "${folder}/mimeinfo.cache")
  elseif(cache STREQUAL "icons")
    list(APPEND outputs "${folder}/icon-theme.cache")
  endif()
  set(${out} "${outputs}" PARENT_SCOPE)
endfunction()

# Whether anything is left in CACHE's folder that its refresh reads: another package's MIME types,
# another desktop entry, another icon of the theme.
function(falbrin_desktop_cache_has_inputs share cache out)
  falbrin_desktop_cache_folder("${share}" ${cache} folder)
  if(cache STREQUAL "mime")
    file(GLOB inputs "${folder}/packages/*.xml")
  elseif(cache STREQUAL "applications")
    file(GLOB_RECURSE inputs "${folder}/*.desktop")
  elseif(cache STREQUAL "icons")
    file(GLOB_RECURSE inputs "${folder}/*")
    list(REMOVE_ITEM inputs "${folder}/index.theme" "${folder}/icon-theme.cache")
  endif()
  if(inputs)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Refreshes the named caches below SHARE with the desktop's tools, where they are installed.
function(falbrin_refresh_desktop_caches share)
  foreach(cache IN LISTS ARGN)
    falbrin_desktop_cache_folder("${share}" ${cache} folder)
    if(cache STREQUAL "mime")
      find_program(falbrin_update_mime update-mime-database)
      set(command "${falbrin_update_mime}" "${folder}")
    elseif(cache STREQUAL "applications")
      find_program(falbrin_update_desktop update-desktop-database)
      set(command "${falbrin_update_desktop}" "${folder}")
    elseif(cache STREQUAL "icons")
      find_program(falbrin_update_icons gtk-update-icon-cache)
      set(command "${falbrin_update_icons}" --quiet "${folder}")
      if(NOT EXISTS "${folder}/index.theme")
        continue()
      endif()
    endif()
    list(GET command 0 tool)
    if(tool)
      message(STATUS "Refreshing: ${folder}")
      execute_process(COMMAND ${command})
    endif()
  endforeach()
endfunction()
