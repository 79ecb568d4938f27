# SPDX-License-Identifier: MIT
# Run by CPack on the staged files of every package before it builds them, for what Debian asks of
# a binary package beyond an install from source: man pages and the Debian changelog compressed
# (gzip -9n, without a time stamp, so rebuilds are identical), the compiler's .comment and .note
# sections stripped from the programs as dh_strip does, and the package's lintian overrides.
find_program(gzip gzip REQUIRED)
find_program(objcopy objcopy REQUIRED)

function(falbrin_gzip file)
  execute_process(COMMAND "${gzip}" -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# What this script adds gets Debian's modes itself: copies would keep those of the checkout and new
# folders would follow the umask, and either would change the packages' bytes.
set(data_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(folder_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")

set(pages "${staged}")
list(FILTER pages INCLUDE REGEX "/share/man/.*[^z]$")
foreach(page IN LISTS pages)
  falbrin_gzip("${page}")
endforeach()

set(programs "${staged}")
list(FILTER programs INCLUDE REGEX "/bin/[^/]+$")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${objcopy}" --remove-section=.comment --remove-section=.note "${program}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(copyrights "${staged}")
list(FILTER copyrights INCLUDE REGEX "/share/doc/[^/]+/copyright$")
if(NOT copyrights)
  message(FATAL_ERROR "no staged package under ${CPACK_TEMPORARY_DIRECTORY} has a copyright file")
endif()
foreach(copyright IN LISTS copyrights)
  get_filename_component(doc "${copyright}" DIRECTORY)
  get_filename_component(package "${doc}" NAME)
  get_filename_component(share "${doc}/../.." ABSOLUTE)
  file(COPY_FILE "${CPACK_FALBRIN_DEBIAN_CHANGELOG}" "${doc}/changelog.Debian")
  file(CHMOD "${doc}/changelog.Debian" PERMISSIONS ${data_mode})
  falbrin_gzip("${doc}/changelog.Debian")
  file(MAKE_DIRECTORY "${share}/lintian" "${share}/lintian/overrides")
  file(CHMOD "${share}/lintian" "${share}/lintian/overrides" PERMISSIONS ${folder_mode})
  file(COPY_FILE "${CPACK_FALBRIN_LINTIAN_OVERRIDES}" "${share}/lintian/overrides/${package}")
  file(CHMOD "${share}/lintian/overrides/${package}" PERMISSIONS ${data_mode})
endforeach()
