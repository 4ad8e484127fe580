# The demo as a whole: start-up to the first frame, and switching texture sets. Both
# run beside the generated data files at the top of the build directory, where the
# program looks for them.
if(NOT TARGET app OR NOT TARGET platform_wince_main)
  return()
endif()

# The demo itself plus a clock hook that ends the process after its first frame.
add_executable(gravelux_start_probe $<TARGET_OBJECTS:app>
               ${CMAKE_CURRENT_LIST_DIR}/demo_start_probe.cpp)
target_compile_options(gravelux_start_probe PRIVATE ${GRAVELUX_WARNINGS})
target_link_libraries(gravelux_start_probe PRIVATE render platform_wince_main
                      platform_wince_test_hooks platform_d3dm_test_hooks)
set_target_properties(gravelux_start_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                      ${CMAKE_BINARY_DIR})

gravelux_bench(demo_start_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/demo_start_bench.cpp)
target_compile_definitions(demo_start_bench PRIVATE
                           GRAVELUX_START_PROBE="$<TARGET_FILE:gravelux_start_probe>")
add_dependencies(demo_start_bench gravelux_start_probe)

gravelux_bench(texture_set_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/texture_set_bench.cpp
               LIBS app render texlib platform_d3dm_test_hooks platform_wince_test_hooks)
set_target_properties(texture_set_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

foreach(data_target datafiles fontfile)
  if(TARGET ${data_target})
    add_dependencies(gravelux_start_probe ${data_target})
    add_dependencies(texture_set_bench ${data_target})
  endif()
endforeach()
