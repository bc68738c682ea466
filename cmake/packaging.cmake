# SPDX-License-Identifier: MIT
# Install rules and the Debian package.
#
# `cmake --install build --prefix P` installs P/bin/pagewatch,
# P/bin/pagewatch-changes, P/bin/pagewatch-check, P/bin/pagewatch-history,
# the scripts P/bin/pagewatch-fetch, P/bin/pagewatch-notify and
# P/bin/pagewatch-import-urlwatch and their plain man pages under P/share/man/man1, and that of the rules file under
# P/share/man/man5.
# `cpack -G DEB` in the build directory packages the same programs with the
# man pages gzipped, and the copyright file and changelog Debian asks for.
#
# The man pages, the changelog and the scripts take the version from
# project(), the former two the date from PAGEWATCH_RELEASE_DATE. The changelog has one entry per release:
# for a new version, write the newest entry of cmake/debian/changelog.in out
# in full and put a new one with the placeholders above it.
include(GNUInstallDirs)

set(PAGEWATCH_RELEASE_DATE 2026-12-22 CACHE STRING
  "Release date of this version (YYYY-MM-DD), shown in the man pages and the changelog")
set(PAGEWATCH_MAINTAINER "pagewatch authors <pagewatch@example.org>" CACHE STRING
  "Maintainer of the Debian package, as \"Name <address>\"")
if(NOT PAGEWATCH_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
  message(FATAL_ERROR "PAGEWATCH_RELEASE_DATE must be YYYY-MM-DD, not ${PAGEWATCH_RELEASE_DATE}")
endif()
if(NOT PAGEWATCH_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "PAGEWATCH_MAINTAINER must be \"Name <address>\", not ${PAGEWATCH_MAINTAINER}")
endif()

# The release date as a changelog wants it: "Tue, 22 Dec 2026 00:00:00 +0000".
function(pagewatch_rfc2822_date out)
  string(REGEX MATCH "^([0-9]+)-0?([0-9]+)-0?([0-9]+)$" _ ${PAGEWATCH_RELEASE_DATE})
  set(year ${CMAKE_MATCH_1})
  set(month ${CMAKE_MATCH_2})
  set(day ${CMAKE_MATCH_3})
  # Sakamoto's rule for the day of the week, 0 for Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${year} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekdayName)
  list(GET months ${index} monthName)
  set(${out} "${weekdayName}, ${day} ${monthName} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# The copyright line and the licence text of LICENSE, the latter as the
# indented lines of a copyright-file paragraph, " ." for an empty line.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
function(pagewatch_license copyright text)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" _ "${license}")
  set(${copyright} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  string(REGEX REPLACE "^.*\n\n(Permission)" "\\1" license "${license}")
  string(REGEX REPLACE "\n+$" "" license "${license}")
  string(REGEX REPLACE "\n\n" "\n.\n" license "${license}")
  string(REPLACE "\n" "\n " license "${license}")
  set(${text} " ${license}" PARENT_SCOPE)
endfunction()

# -n keeps name and time stamp out of the archive, so the package is the
# same from one build to the next.
find_program(PAGEWATCH_GZIP gzip REQUIRED)
set(pagewatch_gzipped)
function(pagewatch_gzip source)
  set(archive ${source}.gz)
  add_custom_command(OUTPUT ${archive}
    COMMAND sh -c "\"$0\" -n -9 -c \"$1\" > \"$2\"" ${PAGEWATCH_GZIP} ${source} ${archive}
    DEPENDS ${source}
    VERBATIM)
  set(pagewatch_gzipped ${pagewatch_gzipped} ${archive} PARENT_SCOPE)
endfunction()

# Each page goes to the directory of its section, the last part of its name.
set(pagewatch_man_pages)
foreach(source src/watch/pagewatch.1.in src/changes/pagewatch-changes.1.in src/check/pagewatch-check.1.in
    src/history/pagewatch-history.1.in contrib/pagewatch-fetch.1.in contrib/pagewatch-notify.1.in
    contrib/pagewatch-import-urlwatch.1.in src/rules/pagewatch.rules.5.in)
  get_filename_component(name ${source} NAME_WLE)
  string(REGEX MATCH "[0-9]$" section ${name})
  set(man_dir ${CMAKE_INSTALL_MANDIR}/man${section})
  set(page ${PROJECT_BINARY_DIR}/man/${name})
  configure_file(${source} ${page} @ONLY)
  list(APPEND pagewatch_man_pages ${page})
  pagewatch_gzip(${page})
  install(FILES ${page} DESTINATION ${man_dir} COMPONENT man)
  # Left out of a plain install; only the package asks for it.
  install(FILES ${page}.gz DESTINATION ${man_dir} COMPONENT deb EXCLUDE_FROM_ALL)
endforeach()

# The scripts beside the programs in the build directory, with the version.
foreach(script pagewatch-fetch pagewatch-notify pagewatch-import-urlwatch)
  configure_file(contrib/${script}.in ${PROJECT_BINARY_DIR}/${script} @ONLY)
endforeach()

pagewatch_rfc2822_date(pagewatch_changelog_date)
pagewatch_license(pagewatch_copyright pagewatch_license_text)
set(pagewatch_doc ${PROJECT_BINARY_DIR}/doc)
configure_file(cmake/debian/copyright.in ${pagewatch_doc}/copyright @ONLY)
configure_file(cmake/debian/changelog.in ${pagewatch_doc}/changelog @ONLY)
pagewatch_gzip(${pagewatch_doc}/changelog)
install(FILES ${pagewatch_doc}/copyright ${pagewatch_doc}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)
add_custom_target(pagewatch_gzipped ALL DEPENDS ${pagewatch_gzipped})

install(TARGETS pagewatch pagewatch-changes pagewatch-check pagewatch-history
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT pagewatch)
install(PROGRAMS ${PROJECT_BINARY_DIR}/pagewatch-fetch ${PROJECT_BINARY_DIR}/pagewatch-notify
  ${PROJECT_BINARY_DIR}/pagewatch-import-urlwatch
  DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT pagewatch)

set(CPACK_PACKAGE_NAME pagewatch)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "watch web pages for changes and log what changed")
set(CPACK_PACKAGE_DESCRIPTION
  "pagewatch works through a list of pages, each fetched by a shell command\n\
(as a rule a curl call). It stores every page in a normalised line layout,\n\
scores it against the snapshot of the previous run by fuzzy signatures,\n\
appends a dated record with the diff of the two snapshots to the page's\n\
change log when the score is below 90, and prints one score per page.\n\
pagewatch-changes turns that report into what changed, and into nothing\n\
when no page changed, so that a cron job mails only changes.\n\
pagewatch-check finds the setup mistakes that would make runs lose or\n\
hide pages, and shows the snapshot a new entry would store.\n\
pagewatch-history builds a static site of every change, with an Atom feed.\n\
pagewatch-notify sends what changed on to mail, chat and push services\n\
through apprise. pagewatch-import-urlwatch turns urlwatch's job list\n\
into a watch list.")
set(CPACK_PACKAGE_CONTACT ${PAGEWATCH_MAINTAINER})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${PROJECT_BINARY_DIR};pagewatch;pagewatch;/"
  "${PROJECT_BINARY_DIR};pagewatch;deb;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# bash and diff, which pagewatch runs, are Essential: never named. curl
# fetches pages (and pagewatch-fetch's), jq and apprise carry
# pagewatch-notify's messages, python3-yaml reads urlwatch's job list for
# pagewatch-import-urlwatch; pagewatch runs without any of them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "curl, jq, apprise, python3-yaml")
# python3 runs pagewatch-import-urlwatch; the libraries' packages are
# added by dpkg-shlibdeps where it is found.
find_program(PAGEWATCH_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PAGEWATCH_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, libc6, libstdc++6")
endif()

include(CPack)

if(PAGEWATCH_TESTS)
  include(${PROJECT_SOURCE_DIR}/tests/packaging.cmake)
endif()
