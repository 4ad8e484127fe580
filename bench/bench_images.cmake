# Shared pieces of the benchmarks: the test images (decoded once through stb_image) and
# the benchmark-only peers from Debian's libstb-dev and libsquish-dev. Included before
# the other bench/*.cmake files (they are read in name order).
find_path(GRAVELUX_STB_DIR stb/stb_image.h)
find_path(GRAVELUX_SQUISH_DIR squish.h)
find_library(GRAVELUX_SQUISH_LIB squish)

# The images: the copy beside the benchmarks, so the repository stands alone (a plain
# variable, so a cached path from an older configuration does not win).
set(GRAVELUX_BENCH_IMAGES ${CMAKE_SOURCE_DIR}/bench/data)

# Third-party headers are SYSTEM includes: their warnings are not ours to fix.
add_library(bench_stb INTERFACE)
if(GRAVELUX_STB_DIR)
  target_include_directories(bench_stb SYSTEM INTERFACE ${GRAVELUX_STB_DIR})
  target_compile_definitions(bench_stb INTERFACE GRAVELUX_HAVE_STB=1)
endif()
add_library(bench_squish INTERFACE)
if(GRAVELUX_SQUISH_DIR AND GRAVELUX_SQUISH_LIB)
  target_include_directories(bench_squish SYSTEM INTERFACE ${GRAVELUX_SQUISH_DIR})
  target_compile_definitions(bench_squish INTERFACE GRAVELUX_HAVE_SQUISH=1)
  target_link_libraries(bench_squish INTERFACE ${GRAVELUX_SQUISH_LIB})
endif()

if(GRAVELUX_STB_DIR)
  add_library(bench_images STATIC ${CMAKE_CURRENT_LIST_DIR}/bench_images.cpp)
  target_compile_options(bench_images PRIVATE ${GRAVELUX_WARNINGS})
  target_compile_definitions(bench_images PRIVATE
                             GRAVELUX_BENCH_IMAGES="${GRAVELUX_BENCH_IMAGES}")
  target_link_libraries(bench_images PUBLIC bench_stb)
else()
  message(WARNING "libstb-dev is missing: the benchmarks that read the test images are skipped")
endif()
