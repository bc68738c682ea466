# SPDX-License-Identifier: MIT
# Install rules and the Debian package.
#
# `cmake --install build --prefix P` installs P/bin/pagewatch and the plain
# man page P/share/man/man1/pagewatch.1. `cpack -G DEB` in the build directory
# packages the same binary with the man page gzipped, as Debian expects.
include(GNUInstallDirs)

set(pagewatch_man_page ${PROJECT_SOURCE_DIR}/src/pagewatch.1)
set(pagewatch_man_dir ${CMAKE_INSTALL_MANDIR}/man1)

install(TARGETS pagewatch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT pagewatch)
install(FILES ${pagewatch_man_page} DESTINATION ${pagewatch_man_dir} COMPONENT man)

# -n keeps name and time stamp out of the archive, so the package is the
# same from one build to the next.
find_program(PAGEWATCH_GZIP gzip)
if(PAGEWATCH_GZIP)
  set(pagewatch_man_gz ${PROJECT_BINARY_DIR}/pagewatch.1.gz)
  add_custom_command(OUTPUT ${pagewatch_man_gz}
    COMMAND sh -c "\"$0\" -n -9 -c \"$1\" > \"$2\"" ${PAGEWATCH_GZIP} ${pagewatch_man_page} ${pagewatch_man_gz}
    DEPENDS ${pagewatch_man_page}
    COMMENT "Compressing the man page"
    VERBATIM)
  add_custom_target(pagewatch_man_gz ALL DEPENDS ${pagewatch_man_gz})
  # Left out of a plain install; only the package asks for it.
  install(FILES ${pagewatch_man_gz} DESTINATION ${pagewatch_man_dir}
    COMPONENT man_gz EXCLUDE_FROM_ALL)
  set(pagewatch_package_man man_gz)
else()
  set(pagewatch_package_man man)
endif()

set(CPACK_PACKAGE_NAME pagewatch)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "watch web pages for changes and log what changed")
set(CPACK_PACKAGE_DESCRIPTION
  "pagewatch works through a list of pages, each fetched by a shell command\n\
(as a rule a curl call). It stores every page in a normalised line layout,\n\
scores it against the snapshot of the previous run by fuzzy signatures,\n\
appends a dated record with the diff of the two snapshots to the page's\n\
change log when the score is below 90, and prints one score per page.\n\
It is meant to be run from cron or a systemd timer.")
set(PAGEWATCH_MAINTAINER "pagewatch maintainers <pagewatch@example.org>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${PAGEWATCH_MAINTAINER})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${PROJECT_BINARY_DIR};pagewatch;pagewatch;/"
  "${PROJECT_BINARY_DIR};pagewatch;${pagewatch_package_man};/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS curl)
# bash runs every watch-list command, diff writes the change logs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bash, diffutils")
find_program(PAGEWATCH_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PAGEWATCH_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libc6, libstdc++6")
endif()

include(CPack)

if(PAGEWATCH_TESTS)
  include(${PROJECT_SOURCE_DIR}/tests/packaging.cmake)
endif()
