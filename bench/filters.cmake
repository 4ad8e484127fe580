# Resampling filters on a photo-sized image; with Debian's libstb-dev present, its
# triangle resize runs on the same image in the same program as a peer.
gravelux_bench(filters_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/filters_bench.cpp LIBS texlib)
find_path(GRAVELUX_STB_INCLUDE stb_image_resize.h PATH_SUFFIXES stb)
if(GRAVELUX_STB_INCLUDE)
  target_include_directories(filters_bench SYSTEM PRIVATE ${GRAVELUX_STB_INCLUDE})
  target_compile_definitions(filters_bench PRIVATE GRAVELUX_HAVE_STB_RESIZE=1)
endif()
