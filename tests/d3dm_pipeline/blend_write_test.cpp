// The one-pass blend into a 5-6-5 target against the passes it stands for (target
// read, source and destination factors, blend, write), run on the same batches:
// every target and depth value must come out the same, whatever the rows' lengths,
// their ends at the target's edge, the live pixels, and fragments that leave the
// target as it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "platform/d3dm/pipeline/output_stage.h"

namespace {

using namespace pipeline;

constexpr int32_t kTargetWidth = 37, kTargetHeight = 24;

struct Target {
  std::vector<uint16_t> color, depth;
};

void RunPasses(const std::vector<PixelPass>& passes, const PixelBatch& input, Target& target) {
  auto batch = std::make_unique<PixelBatch>(input);
  PixelContext ctx{};
  ctx.batch = batch.get();
  ctx.color = reinterpret_cast<uint8_t*>(target.color.data());
  ctx.colorPitch = kTargetWidth * 2;
  ctx.depth = target.depth.data();
  ctx.depthPitch = kTargetWidth * 2;
  ctx.fragment = batch->current;
  for (PixelPass pass : passes) pass(ctx);
}

TEST(BlendWrite, OnePassWritesWhatTheSeparatePassesWrite) {
  struct Pair {
    BlendFactor src, dst;
  };
  const Pair pairs[] = {{BlendFactor::One, BlendFactor::InvSrcColor},
                        {BlendFactor::One, BlendFactor::One},
                        {BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha}};
  std::mt19937 random(21);
  for (const Pair& pair : pairs) {
    for (bool depthWrite : {false, true}) {
      const PixelPass fused =
          SelectBlendWritePass(TargetLayout::R5G6B5, pair.src, pair.dst, depthWrite);
      if (fused == nullptr) GTEST_SKIP() << "no one-pass blend on this build";
      const std::vector<PixelPass> separate = {SelectReadDestPass(TargetLayout::R5G6B5),
                                               SelectSrcFactorPass(pair.src),
                                               SelectDestFactorPass(pair.dst), &BlendPass,
                                               SelectWritePass(TargetLayout::R5G6B5, depthWrite)};
      for (int trial = 0; trial < 200; ++trial) {
        auto batch = std::make_unique<PixelBatch>();
        batch->rowCount = 0;
        batch->pixelCount = 0;
        for (int32_t y = 0; y < kTargetHeight && batch->pixelCount < kBatchPixels - 40; ++y) {
          if (random() % 3 == 0) continue;
          // Rows of 1 to 37 pixels, a third of them ending at the target's right edge.
          const int32_t count = 1 + static_cast<int32_t>(random() % kTargetWidth);
          const int32_t x = random() % 3 == 0
                                ? kTargetWidth - count
                                : static_cast<int32_t>(random() % (kTargetWidth - count + 1));
          batch->rows[batch->rowCount++] = BatchRow{y, x, count, batch->pixelCount};
          batch->pixelCount += count;
        }
        for (int32_t i = 0; i < kBatchStorage; ++i) {
          uint32_t fragment = static_cast<uint32_t>(random());
          switch (random() % 4) {
            case 0:
              fragment &= 0xFF000000u;  // black
              break;
            case 1:
              fragment &= 0x00FFFFFFu;  // transparent
              break;
            default:
              break;
          }
          batch->current[i] = fragment;
          batch->live[i] = random() % 5 != 0;
          batch->depth[i] = static_cast<uint16_t>(random());
        }
        Target start;
        for (int32_t i = 0; i < kTargetWidth * kTargetHeight; ++i) {
          start.color.push_back(static_cast<uint16_t>(random()));
          start.depth.push_back(static_cast<uint16_t>(random()));
        }
        Target want = start, got = start;
        RunPasses(separate, *batch, want);
        RunPasses({fused}, *batch, got);
        ASSERT_EQ(got.color, want.color) << "pair " << &pair - pairs << " trial " << trial;
        ASSERT_EQ(got.depth, want.depth) << "pair " << &pair - pairs << " trial " << trial;
      }
    }
  }
}

}  // namespace
