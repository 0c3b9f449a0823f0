# The Debian package as a user gets it: made with cpack from this build
# into a scratch directory (the build itself is only read), unpacked, run,
# and checked with lintian, appstreamcli and desktop-file-validate. Also the
# tree `cmake --install` makes.
add_test(NAME package_deb
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package_test.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
set_tests_properties(package_deb PROPERTIES LABELS "package;nosanitize" SKIP_RETURN_CODE 77 TIMEOUT 300)
