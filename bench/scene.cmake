# A frame like the demo's, drawn headless by the software device.
gravelux_bench(scene_bench SOURCES scene_bench.cpp
               LIBS platform_d3dm platform_wince data fixmath)
