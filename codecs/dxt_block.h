// DXT1 to DXT5 block decoding and encoding: one 4x4 block of 8-bit pixels to and
// from its 8- or 16-byte compressed form. The codec that walks whole surfaces is
// codecs/dxt_codec.h; these functions stand alone and keep no state.
#pragma once

#include <cstdint>

// 16 pixels of one 4x4 block, row by row (pixel i in row i / 4, column i % 4). Each
// is 0xAARRGGBB, i.e. the bytes blue, green, red, alpha in memory.
struct BlockPixels {
  uint32_t pixels[16];
};

// Whole blocks. DXT2 blocks decode and encode as DXT3, DXT4 as DXT5: the
// premultiplication of those two is the codec's business.
void DecodeDxt1Block(const uint8_t* block, BlockPixels& out);
void DecodeDxt3Block(const uint8_t* block, BlockPixels& out);
void DecodeDxt5Block(const uint8_t* block, BlockPixels& out);
void EncodeDxt1Block(BlockPixels& pixels, uint8_t* block);  // may overwrite pixels
void EncodeDxt3Block(const BlockPixels& pixels, uint8_t* block);
void EncodeDxt5Block(const BlockPixels& pixels, uint8_t* block);

// The same for a run of consecutive blocks (count of them, each 8 or 16 bytes, one after
// another): identical bytes, several blocks fitted side by side.
void EncodeDxt1Blocks(BlockPixels* pixels, uint32_t count, uint8_t* blocks);  // may overwrite
void EncodeDxt3Blocks(const BlockPixels* pixels, uint32_t count, uint8_t* blocks);
void EncodeDxt5Blocks(const BlockPixels* pixels, uint32_t count, uint8_t* blocks);

// The same at an encoder level: 0 the device's (the functions above, byte for byte),
// 1 fast, 2 high (the DXT_QUALITY_ values of texlib/surface_desc.h); other values are
// the device's too. The fast and high levels fit colours with uniform RGB weights and
// never modify the pixels.
void EncodeDxt1Blocks(BlockPixels* pixels, uint32_t count, uint8_t* blocks, uint32_t quality);
void EncodeDxt3Blocks(const BlockPixels* pixels, uint32_t count, uint8_t* blocks, uint32_t quality);
void EncodeDxt5Blocks(const BlockPixels* pixels, uint32_t count, uint8_t* blocks, uint32_t quality);

// ---- The pieces the block functions are made of, open for tests and tools ----

// A 5:6:5 colour widened to 8 bits per channel by bit replication, as 0x00RRGGBB.
uint32_t Expand565(uint16_t color);

// The 8-byte colour half shared by all five formats. A null block gives 16 pixels of
// zero bytes.
void DecodeColorBlock(const uint8_t* block, BlockPixels& out);
// The eight alphas of an interpolated alpha half from its two stored values.
void DecodeAlphaTable(uint32_t a0, uint32_t a1, uint32_t table[8]);
// The 8-byte interpolated alpha half of a DXT4/DXT5 block: value i for pixel i. The
// same 8 bytes make a one-channel block of their own (a BC4 block, each half of BC5).
void DecodeAlphaBlock(const uint8_t* block, uint8_t values[16]);

// A colour as blue, green, red bytes (the channel order of every weighted vector).
struct ColorBgr {
  uint8_t blue, green, red;
};

// A colour in the luminance-weighted space the fit works in: blue, green, red.
struct WeightedColor {
  float c[3];
};

// The upper triangle of a symmetric 3x3 matrix.
struct SymMatrix3 {
  float m00, m01, m02, m11, m12, m22;
};

// Colour half from the pixels whose colour lies outside the box lo..hi in at least one
// channel ("included"); the others get index 3 (transparent in three-colour mode).
void EncodeColorBlock(const BlockPixels& pixels, uint8_t* block, ColorBgr lo, ColorBgr hi);
// Every pixel included: four-colour mode whenever the endpoints differ.
void EncodeOpaqueColorBlock(const BlockPixels& pixels, uint8_t* block);
// One colour for the whole block: pixel 0's, or, when some pixels are excluded (mask
// bit i clear), the last included pixel's, with index 3 on the excluded ones.
void EncodeSolidColorBlock(const BlockPixels& pixels, uint8_t* block, uint32_t mask);

WeightedColor WeightColor(ColorBgr color);
ColorBgr UnweightColor(const WeightedColor& v);
SymMatrix3 SquareSymmetric3(const SymMatrix3& m);
// Moves the ends of the segment p..q onto the faces of the weighted colour box where
// the segment leaves it.
void ClipSegmentToBox(WeightedColor& p, WeightedColor& q);
