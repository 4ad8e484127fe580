// The alpha test: keeps the pixels whose fragment alpha passes the compare with the
// reference alpha.
#include "platform/d3dm/pipeline/output_stage.h"

namespace pipeline {
namespace {

// The compare is a template argument, so the switch is settled at compile time and the pixel loop
// carries no choice.
template <DepthCompare C>
inline bool AlphaPasses(uint32_t a, uint32_t ref) {
  switch (C) {
    case DepthCompare::Never:
      return false;
    case DepthCompare::Less:
      return a < ref;
    case DepthCompare::Equal:
      return a == ref;
    case DepthCompare::LessEqual:
      return a <= ref;
    case DepthCompare::Greater:
      return a > ref;
    case DepthCompare::NotEqual:
      return a != ref;
    case DepthCompare::GreaterEqual:
      return a >= ref;
    case DepthCompare::Always:
      return true;
  }
  return true;
}

// Narrows the batch's live flags and returns false once no pixel is left. Fragments themselves are
// not changed.
template <DepthCompare C>
bool AlphaTest(PixelContext& ctx) {
  PixelBatch& b = *ctx.batch;
  uint32_t alive = 0;
  for (int32_t i = 0; i < b.pixelCount; ++i) {
    // A pixel already dead stays dead whatever its alpha. Alpha is the top byte: with GreaterEqual
    // and a reference of 128, 0x80FFFFFF is kept and 0x7FFFFFFF is dropped.
    const uint8_t keep = (b.live[i] && AlphaPasses<C>(ctx.fragment[i] >> 24, ctx.alphaRef)) ? 1 : 0;
    b.live[i] = keep;
    alive |= keep;
  }
  return alive != 0;
}

}  // namespace

// Chosen once here, so the batch loop need not look at the compare again.
PixelPass SelectAlphaTestPass(DepthCompare compare) {
  switch (compare) {
    case DepthCompare::Never:
      return &AlphaTest<DepthCompare::Never>;
    case DepthCompare::Less:
      return &AlphaTest<DepthCompare::Less>;
    case DepthCompare::Equal:
      return &AlphaTest<DepthCompare::Equal>;
    case DepthCompare::LessEqual:
      return &AlphaTest<DepthCompare::LessEqual>;
    case DepthCompare::Greater:
      return &AlphaTest<DepthCompare::Greater>;
    case DepthCompare::NotEqual:
      return &AlphaTest<DepthCompare::NotEqual>;
    case DepthCompare::GreaterEqual:
      return &AlphaTest<DepthCompare::GreaterEqual>;
    case DepthCompare::Always:
      return &AlphaTest<DepthCompare::Always>;
  }
  // Reached only by a value outside the enumeration, which then rejects nothing.
  return &AlphaTest<DepthCompare::Always>;
}

}  // namespace pipeline
