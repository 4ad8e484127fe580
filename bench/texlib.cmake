# Mip-chain generation and dithered format conversion on the test images, beside
# stb_image_resize's box halvings and a plain memcpy.
if(TARGET bench_images)
  gravelux_bench(texlib_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/texlib_bench.cpp
                 LIBS texlib codecs platform_d3dm_test_hooks platform_wince_test_hooks bench_images)
endif()
