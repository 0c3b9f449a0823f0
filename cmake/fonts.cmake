# The VGA fonts: converted at build time from Debian's console fonts
# (package console-setup-linux). The font data is never kept in the tree.
set(HELLWAVE_CONSOLEFONTS /usr/share/consolefonts CACHE PATH "Where the console fonts are")
# Lat15 first; the others fill in the code page 437 symbols it lacks.
set(_font8 ${HELLWAVE_CONSOLEFONTS}/Lat15-VGA8.psf.gz ${HELLWAVE_CONSOLEFONTS}/Uni2-VGA8.psf.gz
  ${HELLWAVE_CONSOLEFONTS}/FullCyrSlav-VGA8.psf.gz)
set(_font16 ${HELLWAVE_CONSOLEFONTS}/Lat15-VGA16.psf.gz ${HELLWAVE_CONSOLEFONTS}/Uni2-VGA16.psf.gz
  ${HELLWAVE_CONSOLEFONTS}/FullCyrSlav-VGA16.psf.gz)
foreach(_f IN LISTS _font8 _font16)
  if(NOT EXISTS ${_f})
    message(FATAL_ERROR "The VGA font ${_f} is missing: install the Debian package "
      "console-setup-linux (apt-get install console-setup-linux), or point "
      "HELLWAVE_CONSOLEFONTS at its fonts.")
  endif()
endforeach()

add_executable(hellwave_fontgen ${CMAKE_SOURCE_DIR}/tools/fontgen.cpp)
set(_gen ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${_gen})
add_custom_command(OUTPUT ${_gen}/font8x8.cpp
  COMMAND hellwave_fontgen ${_gen}/font8x8.cpp kFont8x8 8 ${_font8}
  DEPENDS hellwave_fontgen ${_font8}
  COMMENT "Converting the 8 x 8 VGA font")
add_custom_command(OUTPUT ${_gen}/font8x16.cpp
  COMMAND hellwave_fontgen ${_gen}/font8x16.cpp kFont8x16 16 ${_font16}
  DEPENDS hellwave_fontgen ${_font16}
  COMMENT "Converting the 8 x 16 VGA font")
set(HELLWAVE_FONT_SOURCES ${_gen}/font8x8.cpp ${_gen}/font8x16.cpp)
