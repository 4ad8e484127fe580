# DXT block functions and the DXT codec through the dispatcher; stb_dxt and libsquish
# join the same run when they are installed (benchmark-only peers).
if(NOT TARGET bench_images)
  return()
endif()
# bench_stb brings stb_dxt (and the images' stb_image); bench_squish libsquish.
gravelux_bench(dxt_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/dxt_bench.cpp
               LIBS texlib codecs bench_images bench_stb)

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
