// The generated materials: a colour map and, where a set needs one, the height
// field its normal map is made from. All are 256 x 256 and tile.
#pragma once

#include <cstdint>

#include "tools/datagen/float_image.h"

constexpr uint32_t kMapSize = 256;

struct Material {
  FloatImage color;
  HeightField height;
};

// Planks of grain running along u, with darker late-wood lines and knots.
Material MakeWood();
// Rounded pebbles of varied greys and browns in dark soil.
Material MakeStones();
// A craggy rock face with cracks.
Material MakeRocks();
// Running-bond red bricks in pale mortar.
Material MakeWall();
// Four raised square tiles with bevelled edges (height only).
HeightField MakeFourTiles();
