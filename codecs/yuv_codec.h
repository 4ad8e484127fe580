// The codec of the packed 4:2:2 formats UYVY and YUY2: two neighbouring pixels share
// one chroma pair, so the codec keeps one pixel row, widened to whole pairs, as colours
// and converts it back when it moves to another row or slice, or is destroyed. A row
// whose bytes end inside its last pair (an odd width in a tight buffer, rows exactly
// twice the width apart) has only that pair's first pixel: it is read with neutral
// red-difference chroma and written alone, and nothing past the row is touched.
// Studio-range BT.601: luma 16 .. 235, chroma 16 .. 240 around 128.
#pragma once

#include <cstdint>

#include "codecs/pixel_codec.h"

class YuvCodec : public PixelCodec {
 public:
  // Needs desc.format 14 (UYVY) or 15 (YUY2). A failed cache allocation leaves a codec
  // that reads nothing and drops what is written (cacheValid false).
  explicit YuvCodec(const SurfaceDesc& desc);
  ~YuvCodec() override;
  void ReadRow(uint32_t y, uint32_t z, Color4* out) override;
  void WriteRow(uint32_t y, uint32_t z, const Color4* in) override;

  Color4* rowCache;   // the cached row, cacheWidth colours
  CodecBox cacheBox;  // left, right fixed to the box widened to whole pairs
  uint32_t cacheWidth;
  uint32_t dirty;
  uint32_t cacheValid;
  uint32_t lumaShift;     // 8 for UYVY, 0 for YUY2
  uint32_t chromaShift;   // 0 for UYVY, 8 for YUY2
  uint32_t halfLastPair;  // nonzero: the row's bytes hold only the last pair's first pixel

 private:
  // Makes absolute row y of slice z current; with needed false it is not decoded
  // because the caller overwrites all of it.
  int32_t LoadPairRow(uint32_t y, uint32_t z, bool needed);
  void FlushPairRow();
  uint8_t* RowAddress(uint32_t y, uint32_t z) const;
};
