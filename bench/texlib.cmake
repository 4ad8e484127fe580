gravelux_bench(texlib_bench SOURCES texlib_bench.cpp LIBS texlib codecs platform_d3dm platform_wince)
