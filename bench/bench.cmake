# Benchmarks: one Google Benchmark binary of every bench/*.cpp.
find_package(benchmark REQUIRED)
file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
if(BENCH_SOURCES)
  add_executable(hellwave_bench ${BENCH_SOURCES})
  target_link_libraries(hellwave_bench PRIVATE hellwave_core benchmark::benchmark benchmark::benchmark_main)
endif()
