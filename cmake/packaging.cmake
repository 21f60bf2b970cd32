# Install rules for the programs, their documentation and the example board, and the packages
# CPack makes of them: a .deb for Debian-like boards, a .zip for Windows boards.
include(GNUInstallDirs)

# Only the programs: the test executables stay in the build tree.
install(TARGETS plovchk vornaq RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(PLOVEN_SYSOP_TOOL)
  install(TARGETS ploven RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Debian wants manual pages compressed with gzip (lintian flags plain ones), and the DEB
# generator does not compress them, so the build does: -n keeps name and time out of the .gz,
# so that the same page always gives the same bytes. A Windows board gets the plain pages.
set(ploven_man_pages docs/plovchk.1 docs/vornaq.1)
if(PLOVEN_SYSOP_TOOL)
  list(APPEND ploven_man_pages docs/ploven.1)
endif()
find_program(PLOVEN_GZIP gzip)
if(NOT WIN32 AND PLOVEN_GZIP)
  set(ploven_man_gz)
  foreach(page IN LISTS ploven_man_pages)
    get_filename_component(page_name ${page} NAME)
    set(page_gz ${CMAKE_CURRENT_BINARY_DIR}/man/${page_name}.gz)
    add_custom_command(
      OUTPUT ${page_gz}
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/${page} man/${page_name}
      COMMAND ${PLOVEN_GZIP} -9nf man/${page_name}
      DEPENDS ${page}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      COMMENT "Compressing the manual page ${page_name}"
      VERBATIM)
    list(APPEND ploven_man_gz ${page_gz})
  endforeach()
  add_custom_target(ploven_man_pages ALL DEPENDS ${ploven_man_gz})
  install(FILES ${ploven_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${ploven_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES docs/manual.md README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The licence: in the Debian copyright format where Debian looks for it, as LICENSE elsewhere.
if(WIN32)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
# The example board is copied byte for byte (install never converts line ends).
install(DIRECTORY examples/bbs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/bbs)
# The board wrappers keep their modes: the scripts stay executable.
install(DIRECTORY examples/boards/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/boards
  USE_SOURCE_PERMISSIONS)

set(CPACK_PACKAGE_NAME ploven)
set(CPACK_PACKAGE_VENDOR "ploven")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "caller-ID verification door for multi-node bulletin boards")
# One paragraph; each line becomes a line of the .deb's extended description.
set(CPACK_PACKAGE_DESCRIPTION "plovchk is a door that compares the number a caller-ID front end saw
with the data phone number the caller gave in the drop file DOOR.SYS,
registers and logs a new match, and raises the caller's security level and
time. vornaq rebuilds the register from the call log. Both keep the board's
DOS file formats byte for byte.")
# A package built elsewhere names its own packager: -DPLOVEN_MAINTAINER="Name <address>".
set(PLOVEN_MAINTAINER "The ploven developers <developers@ploven.org>"
  CACHE STRING "The Maintainer field of the .deb: name <address>")
set(CPACK_PACKAGE_CONTACT "${PLOVEN_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()

# The .deb: ploven_<version>_<dpkg architecture>.deb. With no architecture set, CPack asks
# dpkg --print-architecture.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PLOVEN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# A cross-build names its architecture (its toolchain file sets PLOVEN_DEB_ARCHITECTURE).
if(PLOVEN_DEB_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${PLOVEN_DEB_ARCHITECTURE})
endif()
find_program(PLOVEN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PLOVEN_FULLY_STATIC)
  # Programs with the C library linked in depend on no package.
elseif(PLOVEN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # With the C++ runtime linked in (PLOVEN_STATIC_RUNTIME) only the C library is left.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  if(NOT PLOVEN_STATIC_RUNTIME)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libstdc++6, libgcc-s1")
  endif()
endif()

# The .zip (cpack -G ZIP, the default for a Windows build) holds the same tree under one top
# folder, ploven-<version>-<system>.
include(CPack)
