// The codec of the block formats DXT1 to DXT5. Callers read and write pixel rows; the
// surface stores 4x4 blocks, so the codec keeps one row of blocks decoded as colours
// and encodes it back when it moves to another block row or slice, or is destroyed.
#pragma once

#include <cstdint>

#include "codecs/dxt_block.h"
#include "codecs/pixel_codec.h"

class DxtCodec : public PixelCodec {
 public:
  // Needs desc.format in 16 .. 20. A failed cache allocation leaves a codec that reads
  // nothing and drops what is written (cacheValid false).
  explicit DxtCodec(const SurfaceDesc& desc);
  ~DxtCodec() override;
  void ReadRow(uint32_t y, uint32_t z, Color4* out) override;
  void WriteRow(uint32_t y, uint32_t z, const Color4* in) override;

  Color4* rowCache[4];  // pixel rows 0 .. 3 of the cached block row, cacheWidth each
  CodecBox cacheBox;    // left, right fixed to the box widened to whole blocks
  uint32_t cacheWidth;
  uint32_t dirty;
  uint32_t cacheValid;
  uint32_t replicate;  // the surface is 1 or 2 pixels wide or high
  uint32_t xMask;      // column of the block that pixel column i repeats: i & xMask
  uint32_t yMask;
  uint32_t highestBlockRow;  // top row of the highest block row set up so far
  uint32_t surfaceHeight;
  uint32_t surfaceWidth;

 private:
  // Makes the block row of absolute pixel row y, slice z current. With needed false, a
  // block row never set up before is not decoded: the caller overwrites it.
  int32_t LoadBlockRow(uint32_t y, uint32_t z, bool needed);
  void FlushBlockRow();
  // Whether writing row y leaves pixels of its block row that belong to the surface
  // but lie outside the box, which must then be decoded to survive the re-encoding.
  bool BlockRowPartlyOutsideBox(uint32_t y) const;
  // Pixels of the block at column `left` of the cached block row that lie below or right
  // of the surface take the value of its last real row and column.
  void RepeatLastRealPixels(uint32_t left, BlockPixels& block) const;
  uint8_t* BlockAddress(uint32_t x, uint32_t y, uint32_t z) const;
  void EncodeBlocks(BlockPixels* pixels, uint32_t count, uint8_t* blocks);

  uint32_t blockBytes;
  bool premultiplied;
  uint32_t quality;      // the destination's DXT_QUALITY_ value
  BlockPixels* staging;  // one block row of pixels for the encoder, or null
};
