# The release build with GCC is optimised from a profile of the program at
# work: a copy built with counters (in pgo/build) first runs the program's
# own signals through the waterfall, the scope and the transmitter
# (cmake/pgo_train.sh); every file is then compiled knowing which of its
# paths run for every sample. The interrupt's way from the timer to the
# sound card crosses the layers through pointers, which only a profile
# can follow. The floats are untouched: no option here changes a result.
#   HELLWAVE_PGO                 on by default for Release with GCC 11 or later
#   HELLWAVE_PROFILE_GENERATE    (the copy's own) where its counters go
set(_pgo_default OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 11 AND NOT HELLWAVE_SANITIZE)
  set(_pgo_default ON)
endif()
option(HELLWAVE_PGO "Release: compile from a profile of a training run" ${_pgo_default})
set(HELLWAVE_PROFILE_GENERATE "" CACHE PATH "Build with profile counters written to this directory")

if(HELLWAVE_PROFILE_GENERATE)
  add_compile_options(-fprofile-generate=${HELLWAVE_PROFILE_GENERATE} -fprofile-update=single
    -fprofile-prefix-path=${CMAKE_BINARY_DIR})
  add_link_options(-fprofile-generate=${HELLWAVE_PROFILE_GENERATE})
elseif(HELLWAVE_PGO)
  set(HELLWAVE_PGO_DIR ${CMAKE_BINARY_DIR}/pgo)
  include(ExternalProject)
  # the counters' build, retrained whenever its program was rebuilt
  ExternalProject_Add(hellwave_profile
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${HELLWAVE_PGO_DIR}/build
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DHELLWAVE_TESTS=OFF -DHELLWAVE_BENCH=OFF -DHELLWAVE_FUZZ=OFF
               -DHELLWAVE_PGO=OFF -DHELLWAVE_PROFILE_GENERATE=${HELLWAVE_PGO_DIR}/data
               -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target hellwave
    INSTALL_COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/pgo_train.sh <BINARY_DIR>/hellwave ${HELLWAVE_PGO_DIR}/data
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON)
  # a file the training never reached is compiled as without a profile; a
  # profile older than its file is left aside for that file
  add_compile_options(-fprofile-use=${HELLWAVE_PGO_DIR}/data -fprofile-prefix-path=${CMAKE_BINARY_DIR}
    -fprofile-partial-training -Wno-missing-profile -Wno-coverage-mismatch)
endif()

# hellwave_after_profile(TARGET...): compiled once the profile is there.
function(hellwave_after_profile)
  if(TARGET hellwave_profile)
    foreach(t IN LISTS ARGN)
      add_dependencies(${t} hellwave_profile)
    endforeach()
  endif()
endfunction()
