# Resampling filters on the test images; stb_image_resize's triangle filter runs on
# the same pixels in the same program as the peer.
if(TARGET bench_images)
  gravelux_bench(filters_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/filters_bench.cpp
                 LIBS texlib bench_images)
endif()
