#include "platform/d3dm/pipeline/texture_combiner.h"

#include <memory>

namespace pipeline {
namespace {

template <CombineOp OP>
inline uint32_t Channel(uint32_t a, uint32_t b) {
  switch (OP) {
    case CombineOp::SelectArg1:
      return a;
    case CombineOp::SelectArg2:
      return b;
    case CombineOp::Modulate:
      return MulDiv255(a, b);
    case CombineOp::Add: {
      const uint32_t s = a + b;
      return s > 255u ? 255u : s;
    }
    case CombineOp::DotProduct3:
      return a;  // not an alpha operation; handled per pixel
  }
  return a;
}

template <CombineOp CO, CombineOp AO>
inline uint32_t Combine(uint32_t c1, uint32_t c2, uint32_t a1, uint32_t a2) {
  if (CO == CombineOp::DotProduct3) return Dot3(c1, c2) * 0x01010101u;
  const uint32_t r = Channel<CO>((c1 >> 16) & 255u, (c2 >> 16) & 255u);
  const uint32_t g = Channel<CO>((c1 >> 8) & 255u, (c2 >> 8) & 255u);
  const uint32_t b = Channel<CO>(c1 & 255u, c2 & 255u);
  const uint32_t a = Channel<AO>(a1 >> 24, a2 >> 24);
  return a << 24 | r << 16 | g << 8 | b;
}

template <int STAGE, CombineOp CO, CombineOp AO>
bool CombinePass(PixelContext& ctx) {
  const StageSetup& st = ctx.stages[STAGE];
  const int32_t n = ctx.batch->pixelCount;
  const uint32_t* c1 = st.colorArg1;
  const uint32_t* c2 = st.colorArg2;
  const uint32_t* a1 = st.alphaArg1;
  const uint32_t* a2 = st.alphaArg2;
  uint32_t* out = st.result;
  for (int32_t i = 0; i < n; ++i) out[i] = Combine<CO, AO>(c1[i], c2[i], a1[i], a2[i]);
  return true;
}

template <int STAGE, CombineOp CO>
PixelPass ForAlpha(CombineOp alphaOp) {
  switch (alphaOp) {
    case CombineOp::SelectArg1:
      return &CombinePass<STAGE, CO, CombineOp::SelectArg1>;
    case CombineOp::SelectArg2:
      return &CombinePass<STAGE, CO, CombineOp::SelectArg2>;
    case CombineOp::Modulate:
      return &CombinePass<STAGE, CO, CombineOp::Modulate>;
    case CombineOp::Add:
      return &CombinePass<STAGE, CO, CombineOp::Add>;
    case CombineOp::DotProduct3:
      return &CombinePass<STAGE, CO, CombineOp::SelectArg1>;
  }
  return &CombinePass<STAGE, CO, CombineOp::SelectArg1>;
}

template <int STAGE>
PixelPass ForColor(CombineOp colorOp, CombineOp alphaOp) {
  switch (colorOp) {
    case CombineOp::SelectArg1:
      return ForAlpha<STAGE, CombineOp::SelectArg1>(alphaOp);
    case CombineOp::SelectArg2:
      return ForAlpha<STAGE, CombineOp::SelectArg2>(alphaOp);
    case CombineOp::Modulate:
      return ForAlpha<STAGE, CombineOp::Modulate>(alphaOp);
    case CombineOp::Add:
      return ForAlpha<STAGE, CombineOp::Add>(alphaOp);
    case CombineOp::DotProduct3:
      // The dot product fills alpha too; the alpha operation plays no part.
      return &CombinePass<STAGE, CombineOp::DotProduct3, CombineOp::SelectArg1>;
  }
  return ForAlpha<STAGE, CombineOp::SelectArg1>(alphaOp);
}

}  // namespace

PixelPass SelectCombinerPass(int32_t stage, CombineOp colorOp, CombineOp alphaOp) {
  return stage == 0 ? ForColor<0>(colorOp, alphaOp) : ForColor<1>(colorOp, alphaOp);
}

uint32_t CombinePixel(CombineOp colorOp, CombineOp alphaOp, uint32_t c1, uint32_t c2, uint32_t a1,
                      uint32_t a2) {
  uint32_t args[4] = {c1, c2, a1, a2};
  uint32_t out = 0;
  // Runs the selected pass on a one-pixel batch, so callers see the real code path.
  std::unique_ptr<PixelBatch> one(new PixelBatch());
  one->pixelCount = 1;
  PixelContext ctx{};
  ctx.batch = one.get();
  ctx.stages[0].colorArg1 = &args[0];
  ctx.stages[0].colorArg2 = &args[1];
  ctx.stages[0].alphaArg1 = &args[2];
  ctx.stages[0].alphaArg2 = &args[3];
  ctx.stages[0].result = &out;
  SelectCombinerPass(0, colorOp, alphaOp)(ctx);
  return out;
}

}  // namespace pipeline
