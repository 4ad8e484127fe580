# The demo's own frame, drawn headless by the software device.
gravelux_bench(scene_bench SOURCES scene_bench.cpp
               LIBS app render texlib codecs platform_d3dm_test_hooks platform_wince_test_hooks)
