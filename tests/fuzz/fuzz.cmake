# libFuzzer targets, built with clang in their own tree:
#   CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DHELLWAVE_FUZZ=ON -DHELLWAVE_SANITIZE=ON
# The layers of that tree get libFuzzer's coverage hooks as well, so the
# fuzzers see into the settings reader, the scanf engine and the viewer.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(WARNING "the fuzzers need clang (CXX=clang++-14); none are built")
  return()
endif()

foreach(layer IN LISTS HELLWAVE_LAYERS)
  target_compile_options(hellwave_${layer} PRIVATE -fsanitize=fuzzer-no-link)
endforeach()

file(GLOB HELLWAVE_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_*.cpp)
foreach(src ${HELLWAVE_FUZZ_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src} ${CMAKE_SOURCE_DIR}/tests/fuzz/harness.cpp)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE hellwave_core)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endforeach()
