# SPDX-License-Identifier: MIT
# `cmake --build BUILD --target uninstall` takes back what `cmake --install BUILD` put outside a
# DESTDIR. Include this module before the first install() rule; falbrin_add_uninstall() after the
# last. Every install then begins and ends with cmake/FalbrinInstallRecord.cmake, which writes down
# the files installed and the folders made, and the target runs cmake/FalbrinUninstallScript.cmake.
include(GNUInstallDirs)

set(FALBRIN_INSTALL_RECORDS "${PROJECT_BINARY_DIR}/install_records")

function(_falbrin_install_record_step step)
  install(CODE "set(FALBRIN_INSTALL_STEP ${step})
set(FALBRIN_INSTALL_RECORDS [==[${FALBRIN_INSTALL_RECORDS}]==])
set(FALBRIN_INSTALL_TOP_SCRIPT [==[${PROJECT_BINARY_DIR}/cmake_install.cmake]==])
set(FALBRIN_INSTALL_DATADIR [==[${CMAKE_INSTALL_DATADIR}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/FalbrinInstallRecord.cmake]==])" ALL_COMPONENTS)
endfunction()

# Install rules run in the order they are declared (policy CMP0082), so this one comes first.
_falbrin_install_record_step(begin)

function(falbrin_add_uninstall)
  _falbrin_install_record_step(end)
  add_custom_target(uninstall
    COMMAND "${CMAKE_COMMAND}" "-DFALBRIN_INSTALL_RECORDS=${FALBRIN_INSTALL_RECORDS}"
      -P "${PROJECT_SOURCE_DIR}/cmake/FalbrinUninstallScript.cmake"
    COMMENT "Uninstalling what cmake --install put outside a DESTDIR"
    USES_TERMINAL VERBATIM)
endfunction()
