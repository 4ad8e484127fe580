# Quality and speed of the DXT encoder levels beside stb_dxt and libsquish, on the
# test pictures and on photographs from Debian's mate-backgrounds (installed by
# scripts/bench.sh). Needs both peers; without them the program is not built.
if(NOT GRAVELUX_STB_DIR OR NOT GRAVELUX_SQUISH_DIR OR NOT GRAVELUX_SQUISH_LIB)
  return()
endif()
gravelux_bench(dxt_quality_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/dxt_quality_bench.cpp
               LIBS texlib codecs bench_stb bench_squish)
target_compile_definitions(dxt_quality_bench PRIVATE
                           GRAVELUX_BENCH_IMAGES="${GRAVELUX_BENCH_IMAGES}")
find_package(OpenMP QUIET COMPONENTS CXX)
if(OpenMP_CXX_FOUND)
  target_compile_definitions(dxt_quality_bench PRIVATE GRAVELUX_HAVE_OPENMP=1)
  target_link_libraries(dxt_quality_bench PRIVATE OpenMP::OpenMP_CXX)
endif()
