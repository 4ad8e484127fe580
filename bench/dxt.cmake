# DXT block functions and the DXT codec through the dispatcher; stb_dxt and libsquish
# join the same run when they are installed (benchmark-only peers).
gravelux_bench(dxt_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/dxt_bench.cpp LIBS texlib codecs)

# The test images: a copy beside the benchmarks when there is one, else the shared set.
if(EXISTS ${CMAKE_SOURCE_DIR}/bench/data/synth-mix.png)
  set(_dxt_images ${CMAKE_SOURCE_DIR}/bench/data)
else()
  set(_dxt_images ${CMAKE_SOURCE_DIR}/../shared/data/synth768)
endif()
set(GRAVELUX_BENCH_IMAGES ${_dxt_images} CACHE PATH "Directory of the 768 x 512 benchmark images")
target_compile_definitions(dxt_bench PRIVATE GRAVELUX_BENCH_IMAGES="${GRAVELUX_BENCH_IMAGES}")

find_path(GRAVELUX_STB_INCLUDE stb/stb_dxt.h)
if(GRAVELUX_STB_INCLUDE AND EXISTS ${GRAVELUX_STB_INCLUDE}/stb/stb_image.h)
  target_compile_definitions(dxt_bench PRIVATE GRAVELUX_HAVE_STB_IMAGE=1)
endif()
if(GRAVELUX_STB_INCLUDE)
  target_compile_definitions(dxt_bench PRIVATE GRAVELUX_HAVE_STB_DXT=1)
  # Third-party single-file code: its own warnings are not ours to fix.
  target_include_directories(dxt_bench SYSTEM PRIVATE ${GRAVELUX_STB_INCLUDE})
endif()

find_path(GRAVELUX_SQUISH_INCLUDE squish.h)
find_library(GRAVELUX_SQUISH_LIBRARY squish)
if(GRAVELUX_SQUISH_INCLUDE AND GRAVELUX_SQUISH_LIBRARY)
  target_compile_definitions(dxt_bench PRIVATE GRAVELUX_HAVE_SQUISH=1)
  target_include_directories(dxt_bench SYSTEM PRIVATE ${GRAVELUX_SQUISH_INCLUDE})
  target_link_libraries(dxt_bench PRIVATE ${GRAVELUX_SQUISH_LIBRARY})
  # libsquish runs its image loops on OpenMP threads; the benchmark holds it to one.
  find_package(OpenMP QUIET COMPONENTS CXX)
  if(OpenMP_CXX_FOUND)
    target_compile_definitions(dxt_bench PRIVATE GRAVELUX_HAVE_OPENMP=1)
    target_link_libraries(dxt_bench PRIVATE OpenMP::OpenMP_CXX)
  endif()
endif()
