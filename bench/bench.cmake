# Benchmarks: one Google Benchmark binary of every bench/*.cpp.
find_package(benchmark REQUIRED)
file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
if(BENCH_SOURCES)
  add_executable(hellwave_bench ${BENCH_SOURCES})
  target_link_libraries(hellwave_bench PRIVATE hellwave_core benchmark::benchmark benchmark::benchmark_main)
  # FFTW, the peer of the system's FFT, when it is installed
  pkg_check_modules(FFTW3F IMPORTED_TARGET fftw3f)
  if(FFTW3F_FOUND)
    target_link_libraries(hellwave_bench PRIVATE PkgConfig::FFTW3F)
    target_compile_definitions(hellwave_bench PRIVATE HELLWAVE_HAVE_FFTW=1)
  endif()
endif()

# Key-on edges of the ident on the real clock, each TX sink (bench/run.sh).
add_executable(hellwave_keyon_jitter ${CMAKE_SOURCE_DIR}/bench/keyon/keyon_jitter.cpp)
target_link_libraries(hellwave_keyon_jitter PRIVATE hellwave_core)
