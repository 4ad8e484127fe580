# The library on many threads: a large DXT1 mip chain on one thread and on sixteen,
# and the tool as a whole process beside nvcompress on the same file.
if(TARGET bench_images AND TARGET gravelux-tex)
  gravelux_bench(multicore_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/multicore_bench.cpp
                 LIBS texlib codecs platform_d3dm_test_hooks platform_wince_test_hooks
                      bench_images)
  target_compile_definitions(multicore_bench PRIVATE
                             GRAVELUX_TEX="$<TARGET_FILE:gravelux-tex>")
  add_dependencies(multicore_bench gravelux-tex)
endif()
