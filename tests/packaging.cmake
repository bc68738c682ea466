# SPDX-License-Identifier: MIT
# Tests of the man page, the install rules and the Debian package. Each is a
# shell script that works in its own temporary directory.
set(pagewatch_packaging_tests ${PROJECT_SOURCE_DIR}/tests/packaging)

add_test(NAME man_page_renders
  COMMAND sh ${pagewatch_packaging_tests}/man_page_test.sh ${pagewatch_man_page})
set_tests_properties(man_page_renders PROPERTIES SKIP_RETURN_CODE 77)

add_test(NAME install_runs
  COMMAND sh ${pagewatch_packaging_tests}/install_test.sh
    ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR} ${pagewatch_man_page})

if(PAGEWATCH_GZIP)
  set(pagewatch_deb_man usr/share/man/man1/pagewatch.1.gz)
else()
  set(pagewatch_deb_man usr/share/man/man1/pagewatch.1)
endif()
add_test(NAME deb_package
  COMMAND sh ${pagewatch_packaging_tests}/deb_test.sh
    ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR}/CPackConfig.cmake ${pagewatch_man_page}
    ${pagewatch_deb_man} ${PROJECT_VERSION})
set_tests_properties(deb_package PROPERTIES SKIP_RETURN_CODE 77)
