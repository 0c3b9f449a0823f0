# Hellwave as a Linux program: what `cmake --install` puts in place (the
# program, its manual page, desktop entry, icons and AppStream metadata), and
# the Debian package `cpack -G DEB` makes of it.
include(GNUInstallDirs)

set(HELLWAVE_RELEASE_DATE 2026-12-23)
set(HELLWAVE_RELEASE_RFC2822 "Wed, 23 Dec 2026 12:00:00 +0000")
set(HELLWAVE_MAINTAINER "Hellwave maintainers <maintainers@users.noreply.c-seed-b74b4e3d.example>")
set(HELLWAVE_APP_ID org.hellwave.Hellwave)
configure_file(${CMAKE_SOURCE_DIR}/cmake/version.h.in ${CMAKE_BINARY_DIR}/generated/hellwave_version.h @ONLY)

set(_doc ${CMAKE_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${_doc})

# The manual page comes from the same table as --help.
add_executable(hellwave_mangen ${CMAKE_SOURCE_DIR}/tools/mangen.cpp ${CMAKE_SOURCE_DIR}/platform/host/manual.cpp)
target_include_directories(hellwave_mangen PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
add_custom_command(OUTPUT ${_doc}/hellwave.1 ${_doc}/hellwave.1.gz
  COMMAND hellwave_mangen ${_doc}/hellwave.1
  COMMAND gzip -9nkf ${_doc}/hellwave.1
  DEPENDS hellwave_mangen
  COMMENT "Writing the manual page hellwave.1")

# The icon, SVG and 48 x 48 PNG, drawn from the same shapes.
add_executable(hellwave_icongen ${CMAKE_SOURCE_DIR}/tools/icongen.cpp)
target_link_libraries(hellwave_icongen PRIVATE PNG::PNG)
add_custom_command(OUTPUT ${_doc}/${HELLWAVE_APP_ID}.svg ${_doc}/${HELLWAVE_APP_ID}.png
  COMMAND hellwave_icongen ${_doc}/${HELLWAVE_APP_ID}.svg ${_doc}/${HELLWAVE_APP_ID}.png
  DEPENDS hellwave_icongen
  COMMENT "Drawing the icon")

configure_file(${CMAKE_SOURCE_DIR}/data/${HELLWAVE_APP_ID}.metainfo.xml.in
  ${_doc}/${HELLWAVE_APP_ID}.metainfo.xml @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/changelog.in ${_doc}/changelog @ONLY)
add_custom_command(OUTPUT ${_doc}/changelog.gz
  COMMAND gzip -9nkf ${_doc}/changelog
  DEPENDS ${_doc}/changelog
  COMMENT "Compressing the changelog")

add_custom_target(hellwave_docs ALL DEPENDS ${_doc}/hellwave.1.gz ${_doc}/${HELLWAVE_APP_ID}.svg
  ${_doc}/${HELLWAVE_APP_ID}.png ${_doc}/changelog.gz)

install(TARGETS hellwave RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_doc}/hellwave.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/data/${HELLWAVE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_doc}/${HELLWAVE_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${_doc}/${HELLWAVE_APP_ID}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
install(FILES ${_doc}/${HELLWAVE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/data/copyright ${_doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: hellwave_VERSION_ARCH.deb, its run-time dependencies
# found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hellwave)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${HELLWAVE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "multi-tone Hellschreiber terminal on an emulated DOS PC")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Hellwave receives and sends multi-tone Hellschreiber (MT-Hell) for
amateur-radio stations. It shows the sound card's input as a scope trace
or a scrolling FFT waterfall, on which MT-Hell text is read by eye, and
sends typed text as MT-Hell through an FM synthesizer, and a Morse ident.

The program is a DOS-era system run on a small emulated PC with a Sound
Blaster 16, an OPL2 FM chip and a VGA screen, in a window or headless.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)

if(HELLWAVE_TESTS)
  include(${CMAKE_SOURCE_DIR}/tests/package.cmake OPTIONAL)
endif()
