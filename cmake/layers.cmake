# The program in layers, one static library each, every layer compiled seeing
# only the headers it may include, so that a wrong include does not build:
#   pc        platform/pc: the chips, the bus and time; with adplug, without
#             SDL, files or the wall clock; sees only platform/pc
#   platform  platform/*.cpp: the run time, DOS and BIOS services, the
#             graphics library; links pc; sees platform/ without the host
#   system    app settings hw receive screen transmit: links only platform
#             and sees only its own folders and the platform's interface,
#             platform/dos.h, graphics.h and keys.h
#   host      platform/host: options, key scripts, WAV files, PNG, headless;
#             with sndfile and png; links the system (it runs app::main)
#   sdl       platform/host/sdl: the window, keys, live sound; with SDL2
# tests/layers.cmake shows the forbidden includes failing.
set(HELLWAVE_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)

# A layer's view of the tree: symbolic links to what it may include.
function(hellwave_view layer)
  set(root ${HELLWAVE_LAYER_ROOTS}/${layer})
  foreach(item IN LISTS ARGN)
    get_filename_component(dir ${root}/${item} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    if(NOT IS_SYMLINK ${root}/${item})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${item} ${root}/${item} SYMBOLIC)
    endif()
  endforeach()
endfunction()

set(HELLWAVE_SYSTEM_DIRS app settings hw receive screen transmit)
file(GLOB _platform_headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform/*.h)
hellwave_view(pc platform/pc)
hellwave_view(platform platform/pc ${_platform_headers})
hellwave_view(system ${HELLWAVE_SYSTEM_DIRS} platform/dos.h platform/graphics.h platform/keys.h)

# hellwave_layer(TARGET LAYER): TARGET compiles as part of LAYER (its view
# and the libraries the layer may use). The probes of the layer test use it too.
function(hellwave_layer target layer)
  if(layer STREQUAL "pc")
    target_include_directories(${target} PRIVATE ${HELLWAVE_LAYER_ROOTS}/pc)
    target_link_libraries(${target} PRIVATE PkgConfig::ADPLUG m)
  elseif(layer STREQUAL "platform")
    target_include_directories(${target} PRIVATE ${HELLWAVE_LAYER_ROOTS}/platform)
    target_link_libraries(${target} PUBLIC hellwave_pc)
  elseif(layer STREQUAL "system")
    target_include_directories(${target} PRIVATE ${HELLWAVE_LAYER_ROOTS}/system)
    target_link_libraries(${target} PUBLIC hellwave_platform)
  elseif(layer STREQUAL "host")
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC hellwave_system PRIVATE PkgConfig::SNDFILE PNG::PNG Threads::Threads)
  elseif(layer STREQUAL "sdl")
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC hellwave_host PkgConfig::SDL2)
  else()
    message(FATAL_ERROR "no layer ${layer}")
  endif()
endfunction()

file(GLOB HELLWAVE_PC_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/pc/*.cpp)
file(GLOB HELLWAVE_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*.cpp)
set(HELLWAVE_SYSTEM_SOURCES)
foreach(d IN LISTS HELLWAVE_SYSTEM_DIRS)
  file(GLOB _s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/*.cpp)
  list(APPEND HELLWAVE_SYSTEM_SOURCES ${_s})
endforeach()
file(GLOB HELLWAVE_HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/host/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/host/headless/*.cpp)
list(FILTER HELLWAVE_HOST_SOURCES EXCLUDE REGEX "/platform/host/main\\.cpp$")
file(GLOB HELLWAVE_SDL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/host/sdl/*.cpp)

add_library(hellwave_pc STATIC ${HELLWAVE_PC_SOURCES} ${HELLWAVE_FONT_SOURCES})
add_library(hellwave_platform STATIC ${HELLWAVE_PLATFORM_SOURCES})
add_library(hellwave_system STATIC ${HELLWAVE_SYSTEM_SOURCES})
add_library(hellwave_host STATIC ${HELLWAVE_HOST_SOURCES})
add_library(hellwave_sdl STATIC ${HELLWAVE_SDL_SOURCES})
set(HELLWAVE_LAYERS pc platform system host sdl)
foreach(layer IN LISTS HELLWAVE_LAYERS)
  hellwave_layer(hellwave_${layer} ${layer})
endforeach()

# Everything at once with the whole tree in view: for the tests, the
# benchmarks and the fuzzers, which look into every layer.
add_library(hellwave_core INTERFACE)
target_include_directories(hellwave_core INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(hellwave_core INTERFACE hellwave_sdl hellwave_host hellwave_system hellwave_platform
  hellwave_pc PkgConfig::SDL2 PkgConfig::SNDFILE PkgConfig::ADPLUG PNG::PNG Threads::Threads m)
