# The layers' walls: small probes, each compiled as part of one layer (its
# view of the tree, its libraries) and built by a test. What a layer may not
# include fails to build with "not found"; each layer's own kind of include
# builds, so the failures are the walls and not a broken probe.
set(_probes ${CMAKE_SOURCE_DIR}/tests/layers)
# probe NAME LAYER SOURCE [MISSING]: MISSING is the header the build must not
# find; without it the probe must build.
function(hellwave_probe name layer source)
  add_library(hellwave_probe_${name} OBJECT EXCLUDE_FROM_ALL ${_probes}/${source})
  hellwave_layer(hellwave_probe_${name} ${layer})
  add_test(NAME Layers.${name}
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target hellwave_probe_${name})
  # one build at a time in the tree
  set_tests_properties(Layers.${name} PROPERTIES RESOURCE_LOCK build_tree TIMEOUT 300)
  if(ARGC GREATER 3)
    string(REPLACE "." "\\." _h "${ARGV3}")
    set_tests_properties(Layers.${name} PROPERTIES
      PASS_REGULAR_EXPRESSION "${_h}.*(No such file|not found)")
  endif()
endfunction()

hellwave_probe(PcBuildsOnItsOwn pc pc_own.cpp)
hellwave_probe(PcCannotIncludeSdl pc pc_sdl.cpp SDL.h)
hellwave_probe(PcCannotIncludeThePlatform pc pc_platform.cpp platform/dos.h)
hellwave_probe(PlatformBuildsOnThePc platform platform_own.cpp)
hellwave_probe(PlatformCannotIncludeTheHost platform platform_host.cpp platform/host/run.h)
hellwave_probe(SystemBuildsOnThePlatform system system_own.cpp)
hellwave_probe(SystemCannotIncludeTheHost system system_host.cpp platform/host/audio_io.h)
hellwave_probe(SystemCannotIncludeThePc system system_pc.cpp platform/pc/machine.h)
hellwave_probe(SystemCannotIncludeTheRunTime system system_runtime.cpp platform/runtime.h)
hellwave_probe(SystemCannotIncludeSdl system system_sdl.cpp SDL.h)
