/*
 * Checks the no-filter, point and box converters on small blocks whose pixel values reveal which
 * source pixels reached each destination pixel. Some tests go through RunBlitJob, which picks the
 * converter; others build a DirectJob and call one filter, so that a kDeclined answer is visible
 * instead of being passed on to the next converter. The packed box routines are fetched by format
 * and compared with a plain per-channel reference, while formats without one, colour keys, format
 * changes and dithering exercise the float path.
 */
#include <gtest/gtest.h>

#include <vector>

#include "blit_test_support.h"
#include "texlib/blit_dispatch.h"
#include "texlib/box_halve.h"
#include "texlib/converters.h"

namespace {

// An A8R8G8B8 block whose pixel (x, y, z) holds blue x, green y, red z and alpha 255,
// so every destination pixel tells which source pixel it came from.
Block Numbered(uint32_t w, uint32_t h, uint32_t d = 1) {
  Block b(D3DMFMT_A8R8G8B8, 4, w, h, d);
  // Each coordinate has eight bits to itself, so sides must stay at or below 256: an x of 256
  // would spill into green and read as y + 1.
  for (uint32_t z = 0; z < d; ++z)
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) b.Set(x, y, z, 0xFF000000u | z << 16 | y << 8 | x);
  return b;
}

TEST(FilterNone, CropsAndPadsWithTransparentBlack) {
  Block src = Numbered(2, 3);
  Block big(D3DMFMT_A8R8G8B8, 4, 4, 5);
  // A non-zero fill shows whether the padding is really written; pixels the filter skipped would
  // keep 0x12345678.
  big.Fill(0x12345678);
  BlitJob job{};
  ASSERT_EQ(RunBlitJob(job, big.desc, src.desc, FILTER_NONE), 0);
  for (uint32_t y = 0; y < 5; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      // Source pixels have alpha 255, so even source pixel (0, 0), which is 0xFF000000, differs
      // from the padding value 0.
      const uint32_t want = x < 2 && y < 3 ? src.Get(x, y) : 0u;
      EXPECT_EQ(big.Get(x, y), want) << x << "," << y;
    }
  }
  // Now the source is larger than the destination: the top left 2x2 corner must arrive unscaled.
  Block src4 = Numbered(4, 4);
  Block small(D3DMFMT_A8R8G8B8, 4, 2, 2);
  ASSERT_EQ(RunBlitJob(job, small.desc, src4.desc, FILTER_NONE), 0);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 2; ++x) EXPECT_EQ(small.Get(x, y), src4.Get(x, y));
}

TEST(FilterNone, PadsMissingSlices) {
  Block src = Numbered(2, 2, 1);
  Block dst(D3DMFMT_A8R8G8B8, 4, 2, 2, 3);
  // All ones, so slices 1 and 2 read as zero only if the filter clears them.
  dst.Fill(0xFFFFFFFF);
  DirectJob j(dst, src, FILTER_NONE);
  ASSERT_EQ(FilterNone(j.job), 0);
  EXPECT_EQ(dst.Get(1, 1, 0), src.Get(1, 1));
  EXPECT_EQ(dst.Get(0, 0, 1), 0u);
  EXPECT_EQ(dst.Get(1, 1, 2), 0u);
}

TEST(FilterPoint, TakesTheTruncatedSixteenSixteenPosition) {
  struct Case {
    uint32_t from, to;
    std::vector<uint32_t> taken;
  };
  // The step is (from << 16) / to and the position is cut to its integer part, with no half-pixel
  // offset. For 3 to 4 the step is 49152, giving 0, 49152, 98304 and 147456, which are pixels 0,
  // 0, 1 and 2. Sampling at pixel centres would take 0, 1, 1, 2 instead.
  const Case cases[] = {
      {3, 4, {0, 0, 1, 2}}, {4, 3, {0, 1, 2}}, {8, 3, {0, 2, 5}}, {1, 3, {0, 0, 0}}};
  for (const Case& c : cases) {
    // The same steps along x and y.
    Block src = Numbered(c.from, c.from);
    Block dst(D3DMFMT_A8R8G8B8, 4, c.to, c.to);
    BlitJob job{};
    ASSERT_EQ(RunBlitJob(job, dst.desc, src.desc, FILTER_POINT), 0);
    for (uint32_t y = 0; y < c.to; ++y)
      for (uint32_t x = 0; x < c.to; ++x)
        EXPECT_EQ(dst.Get(x, y), src.Get(c.taken[x], c.taken[y])) << c.from << "->" << c.to;
  }
  // Depth steps the same way: 4 slices into 2 is a step of exactly 2.0.
  Block src = Numbered(2, 2, 4);
  Block dst(D3DMFMT_A8R8G8B8, 4, 2, 2, 2);
  DirectJob j(dst, src, FILTER_POINT);
  ASSERT_EQ(FilterPoint(j.job), 0);
  EXPECT_EQ(dst.Get(1, 0, 1), src.Get(1, 0, 2));  // slice 1 takes source slice 2
}

TEST(FilterPoint, RefusesSizesThatOverflowTheSteps) {
  // 65536 << 16 is 2^32 and does not fit in 32 bits, while 65535 << 16 is 0xFFFF0000 and does. The
  // pair pins the limit from both sides, and one-byte A8 pixels in a single column keep the blocks
  // small.
  Block tall(D3DMFMT_A8, 1, 1, 65536);
  Block dst(D3DMFMT_A8, 1, 1, 2);
  DirectJob j(dst, tall, FILTER_POINT);
  EXPECT_EQ(FilterPoint(j.job), kDeclined);
  Block ok(D3DMFMT_A8, 1, 1, 65535);
  DirectJob k(dst, ok, FILTER_POINT);
  EXPECT_EQ(FilterPoint(k.job), 0);
}

TEST(FilterPoint, EmptySourceIsDeclined) {
  Block src(D3DMFMT_A8R8G8B8, 4, 2, 2), dst(D3DMFMT_A8R8G8B8, 4, 2, 2);
  // Only the rectangle becomes empty; the surface box keeps its 2x2 size. With no source pixel to
  // sample, the filter has to decline and not read pixel 0.
  src.desc.rectBox.right = 0;
  DirectJob j(dst, src, FILTER_POINT);
  EXPECT_EQ(FilterPoint(j.job), kDeclined);
}

// Float-path averages: R8G8B8 has no packed routine.
TEST(FilterBox2D, OddSizesDropTheLastColumnAndRow) {
  Block src(D3DMFMT_R8G8B8, 3, 5, 3);
  // Column 4 and row 2 have no partner in a 5x3 to 2x1 halving. They are white, so including any
  // of them would lift the averages far above the 52 that the other pixels reach at most.
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x)
      src.Set(x, y, 0, (x == 4 || y == 2) ? 0xFFFFFF : 4 * x + 40 * y);
  Block dst(D3DMFMT_R8G8B8, 3, 2, 1);
  BlitJob job{};
  ASSERT_EQ(RunBlitJob(job, dst.desc, src.desc, FILTER_BOX), 0);
  EXPECT_EQ(dst.Get(0, 0) & 0xFF, 22u);  // (0 + 4 + 40 + 44) / 4
  EXPECT_EQ(dst.Get(1, 0) & 0xFF, 30u);  // (8 + 12 + 48 + 52) / 4
}

TEST(FilterBox2D, SingleColumnAveragesVerticalNeighbours) {
  Block src(D3DMFMT_R8G8B8, 3, 1, 4);
  // Both pairs average to a half, 15.5 and 227.5, so adding 0.5 lands right on an integer and the
  // last float bit can decide the result.
  const uint32_t blues[4] = {10, 21, 200, 255};
  for (uint32_t y = 0; y < 4; ++y) src.Set(0, y, 0, blues[y]);
  Block dst(D3DMFMT_R8G8B8, 3, 1, 2);
  BlitJob job{};
  ASSERT_EQ(RunBlitJob(job, dst.desc, src.desc, FILTER_BOX), 0);
  const float k = 1.0f / 255.0f;
  for (uint32_t y = 0; y < 2; ++y) {
    const float a = static_cast<float>(blues[2 * y]) * k,
                b = static_cast<float>(blues[2 * y + 1]) * k;
    // With one column the left and right samples are the same pixel, so each counts twice. The
    // additions keep this order because another grouping may round differently and change the
    // stored byte.
    const float avg = (((a + a) + b) + b) * 0.25f;
    EXPECT_EQ(dst.Get(0, y) & 0xFF, static_cast<uint32_t>(avg * 255.0f + 0.5f));
  }
}

TEST(FilterBox2D, DeclinesWhatIsNotAHalving) {
  Block src3(D3DMFMT_A8R8G8B8, 4, 3, 3), dst2(D3DMFMT_A8R8G8B8, 4, 2, 2);
  // 3 / 2 rounds down to 1, not 2, so this is no halving even though the destination is smaller.
  DirectJob a(dst2, src3, FILTER_BOX);
  EXPECT_EQ(FilterBox2D(a.job), kDeclined);
  EXPECT_EQ(FilterBox3D(a.job), kDeclined);
  EXPECT_EQ(a.job.source->width, 3u);  // nothing narrowed on a refusal
  Block src4(D3DMFMT_A8R8G8B8, 4, 4, 4);
  // The sizes do halve here, so the refusal comes from the filter word alone.
  DirectJob b(dst2, src4, FILTER_POINT);
  EXPECT_EQ(FilterBox2D(b.job), kDeclined);
}

TEST(FilterBox2D, PackedArgbRoundsHalfUpAndDitherTakesTheFloatPath) {
  // Four 2x2 quads side by side: blue 0,0,1,1 / 1,0,0,0 / 255 x4 / 1,1,1,0.
  const uint32_t quads[4][4] = {{0, 0, 1, 1}, {1, 0, 0, 0}, {255, 255, 255, 255}, {1, 1, 1, 0}};
  Block src(D3DMFMT_A8R8G8B8, 4, 8, 2);
  // Quad q covers columns 2q and 2q + 1; bit 0 of i picks the column and bit 1 the row.
  for (uint32_t q = 0; q < 4; ++q)
    for (uint32_t i = 0; i < 4; ++i) src.Set(2 * q + (i & 1), i >> 1, 0, 0xFF000000 | quads[q][i]);
  Block dst(D3DMFMT_A8R8G8B8, 4, 4, 1);
  BlitJob job{};
  ASSERT_EQ(RunBlitJob(job, dst.desc, src.desc, FILTER_BOX), 0);
  // Sums of 2, 1, 1020 and 3, each plus 2 and shifted right by 2, give 1, 0, 255 and 1.
  const uint32_t packed[4] = {1, 0, 255, 1};
  for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(dst.Get(x, 0), 0xFF000000 | packed[x]) << x;
  // Dithered: 0.5 + d, 0.25 + d, 255, 0.75 + d with d of matrix row 0 (15 7 13 5).
  ASSERT_EQ(RunBlitJob(job, dst.desc, src.desc, FILTER_BOX | FILTER_DITHER), 0);
  // The dithered values 1.47, 0.72, 255.84 and 1.09 are truncated. They equal the packed results,
  // so this picture cannot tell the two paths apart; the next one does.
  const uint32_t dithered[4] = {1, 0, 255, 1};
  for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(dst.Get(x, 0) & 0xFF, dithered[x]) << x;
  Block src2(D3DMFMT_A8R8G8B8, 4, 8, 2);
  for (uint32_t x = 0; x < 8; ++x) src2.Set(x, 0, 0, 0xFF000001);  // 1,1,0,0 in every quad
  ASSERT_EQ(RunBlitJob(job, dst.desc, src2.desc, FILTER_BOX | FILTER_DITHER), 0);
  // Every quad averages 0.5, which the packed routine would round to 1 in all four columns. The
  // alternating result proves that the dither flag led to the float path.
  const uint32_t row0[4] = {1, 0, 1, 0};  // 0.5 + (0.97, 0.47, 0.84, 0.34)
  for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(dst.Get(x, 0) & 0xFF, row0[x]) << x;
}

TEST(FilterBox2D, FloatPathCases) {
  // Keyed pixels count as transparent black in the average.
  Block keyed(D3DMFMT_A8R8G8B8, 4, 4, 4);
  keyed.Fill(0xFFFFFFFF);
  keyed.Set(0, 0, 0, 0xFF000000);
  // The key must match the whole pixel, alpha included. If it were ignored, pixel (0, 0) would
  // keep its alpha of 255 and the averaged alpha would be 0xFF, not 0xBF.
  keyed.desc.colorKey = 0xFF000000;
  Block dst(D3DMFMT_A8R8G8B8, 4, 2, 2);
  BlitJob job{};
  ASSERT_EQ(RunBlitJob(job, dst.desc, keyed.desc, FILTER_BOX), 0);
  EXPECT_EQ(dst.Get(0, 0), 0xBFBFBFBFu);  // 0.75 * 255 + 0.5 = 191.75
  EXPECT_EQ(dst.Get(1, 1), 0xFFFFFFFFu);
  // ARGB into XRGB: formats differ, the float path clears the X byte.
  Block argb(D3DMFMT_A8R8G8B8, 4, 2, 2);
  argb.Fill(0x80402010);
  Block xrgb(D3DMFMT_X8R8G8B8, 4, 1, 1);
  ASSERT_EQ(RunBlitJob(job, xrgb.desc, argb.desc, FILTER_BOX), 0);
  // The source is uniform, so averaging changes nothing: the colour arrives as it was, not scaled
  // by the alpha of 0x80.
  EXPECT_EQ(xrgb.Get(0, 0), 0x00402010u);
}

// Reference for the packed routines: every channel (c00 + c01 + c10 + c11 + 2) >> 2.
struct PackedCase {
  int32_t format;
  uint32_t bytes;
  // Unused X bits are not listed, so the reference leaves them zero and a routine that copied them
  // through would fail.
  std::vector<std::pair<uint32_t, uint32_t>> fields;  // shift, bits
};

uint32_t Reference(const PackedCase& c, const uint32_t (&p)[4]) {
  uint32_t out = 0;
  for (auto [shift, bits] : c.fields) {
    const uint32_t mask = (1u << bits) - 1u;
    // Starting at 2 rounds halves up. The result still fits its field: four 5-bit maxima give (124
    // + 2) >> 2 = 31, so no channel carries into its neighbour.
    uint32_t sum = 2;
    for (uint32_t v : p) sum += (v >> shift) & mask;
    out |= (sum >> 2) << shift;
  }
  return out;
}

TEST(BoxHalvePacked, EveryRoutineMatchesThePerChannelAverage) {
  const PackedCase cases[] = {
      {D3DMFMT_A8R8G8B8, 4, {{24, 8}, {16, 8}, {8, 8}, {0, 8}}},
      {D3DMFMT_X8R8G8B8, 4, {{16, 8}, {8, 8}, {0, 8}}},
      {D3DMFMT_R5G6B5, 2, {{11, 5}, {5, 6}, {0, 5}}},
      {D3DMFMT_X1R5G5B5, 2, {{10, 5}, {5, 5}, {0, 5}}},
      {D3DMFMT_A1R5G5B5, 2, {{15, 1}, {10, 5}, {5, 5}, {0, 5}}},
      {D3DMFMT_A4R4G4B4, 2, {{12, 4}, {8, 4}, {4, 4}, {0, 4}}},
      {D3DMFMT_R3G3B2, 1, {{5, 3}, {2, 3}, {0, 2}}},
      {D3DMFMT_A8R3G3B2, 2, {{8, 8}, {5, 3}, {2, 3}, {0, 2}}},
      {D3DMFMT_X4R4G4B4, 2, {{8, 4}, {4, 4}, {0, 4}}},
      {D3DMFMT_A8, 1, {{0, 8}}},
  };
  for (const PackedCase& c : cases) {
    SCOPED_TRACE(c.format);
    // 78x4 source: random pixels, plus all-ones quads to exercise the carries; 39
    // output columns take the 8-pixel vector steps and a one-pixel tail.
    const uint32_t w = 78, h = 4;
    Block src(c.format, c.bytes, w, h), dst(c.format, c.bytes, w / 2, h / 2);
    // Seeding from the format number gives each format its own picture, the same on every run.
    uint32_t state = static_cast<uint32_t>(c.format) * 2654435761u;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        state = state * 1664525u + 1013904223u;
        src.Set(x, y, 0, x < 4 ? 0xFFFFFFFFu : state >> 3);
      }
    }
    DirectJob j(dst, src, FILTER_BOX);
    ASSERT_NE(FindBoxHalveRoutine(static_cast<uint32_t>(c.format)), nullptr);
    // The routine is called directly, so a float converter cannot stand in for it and hide a wrong
    // packed result.
    ASSERT_EQ(FindBoxHalveRoutine(static_cast<uint32_t>(c.format))(j.job), 0);
    for (uint32_t y = 0; y < h / 2; ++y) {
      for (uint32_t x = 0; x < w / 2; ++x) {
        const uint32_t p[4] = {src.Get(2 * x, 2 * y), src.Get(2 * x + 1, 2 * y),
                               src.Get(2 * x, 2 * y + 1), src.Get(2 * x + 1, 2 * y + 1)};
        ASSERT_EQ(dst.Get(x, y), Reference(c, p)) << x << "," << y;
      }
    }
  }
  // These formats must report no routine, which is how a caller knows to use another path.
  for (uint32_t format : {D3DMFMT_R8G8B8, D3DMFMT_A8P8, D3DMFMT_P8, D3DMFMT_UYVY, D3DMFMT_DXT1}) {
    EXPECT_EQ(FindBoxHalveRoutine(format), nullptr);
  }
}

TEST(FilterBox3D, HalvesInDepthAndDropsTheOddSlice) {
  Block src(D3DMFMT_A8, 1, 4, 4, 3);  // A8: alpha = 4 * slice + 1, slice 2 far off
  // Slices 0 and 1 hold 1 and 5. Slice 2 is the odd one out and holds 255, so it would show up in
  // the average at once.
  for (uint32_t z = 0; z < 3; ++z)
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x) src.Set(x, y, z, z == 2 ? 255 : 4 * z + 1);
  Block dst(D3DMFMT_A8, 1, 2, 2, 1);
  BlitJob job{};
  ASSERT_EQ(RunBlitJob(job, dst.desc, src.desc, FILTER_BOX), 0);
  EXPECT_EQ(dst.Get(1, 1), 3u);  // (1 * 4 + 5 * 4) / 8
  // Same depth: not a halving in depth, neither box filter takes it.
  Block same(D3DMFMT_A8, 1, 2, 2, 2);
  Block src2(D3DMFMT_A8, 1, 4, 4, 2);
  DirectJob j(same, src2, FILTER_BOX);
  EXPECT_EQ(FilterBox2D(j.job), kDeclined);
  EXPECT_EQ(FilterBox3D(j.job), kDeclined);
}

}  // namespace
