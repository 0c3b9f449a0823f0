# Benchmarks: one Google Benchmark binary of every bench/*.cpp but the
# paired FFT benchmark, which is a program of its own.
find_package(benchmark REQUIRED)
file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
list(FILTER BENCH_SOURCES EXCLUDE REGEX "/fft_vs_fftw\\.cpp$")
# FFTW, the peer of the system's FFT, when it is installed
pkg_check_modules(FFTW3F IMPORTED_TARGET fftw3f)
if(BENCH_SOURCES)
  add_executable(hellwave_bench ${BENCH_SOURCES})
  target_link_libraries(hellwave_bench PRIVATE hellwave_core benchmark::benchmark benchmark::benchmark_main)
  if(FFTW3F_FOUND)
    target_link_libraries(hellwave_bench PRIVATE PkgConfig::FFTW3F)
    target_compile_definitions(hellwave_bench PRIVATE HELLWAVE_HAVE_FFTW=1)
  endif()
endif()

# The FFT against FFTW in interleaved rounds within one process.
if(FFTW3F_FOUND)
  add_executable(hellwave_fft_bench ${CMAKE_SOURCE_DIR}/bench/fft_vs_fftw.cpp)
  target_link_libraries(hellwave_fft_bench PRIVATE hellwave_core PkgConfig::FFTW3F)
endif()

# Key-on edges of the ident on the real clock, each TX sink (bench/run.sh).
add_executable(hellwave_keyon_jitter ${CMAKE_SOURCE_DIR}/bench/keyon/keyon_jitter.cpp)
target_link_libraries(hellwave_keyon_jitter PRIVATE hellwave_core)
