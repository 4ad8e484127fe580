/*
 * Runs the linear and triangle resampling filters, in their 2D and volume forms, and checks both
 * the pixels and the order of row reads and writes. RunFilter wraps two float Volumes in
 * FloatCodecs that share one JobLog, so every write records how many rows had been read before it.
 * Expected colours come from hand-worked weights, or from reference functions that apply the same
 * tap tables directly and in the same order of operations. A JobLog keeps counting over several
 * runs, so tests that check counts start with a fresh one. The remaining tests send 8-bit surfaces
 * through RunBlitJob and the real codecs.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/pixel_codec.h"
#include "texlib/blit_dispatch.h"
#include "texlib/converters.h"
#include "texlib/filter_taps.h"

namespace {

// What happened to a pair of float codecs during one job.
struct JobLog {
  // Both codecs of a job add to this count, so a read from the destination would show up here too.
  uint32_t reads = 0;
  struct Write {
    uint32_t y, z;
    uint32_t readsBefore;  // source rows read when this row was written
  };
  // Kept in the order the rows were written, which some tests check.
  std::vector<Write> writes;
};

// A block of float colours, row after row, slice after slice.
struct Volume {
  uint32_t width, height, depth;
  std::vector<Color4> pixels;

  // Pixels start at -1, outside the 0 to 1 colours the tests use, so a destination pixel that was
  // never written can not pass for a result. The first factor is widened to size_t so that the
  // product is not computed in 32 bits.
  Volume(uint32_t w, uint32_t h, uint32_t d)
      : width(w), height(h), depth(d), pixels(size_t{w} * h * d, Color4{-1, -1, -1, -1}) {}
  Color4& at(uint32_t x, uint32_t y, uint32_t z) {
    return pixels[(size_t{z} * height + y) * width + x];
  }
};

// Only the boxes are filled in, because FloatCodec fetches the pixels itself. A box is left, top,
// right, bottom, front, back, with the end values exclusive.
SurfaceDesc DescribeVolume(const Volume& v) {
  SurfaceDesc desc{};
  const int32_t w = static_cast<int32_t>(v.width), h = static_cast<int32_t>(v.height),
                d = static_cast<int32_t>(v.depth);
  desc.surfaceBox = SurfaceBox{0, 0, w, h, 0, d};
  desc.rectBox = desc.surfaceBox;
  return desc;
}

// Reads and writes a Volume exactly, so filter arithmetic can be checked bit for bit,
// and logs the row traffic.
class FloatCodec final : public PixelCodec {
 public:
  // The codec keeps references, so the volume and the log must outlive it.
  FloatCodec(Volume& volume, JobLog& log)
      : PixelCodec(DescribeVolume(volume), 0), volume_(volume), log_(log) {}
  void ReadRow(uint32_t y, uint32_t z, Color4* out) override {
    // Copying from column 0 is right because the described rectangle covers the whole volume.
    std::memcpy(out, &volume_.at(0, y, z), sizeof(Color4) * width);
    ++log_.reads;
  }
  void WriteRow(uint32_t y, uint32_t z, const Color4* in) override {
    std::memcpy(&volume_.at(0, y, z), in, sizeof(Color4) * width);
    // Storing the read count with each row lets a test tell how early the row was finished.
    log_.writes.push_back({y, z, log_.reads});
  }

 private:
  Volume& volume_;
  JobLog& log_;
};

using Converter = int32_t (*)(BlitJob&);

// Runs one converter on float volumes and returns its result.
int32_t RunFilter(Converter converter, Volume& source, Volume& dest, uint32_t filter, JobLog& log) {
  FloatCodec sourceCodec(source, log);
  FloatCodec destCodec(dest, log);
  // The converter is called without the dispatcher, so the test sees its own result, a decline
  // included.
  BlitJob job{&sourceCodec, &destCodec, filter};
  return converter(job);
}

Color4 Grey(float v) {
  return Color4{v, v, v, v};
}

// Dyadic values so that products with the dyadic weights of the small cases are exact.
void FillRamp(Volume& v) {
  for (uint32_t z = 0; z < v.depth; ++z)
    for (uint32_t y = 0; y < v.height; ++y)
      for (uint32_t x = 0; x < v.width; ++x) {
        // Pixels stay distinct up to 8 columns and 8 rows: (1, 1, 1) gives 73 / 1024. Values in
        // 1024ths times weights in 16ths need far fewer than the 24 significant bits of a float,
        // so nothing is rounded.
        const float base = static_cast<float>(x + 8 * y + 64 * z) / 1024.0f;
        v.at(x, y, z) = Color4{base, base + 0.25f, base + 0.5f, 1.0f};
      }
}

// Compares without tolerance, so it suits results that are exact or that were added up in the same
// order on both sides.
void ExpectSameColor(const Color4& got, const Color4& want, const char* what) {
  EXPECT_EQ(got.r, want.r) << what;
  EXPECT_EQ(got.g, want.g) << what;
  EXPECT_EQ(got.b, want.b) << what;
  EXPECT_EQ(got.a, want.a) << what;
}

// Starts at zero and adds the terms in the order given, the way ReferenceTriangle accumulates a
// pixel.
Color4 Mix(std::initializer_list<std::pair<float, Color4>> terms) {
  Color4 sum{0, 0, 0, 0};
  for (const auto& t : terms) sum = AddColor(ScaleColor(t.second, t.first), sum);
  return sum;
}

TEST(ResampleFilters, DeclineJobsThatAreNotTheirs) {
  struct Case {
    Converter converter;
    uint32_t filter;
    uint32_t sourceDepth, destDepth;
    int32_t result;
  };
  // The 2D forms take only jobs of depth 1 on both sides, and the linear forms insist on the
  // linear filter. The triangle forms do not look at the filter kind: they accept FILTER_POINT and
  // FILTER_NONE as well.
  const Case cases[] = {
      {FilterLinear2D, FILTER_POINT, 1, 1, kDeclined},
      {FilterLinear2D, FILTER_TRIANGLE, 1, 1, kDeclined},
      {FilterLinear2D, FILTER_LINEAR, 2, 2, kDeclined},
      {FilterLinear3D, FILTER_BOX, 2, 4, kDeclined},
      {FilterLinear3D, FILTER_LINEAR, 2, 4, 0},
      {FilterLinear2D, FILTER_LINEAR, 1, 1, 0},
      {FilterTriangle2D, FILTER_LINEAR, 2, 1, kDeclined},
      {FilterTriangle2D, FILTER_POINT, 1, 1, 0},
      {FilterTriangle3D, FILTER_NONE, 2, 4, 0},
  };
  for (const Case& c : cases) {
    Volume source(3, 3, c.sourceDepth), dest(2, 2, c.destDepth);
    FillRamp(source);
    JobLog log;
    EXPECT_EQ(RunFilter(c.converter, source, dest, c.filter, log), c.result)
        << "filter " << c.filter;
    if (c.result == kDeclined) {
      // A declined job must leave the destination untouched, so that it can still be handed to
      // another converter.
      EXPECT_TRUE(log.writes.empty());
    }
  }
}

TEST(ResampleFilters, EmptyDestinationSucceedsWithoutWritingAndEmptySourceFails) {
  const Converter converters[] = {FilterLinear2D, FilterLinear3D, FilterTriangle2D,
                                  FilterTriangle3D};
  for (Converter converter : converters) {
    for (const auto& sizes : {std::vector<uint32_t>{0, 2}, {2, 0}}) {
      // One round has no columns and the other no rows; each must end the job before any source
      // row is read.
      Volume source(4, 4, 1), dest(sizes[0], sizes[1], 1);
      JobLog log;
      EXPECT_EQ(RunFilter(converter, source, dest, FILTER_LINEAR, log), 0);
      EXPECT_TRUE(log.writes.empty());
      EXPECT_EQ(log.reads, 0u);
    }
    // Without source pixels there is nothing to sample, and the tap builders give no table for a
    // source side of 0 either.
    Volume source(0, 4, 1), dest(2, 2, 1);
    JobLog log;
    EXPECT_EQ(RunFilter(converter, source, dest, FILTER_LINEAR, log), kDeclined);
    EXPECT_TRUE(log.writes.empty());
  }
}

TEST(ResampleFilters, EmptyDestinationThroughTheDispatcher) {
  uint8_t sourceBits[4 * 4 * 4] = {};
  uint8_t destBits[16] = {0x5A};
  SurfaceDesc source{};
  source.bits = sourceBits;
  source.format = D3DMFMT_A8R8G8B8;
  source.rowPitch = 16;
  source.surfaceBox = SurfaceBox{0, 0, 4, 4, 0, 1};
  source.rectBox = source.surfaceBox;
  SurfaceDesc dest = source;
  dest.bits = destBits;
  dest.surfaceBox = SurfaceBox{0, 0, 2, 2, 0, 1};
  // Left equals right while top and bottom still span one row, so the job is empty in width alone.
  dest.rectBox = SurfaceBox{1, 1, 1, 2, 0, 1};  // no columns
  for (uint32_t filter : {FILTER_LINEAR, FILTER_TRIANGLE, FILTER_BOX}) {
    BlitJob job{};
    EXPECT_EQ(RunBlitJob(job, dest, source, filter), 0);
    EXPECT_EQ(destBits[0], 0x5A);
  }
}

TEST(LinearFilter, ReductionBlendsTheGivenNeighbours) {
  // 8 x 2 -> 4 x 1: vertically both taps are row 0 (mirror) or rows 1 and 0 (wrap).
  for (uint32_t filter : {FILTER_LINEAR | FILTER_MIRROR, uint32_t{FILTER_LINEAR}}) {
    Volume source(8, 2, 1), dest(4, 1, 1);
    FillRamp(source);
    JobLog log;
    ASSERT_EQ(RunFilter(FilterLinear2D, source, dest, filter, log), 0);
    // An axis wraps unless its mirror flag is set, so the bare filter wraps on all of them.
    const bool wrap = filter == FILTER_LINEAR;
    const auto horizontal = [&](uint32_t y, uint32_t i) {
      // Destination i samples at 2 * i - 0.5, between sources 2 * i - 1 and 2 * i. For i = 0 the
      // left one is -1, which wraps to 7 or mirrors to 0.
      const uint32_t left = i == 0 ? (wrap ? 7 : 0) : 2 * i - 1;
      return Mix({{0.5f, source.at(left, y, 0)}, {0.5f, source.at(2 * i, y, 0)}});
    };
    for (uint32_t i = 0; i < 4; ++i) {
      const Color4 upper = horizontal(wrap ? 1 : 0, i);
      const Color4 lower = horizontal(0, i);
      const Color4 want = AddColor(ScaleColor(upper, 0.5f), ScaleColor(lower, 0.5f));
      ExpectSameColor(dest.at(i, 0, 0), want, wrap ? "wrap" : "mirror");
    }
    ASSERT_EQ(log.writes.size(), 1u);
  }
}

TEST(LinearFilter, EnlargementReadsEachSourceRowAboutOnce) {
  Volume source(4, 4, 1), dest(8, 8, 1);
  FillRamp(source);
  JobLog log;
  ASSERT_EQ(RunFilter(FilterLinear2D, source, dest, FILTER_LINEAR | FILTER_MIRROR, log), 0);
  // The destination rows use the source pairs 0-0, 0-1, 0-1, 1-2, 1-2, 2-3, 2-3 and 3-3. Fetching
  // both rows each time would take 16 reads, so the limit holds only if rows are kept from one
  // pair to the next.
  EXPECT_LE(log.reads, 6u);  // rows 0, 0, 1, 2, 3, 3
  ASSERT_EQ(log.writes.size(), 8u);
  for (uint32_t y = 0; y < 8; ++y) EXPECT_EQ(log.writes[y].y, y);
  // Row 1 of the result lies on source row 0 exactly, column 1 on source column 0.
  ExpectSameColor(dest.at(1, 1, 0), source.at(0, 0, 0), "on a source pixel");
  // Halfway between rows 0 and 1 and columns 0 and 1.
  const Color4 want = Mix({{0.25f, source.at(0, 0, 0)},
                           {0.25f, source.at(1, 0, 0)},
                           {0.25f, source.at(0, 1, 0)},
                           {0.25f, source.at(1, 1, 0)}});
  // The expected colour sums four products at once while the filter blends columns and then rows,
  // so the comparison allows a few units in the last place.
  for (const float Color4::*c : {&Color4::r, &Color4::g, &Color4::b, &Color4::a}) {
    EXPECT_FLOAT_EQ(dest.at(2, 2, 0).*c, want.*c);
  }
}

TEST(LinearFilter, VolumeWhoseDepthAloneChanges) {
  // Depth 2 -> 4 with mirroring: slices s0, s0, (s0 + s1) / 2, s1.
  Volume source(2, 2, 2), dest(2, 2, 4);
  FillRamp(source);
  JobLog log;
  // Only the depth mirrors here; columns and rows wrap, as they do in the plain FILTER_LINEAR runs
  // on the single planes below.
  ASSERT_EQ(RunFilter(FilterLinear3D, source, dest, FILTER_LINEAR | FILTER_MIRROR_W, log), 0);
  // The z taps are exact, so each slice is a 2D result scaled and summed exactly.
  Volume plane0(2, 2, 1), plane1(2, 2, 1), out0(2, 2, 1), out1(2, 2, 1);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 2; ++x) {
      plane0.at(x, y, 0) = source.at(x, y, 0);
      plane1.at(x, y, 0) = source.at(x, y, 1);
    }
  JobLog planeLog;
  ASSERT_EQ(RunFilter(FilterLinear2D, plane0, out0, FILTER_LINEAR, planeLog), 0);
  ASSERT_EQ(RunFilter(FilterLinear2D, plane1, out1, FILTER_LINEAR, planeLog), 0);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 2; ++x) {
      const Color4 a = out0.at(x, y, 0), b = out1.at(x, y, 0);
      // Slice 0 samples at depth -0.5, whose neighbours -1 and 0 both end up as source slice 0
      // with half the weight each.
      ExpectSameColor(dest.at(x, y, 0), AddColor(ScaleColor(a, 0.5f), ScaleColor(a, 0.5f)), "z0");
      ExpectSameColor(dest.at(x, y, 1), AddColor(ScaleColor(a, 1.0f), ScaleColor(b, 0.0f)), "z1");
      ExpectSameColor(dest.at(x, y, 2), AddColor(ScaleColor(a, 0.5f), ScaleColor(b, 0.5f)), "z2");
      // Slice 3 samples at depth 1 exactly; the neighbour past the end mirrors back to slice 1 and
      // carries no weight.
      ExpectSameColor(dest.at(x, y, 3), AddColor(ScaleColor(b, 1.0f), ScaleColor(b, 0.0f)), "z3");
    }
}

TEST(TriangleFilter, ReductionWeightsReachTheDestination) {
  // 8 x 1 -> 4 x 1 mirrored: destination 0 = 0.5 s0 + 0.4375 s1 + 0.0625 s2.
  Volume source(8, 1, 1), dest(4, 1, 1);
  FillRamp(source);
  JobLog log;
  // The height stays 1, and there the whole tent folds onto the single row with weight 1, so only
  // the horizontal weights show in the result.
  ASSERT_EQ(RunFilter(FilterTriangle2D, source, dest, FILTER_BOX | FILTER_MIRROR, log), 0);
  ExpectSameColor(dest.at(0, 0, 0),
                  Mix({{0.5f, source.at(0, 0, 0)},
                       {0.4375f, source.at(1, 0, 0)},
                       {0.0625f, source.at(2, 0, 0)}}),
                  "dest 0");
  // The last pixel mirrors the first: the same three weights in reverse order.
  ExpectSameColor(dest.at(3, 0, 0),
                  Mix({{0.0625f, source.at(5, 0, 0)},
                       {0.4375f, source.at(6, 0, 0)},
                       {0.5f, source.at(7, 0, 0)}}),
                  "dest 3");
  // Wrapping, source 0 also feeds destination 3 and source 7 destination 0.
  Volume wrapped(4, 1, 1);
  // Mirroring only the rows leaves the columns wrapping. Source 0 then no longer folds its 0.0625
  // back onto destination 0, whose weight for it falls from 0.5 to 0.4375.
  ASSERT_EQ(RunFilter(FilterTriangle2D, source, wrapped, FILTER_BOX | FILTER_MIRROR_V, log), 0);
  ExpectSameColor(wrapped.at(0, 0, 0),
                  Mix({{0.4375f, source.at(0, 0, 0)},
                       {0.4375f, source.at(1, 0, 0)},
                       {0.0625f, source.at(2, 0, 0)},
                       {0.0625f, source.at(7, 0, 0)}}),
                  "wrapped dest 0");
}

TEST(TriangleFilter, RowsAreWrittenOnceWhenTheirWeightCompletes) {
  // 36 -> 68 rows, wrapping: row 0 completes only with the last source row, and
  // row 67 never completes and is written last with the sums it holds.
  Volume source(1, 36, 1), dest(1, 68, 1);
  // With every source pixel at 1, a destination pixel equals the sum of the weights it received,
  // which makes the shortfall of row 67 visible.
  for (Color4& c : source.pixels) c = Grey(1.0f);
  JobLog log;
  // The mirror flag is for the columns only, so the rows wrap.
  ASSERT_EQ(RunFilter(FilterTriangle2D, source, dest, FILTER_TRIANGLE | FILTER_MIRROR_U, log), 0);
  // The triangle filter walks the source rows and hands each one on to the destination rows it
  // touches, so one read per row is enough.
  EXPECT_EQ(log.reads, 36u);
  ASSERT_EQ(log.writes.size(), 68u);
  std::vector<int> written(68, 0);
  for (const JobLog::Write& w : log.writes) ++written[w.y];
  for (uint32_t y = 0; y < 68; ++y) EXPECT_EQ(written[y], 1) << "row " << y;
  EXPECT_EQ(log.writes.back().y, 67u);
  for (const JobLog::Write& w : log.writes) {
    if (w.y == 0) {
      // Row 0 has to stay open through the whole job, because source row 35 wraps around to feed
      // it.
      EXPECT_EQ(w.readsBefore, 36u);
    }
  }
  // The final flush writes the row as it stands; it is not scaled up to a full weight.
  EXPECT_LT(dest.at(0, 67, 0).r, 1.0f - TentEpsilon());
  EXPECT_NEAR(dest.at(0, 67, 0).r, 0.9999892f, 2e-7f);
  // Memory in flight stays small: a row is written a few source rows after it opens.
  for (const JobLog::Write& w : log.writes) {
    // Rows near the ends are left out because of row 0, which waits for the far end of the source.
    if (w.y > 2 && w.y < 66) {
      // For row 34 the limit is 38 * 36 / 68 + 1 = 21 reads in whole numbers, and the last source
      // row whose tent touches it is row 19, the twentieth read.
      EXPECT_LE(w.readsBefore, (w.y + 4) * 36 / 68 + 1) << w.y;
    }
  }
}

TEST(TriangleFilter, ATentWiderThanTheImageWrapsOntoItself) {
  // 1 -> 2 wrapping feeds rows 1, 0, 1, 0; each ends with the whole colour.
  Volume source(1, 1, 1), dest(1, 2, 1);
  source.at(0, 0, 0) = Color4{0.5f, 0.25f, 0.75f, 1.0f};
  JobLog log;
  ASSERT_EQ(RunFilter(FilterTriangle2D, source, dest, FILTER_TRIANGLE | FILTER_MIRROR_U, log), 0);
  // Row 1 receives 0.25, then row 0 gets 0.75, and only then does row 1 get its other 0.75. Both
  // rows must stay open between their two taps, or one would be written too early or twice.
  ASSERT_EQ(log.writes.size(), 2u);
  for (uint32_t y = 0; y < 2; ++y) ExpectSameColor(dest.at(0, y, 0), source.at(0, 0, 0), "row");
}

TEST(TriangleFilter, VolumeWhoseDepthAloneChanges) {
  // 3 x 2 x 4 -> 3 x 2 x 2: equal width and height still blur; depth 4 -> 2 uses
  // 0.5 s0 + 0.4375 s1 + 0.0625 s2 and 0.0625 s1 + 0.4375 s2 + 0.5 s3.
  Volume source(3, 2, 4), dest(3, 2, 2);
  // Each slice has a single grey, 0.125 to 0.5, which the blur across width and height leaves
  // alone, so only the depth weights can change the result.
  for (uint32_t z = 0; z < 4; ++z)
    for (uint32_t y = 0; y < 2; ++y)
      for (uint32_t x = 0; x < 3; ++x) source.at(x, y, z) = Grey(0.125f * (z + 1));
  JobLog log;
  ASSERT_EQ(RunFilter(FilterTriangle3D, source, dest, FILTER_TRIANGLE | FILTER_MIRROR, log), 0);
  // Two rows in each of four slices, every one read once although a slice can feed both
  // destination slices.
  EXPECT_EQ(log.reads, 2u * 4u);
  ASSERT_EQ(log.writes.size(), 4u);
  // This comes to 0.1953125 for the first slice, and the second gives 0.4296875.
  const float want0 = 0.5f * 0.125f + 0.4375f * 0.25f + 0.0625f * 0.375f;
  const float want1 = 0.0625f * 0.25f + 0.4375f * 0.375f + 0.5f * 0.5f;
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x) {
      EXPECT_NEAR(dest.at(x, y, 0).g, want0, 1e-6f);
      EXPECT_NEAR(dest.at(x, y, 1).g, want1, 1e-6f);
    }
  // A pattern across x is blurred: 3 -> 3 mirrored, the middle column takes 1/8 of
  // each neighbour.
  Volume stripe(3, 1, 2), stripeOut(3, 1, 1);
  // Both slices hold the same stripe, so merging them into one does not disturb the horizontal
  // blur being checked.
  for (uint32_t z = 0; z < 2; ++z) {
    stripe.at(0, 0, z) = Grey(0.0f);
    stripe.at(1, 0, z) = Grey(1.0f);
    stripe.at(2, 0, z) = Grey(0.0f);
  }
  ASSERT_EQ(RunFilter(FilterTriangle3D, stripe, stripeOut, FILTER_TRIANGLE | FILTER_MIRROR, log),
            0);
  EXPECT_NEAR(stripeOut.at(1, 0, 0).r, 0.75f, 1e-6f);
  // The outer column is black itself and takes only an eighth of the white middle.
  EXPECT_NEAR(stripeOut.at(0, 0, 0).r, 0.125f, 1e-6f);
}

// Pseudo-random sizes and data: both volume filters reduce to their 2D forms exactly
// when the depth stays 1.
TEST(ResampleFilters, VolumeFormsMatchTheSliceFormsOnFlatJobs) {
  uint32_t seed = 12345;
  // Returns 1 to range, never 0, so no side of a volume is empty. The low bits of such a generator
  // repeat quickly, hence the shift by 8.
  const auto next = [&seed](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return 1 + (seed >> 8) % range;
  };
  for (int round = 0; round < 40; ++round) {
    const uint32_t sw = next(19), sh = next(19), dw = next(19), dh = next(19);
    // Four rounds in a row run through each combination of the two mirror bits.
    const uint32_t mirror = (round & 3) << 16;
    Volume source(sw, sh, 1);
    for (Color4& c : source.pixels) {
      // Braces evaluate the four calls from left to right, so the colours do not depend on the
      // compiler.
      c = Color4{next(255) / 255.0f, next(255) / 255.0f, next(255) / 255.0f, next(255) / 255.0f};
    }
    const struct {
      Converter flat, volume;
      uint32_t filter;
    } pairs[] = {{FilterTriangle2D, FilterTriangle3D, FILTER_TRIANGLE | mirror},
                 {FilterLinear2D, FilterLinear3D, FILTER_LINEAR | mirror}};
    for (const auto& p : pairs) {
      Volume flat(dw, dh, 1), volume(dw, dh, 1);
      JobLog log;
      ASSERT_EQ(RunFilter(p.flat, source, flat, p.filter, log), 0);
      // At depth 1 the linear taps name slice 0 twice with weight 0.5 and the tent has a single
      // tap of weight 1. Both leave a colour unchanged, so the bits can be required to match.
      ASSERT_EQ(RunFilter(p.volume, source, volume, p.filter, log), 0);
      for (size_t i = 0; i < flat.pixels.size(); ++i) {
        ASSERT_EQ(std::memcmp(&flat.pixels[i], &volume.pixels[i], sizeof(Color4)), 0)
            << sw << "x" << sh << " -> " << dw << "x" << dh << " filter " << p.filter;
      }
    }
  }
}

// Straightforward forms of both filters, straight from the tap tables: no row slots,
// no pending rows, no free list. The filters must match them bit for bit.
Volume ReferenceLinear(Volume& source, uint32_t dw, uint32_t dh, uint32_t filter) {
  const auto xt = BuildLinearTaps(source.width, dw, AxisWraps(filter, FILTER_MIRROR_U));
  const auto yt = BuildLinearTaps(source.height, dh, AxisWraps(filter, FILTER_MIRROR_V));
  Volume out(dw, dh, 1);
  for (uint32_t y = 0; y < dh; ++y)
    for (uint32_t x = 0; x < dw; ++x) {
      const LinearTap tx = xt[x], ty = yt[y];
      // Columns are blended first and rows second, with the index0 term in front. The results are
      // compared by their bits, so another order could round differently and fail.
      const auto row = [&](int32_t r) {
        return AddColor(ScaleColor(source.at(tx.index0, r, 0), tx.weight0),
                        ScaleColor(source.at(tx.index1, r, 0), tx.weight1));
      };
      out.at(x, y, 0) =
          AddColor(ScaleColor(row(ty.index0), ty.weight0), ScaleColor(row(ty.index1), ty.weight1));
    }
  return out;
}

// Entries differ in length, so the cursor can only step through them in source order. The taps are
// copied out, because the table is freed on return.
std::vector<std::vector<TentTap>> TentEntries(uint32_t s, uint32_t d, bool wrap) {
  const auto table = BuildTentTable(s, d, wrap);
  TentCursor cursor(table.get());
  std::vector<std::vector<TentTap>> entries(s);
  for (auto& e : entries) {
    const TentEntry entry = cursor.Next();
    for (uint32_t k = 0; k < entry.count; ++k) e.push_back(entry[k]);
  }
  return entries;
}

Volume ReferenceTriangle(Volume& source, uint32_t dw, uint32_t dh, uint32_t filter) {
  const auto xe = TentEntries(source.width, dw, AxisWraps(filter, FILTER_MIRROR_U));
  const auto ye = TentEntries(source.height, dh, AxisWraps(filter, FILTER_MIRROR_V));
  Volume out(dw, dh, 1);
  // A new Volume holds -1 in every pixel, which would otherwise be added to each sum.
  for (Color4& c : out.pixels) c = Color4{0, 0, 0, 0};
  for (uint32_t j = 0; j < source.height; ++j)
    for (uint32_t i = 0; i < source.width; ++i)
      for (const TentTap& ty : ye[j])
        for (const TentTap& tx : xe[i]) {
          Color4& acc = out.at(tx.index, ty.index, 0);
          // The two weights are multiplied before the colour is scaled, and contributions arrive
          // by source row, then source column. Both orders affect rounding and have to match the
          // filter's.
          acc = AddColor(ScaleColor(source.at(i, j, 0), ty.weight * tx.weight), acc);
        }
  return out;
}

TEST(ResampleFilters, MatchStraightforwardFormsBitForBit) {
  uint32_t seed = 777;
  const auto next = [&seed](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return 1 + (seed >> 8) % range;
  };
  // First tents wider than the image (sources of 1 and 2 pixels that wrap onto
  // themselves), then random sizes.
  const uint32_t fixed[][4] = {{1, 1, 3, 5}, {2, 2, 5, 3}, {1, 2, 2, 7}, {2, 1, 9, 4}};
  for (int round = 0; round < 64; ++round) {
    // The sizes are drawn even in the rounds that replace them, so the generator moves on by the
    // same amount each time.
    uint32_t sw = next(40), sh = next(40), dw = next(40), dh = next(40);
    if (round < 16) {
      // Each fixed size lasts four rounds, while the mirror bits below change every round, so it
      // meets all four combinations.
      const uint32_t* f = fixed[round / 4];
      sw = f[0], sh = f[1], dw = f[2], dh = f[3];
    }
    const uint32_t mirror = (round & 3) << 16;
    Volume source(sw, sh, 1);
    for (Color4& c : source.pixels) {
      c = Color4{next(255) / 255.0f, next(255) / 255.0f, next(255) / 255.0f, next(255) / 255.0f};
    }
    const struct {
      Converter filter;
      Volume (*reference)(Volume&, uint32_t, uint32_t, uint32_t);
      uint32_t word;
    } cases[] = {{FilterTriangle2D, ReferenceTriangle, FILTER_TRIANGLE | mirror},
                 {FilterLinear2D, ReferenceLinear, FILTER_LINEAR | mirror}};
    for (const auto& c : cases) {
      Volume got(dw, dh, 1);
      JobLog log;
      ASSERT_EQ(RunFilter(c.filter, source, got, c.word, log), 0);
      // No row may be written twice, not even where a tent folds onto the same row several times.
      ASSERT_EQ(log.writes.size(), size_t{dh});
      const Volume want = c.reference(source, dw, dh, c.word);
      for (size_t i = 0; i < got.pixels.size(); ++i) {
        ASSERT_EQ(std::memcmp(&got.pixels[i], &want.pixels[i], sizeof(Color4)), 0)
            << sw << "x" << sh << " -> " << dw << "x" << dh << " filter " << std::hex << c.word
            << " pixel " << std::dec << i;
      }
    }
  }
}

TEST(TriangleFilter, VolumesMatchTheStraightforwardFormBitForBit) {
  // Sizes where depth, height or width wrap onto themselves, and ordinary ones.
  const uint32_t sizes[][6] = {{2, 2, 1, 3, 2, 3},
                               {3, 1, 2, 2, 3, 5},
                               {4, 3, 5, 3, 4, 2},
                               {1, 2, 2, 2, 5, 3},
                               {5, 4, 3, 3, 3, 3}};
  uint32_t seed = 99;
  for (const auto& sz : sizes) {
    // In turn, all axes wrap, all mirror, and only the columns mirror while rows and slices wrap.
    for (uint32_t mirror : {0u, FILTER_MIRROR, FILTER_MIRROR_U}) {
      const uint32_t filter = FILTER_TRIANGLE | mirror;
      Volume source(sz[0], sz[1], sz[2]);
      for (Color4& c : source.pixels) {
        seed = seed * 1664525u + 1013904223u;
        c = Grey(static_cast<float>(seed >> 24) / 255.0f);
        // A green that differs from red keeps a mix-up of these two channels from going unnoticed.
        c.g = c.r * 0.5f;
      }
      const uint32_t dw = sz[3], dh = sz[4], dd = sz[5];
      const auto xe = TentEntries(sz[0], dw, AxisWraps(filter, FILTER_MIRROR_U));
      const auto ye = TentEntries(sz[1], dh, AxisWraps(filter, FILTER_MIRROR_V));
      const auto ze = TentEntries(sz[2], dd, AxisWraps(filter, FILTER_MIRROR_W));
      Volume want(dw, dh, dd);
      for (Color4& c : want.pixels) c = Color4{0, 0, 0, 0};
      for (uint32_t k = 0; k < sz[2]; ++k)
        for (uint32_t j = 0; j < sz[1]; ++j)
          for (uint32_t i = 0; i < sz[0]; ++i)
            for (const TentTap& tz : ze[k])
              for (const TentTap& ty : ye[j])
                for (const TentTap& tx : xe[i]) {
                  Color4& acc = want.at(tx.index, ty.index, tz.index);
                  // Row and slice weights are combined first and the column weight comes last;
                  // grouping them another way could change the last bit.
                  const float w = (ty.weight * tz.weight) * tx.weight;
                  acc = AddColor(ScaleColor(source.at(i, j, k), w), acc);
                }
      Volume got(dw, dh, dd);
      JobLog log;
      ASSERT_EQ(RunFilter(FilterTriangle3D, source, got, filter, log), 0);
      // One write for each row of each slice.
      EXPECT_EQ(log.writes.size(), size_t{dh} * dd);
      for (size_t i = 0; i < got.pixels.size(); ++i) {
        ASSERT_EQ(std::memcmp(&got.pixels[i], &want.pixels[i], sizeof(Color4)), 0)
            << sz[0] << "x" << sz[1] << "x" << sz[2] << " filter " << std::hex << filter << std::dec
            << " pixel " << i;
      }
    }
  }
}

// An A8R8G8B8 surface in memory.
struct Surface {
  uint32_t width, height;
  std::vector<uint8_t> bytes;
  Surface(uint32_t w, uint32_t h) : width(w), height(h), bytes(size_t{w} * h * 4, 0) {}
  // The description points into the byte vector, so the surface has to stay alive and keep its
  // size while a job uses it.
  SurfaceDesc Describe() {
    SurfaceDesc desc{};
    desc.bits = bytes.data();
    desc.format = D3DMFMT_A8R8G8B8;
    desc.rowPitch = width * 4;
    desc.surfaceBox =
        SurfaceBox{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height), 0, 1};
    desc.rectBox = desc.surfaceBox;
    return desc;
  }
  std::array<double, 4> Mean() const {
    std::array<double, 4> sum{};
    // Rows have no padding, so the position modulo 4 gives the channel: blue, green, red, alpha.
    for (size_t i = 0; i < bytes.size(); ++i) sum[i % 4] += bytes[i];
    // The product starts with a double, so it can not overflow as an integer. The means end up
    // between 0 and 1, and the bounds are fractions of 255 to match.
    for (double& s : sum) s /= 255.0 * width * height;
    return sum;
  }
};

TEST(ResampleFilters, PhotoSizedResizeKeepsTheMeanColor) {
  Surface source(768, 512);
  for (uint32_t y = 0; y < 512; ++y)
    for (uint32_t x = 0; x < 768; ++x) {
      uint8_t* p = &source.bytes[(size_t{y} * 768 + x) * 4];
      p[0] = static_cast<uint8_t>((x * 7 + y * 3) & 255);                                // blue
      // The wave runs from 28 to 228 and so fits a byte without clipping.
      p[1] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.03));  // green
      p[2] = static_cast<uint8_t>(((x / 16) ^ (y / 16)) & 1 ? 230 : 20);                 // red
      p[3] = static_cast<uint8_t>(255 - y / 2);                                          // alpha
    }
  const auto want = source.Mean();
  // A tent spreads every source pixel with nearly the same total weight, which keeps the mean
  // within one level. Linear sampling reads two neighbours per axis at steps of about 1.5, so
  // source pixels count unequally and the bound is twice as wide.
  const struct {
    uint32_t filter;
    double bound;
  } cases[] = {{FILTER_TRIANGLE, 1.0 / 255},
               {FILTER_TRIANGLE | FILTER_MIRROR, 1.0 / 255},
               {FILTER_LINEAR, 2.0 / 255},
               {FILTER_LINEAR | FILTER_MIRROR, 2.0 / 255},
               {FILTER_BOX, 1.0 / 255}};
  for (const auto& c : cases) {
    Surface dest(500, 333);
    SurfaceDesc sourceDesc = source.Describe(), destDesc = dest.Describe();
    BlitJob job{};
    ASSERT_EQ(RunBlitJob(job, destDesc, sourceDesc, c.filter), 0);
    const auto got = dest.Mean();
    for (int ch = 0; ch < 4; ++ch) {
      EXPECT_NEAR(got[ch], want[ch], c.bound)
          << "filter " << std::hex << c.filter << " channel " << ch;
    }
  }
}

TEST(ResampleFilters, BoxJobThatIsNotAHalvingIsServedByTheTriangleFilter) {
  Surface source(3, 3), viaDispatcher(2, 2), direct(2, 2);
  for (size_t i = 0; i < source.bytes.size(); ++i) source.bytes[i] = static_cast<uint8_t>(i * 37);
  SurfaceDesc sourceDesc = source.Describe(), destDesc = viaDispatcher.Describe();
  BlitJob job{};
  ASSERT_EQ(RunBlitJob(job, destDesc, sourceDesc, FILTER_BOX), 0);

  // The same job once more, handed straight to the triangle filter with codecs made here.
  SurfaceDesc directDesc = direct.Describe();
  std::unique_ptr<PixelCodec> sourceCodec(CreatePixelCodec(sourceDesc));
  std::unique_ptr<PixelCodec> destCodec(CreatePixelCodec(directDesc));
  ASSERT_TRUE(sourceCodec && destCodec);
  // The job receives plain pointers, and the unique_ptrs keep the codecs alive until the
  // comparison is done.
  BlitJob triangle{sourceCodec.get(), destCodec.get(), FILTER_BOX};
  ASSERT_EQ(FilterTriangle2D(triangle), 0);
  EXPECT_EQ(viaDispatcher.bytes, direct.bytes);
  // And it is a real resample, not a copy of the top-left corner.
  EXPECT_NE(std::vector<uint8_t>(viaDispatcher.bytes.begin(), viaDispatcher.bytes.begin() + 8),
            std::vector<uint8_t>(source.bytes.begin(), source.bytes.begin() + 8));
}

}  // namespace
