# SPDX-License-Identifier: MIT
# Tests of the man pages, the install rules, the Debian package, the
# licence lines and the curl calls the documentation shows. Each is a shell
# script that works in its own temporary directory or only reads.
set(pagewatch_packaging_tests ${PROJECT_SOURCE_DIR}/tests/packaging)

add_test(NAME man_pages_render
  COMMAND sh ${pagewatch_packaging_tests}/man_page_test.sh
    "${PROJECT_VERSION}" "${PAGEWATCH_RELEASE_DATE}" ${pagewatch_man_pages})
set_tests_properties(man_pages_render PROPERTIES SKIP_RETURN_CODE 77)

add_test(NAME install_runs
  COMMAND sh ${pagewatch_packaging_tests}/install_test.sh
    ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/man)

add_test(NAME deb_package
  COMMAND sh ${pagewatch_packaging_tests}/deb_test.sh
    ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR}/CPackConfig.cmake ${PROJECT_BINARY_DIR}/man
    ${PROJECT_VERSION})
set_tests_properties(deb_package PROPERTIES SKIP_RETURN_CODE 77)

add_test(NAME spdx_lines
  COMMAND sh ${pagewatch_packaging_tests}/spdx_test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(spdx_lines PROPERTIES SKIP_RETURN_CODE 77)

add_test(NAME curl_examples
  COMMAND sh ${pagewatch_packaging_tests}/curl_examples_test.sh ${PROJECT_SOURCE_DIR})
