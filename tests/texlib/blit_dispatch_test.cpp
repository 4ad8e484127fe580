#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "blit_test_support.h"
#include "texlib/blit_dispatch.h"
#include "texlib/converters.h"

namespace {

TEST(RunBlitJob, BadFilterWordsAreRejectedBeforeAnythingIsTouched) {
  for (uint32_t filter : {0u, 6u, 0xFFFFu, 0x100005u, 0x80000005u, FILTER_DEFAULT}) {
    Block src(D3DMFMT_A8R8G8B8, 4, 2, 2), dst(D3DMFMT_A8R8G8B8, 4, 2, 2);
    src.Fill(0x11223344);
    dst.desc.dither = 7;
    BlitJob job{};
    EXPECT_EQ(RunBlitJob(job, dst.desc, src.desc, filter), D3DMERR_INVALIDCALL) << filter;
    EXPECT_EQ(dst.desc.dither, 7u);
    EXPECT_EQ(dst.Get(1, 1), 0u);
    EXPECT_EQ(job.source, nullptr);
    EXPECT_EQ(job.dest, nullptr);
    EXPECT_EQ(job.filter, filter);
  }
  for (uint32_t filter : {0x70005u, 0x80004u, 1u}) {
    Block src(D3DMFMT_A8R8G8B8, 4, 2, 2), dst(D3DMFMT_A8R8G8B8, 4, 2, 2);
    BlitJob job{};
    EXPECT_EQ(RunBlitJob(job, dst.desc, src.desc, filter), 0) << filter;
    EXPECT_EQ(dst.desc.dither, filter & FILTER_DITHER);
  }
}

TEST(RunBlitJob, FormatWithoutCodecFails) {
  Block a(D3DMFMT_A8R8G8B8, 4, 2, 2), depth(D3DMFMT_D32, 4, 2, 2);
  BlitJob job{};
  EXPECT_EQ(RunBlitJob(job, depth.desc, a.desc, FILTER_NONE), E_FAIL);
  EXPECT_EQ(RunBlitJob(job, a.desc, depth.desc, FILTER_NONE), E_FAIL);
  EXPECT_EQ(job.source, nullptr);
  EXPECT_EQ(job.dest, nullptr);
}

// X8R8G8B8 tells the raw copy from a conversion: only the copy keeps the X byte.
TEST(RunBlitJob, SameFormatAndSizeIsCopiedRawUnlessKeyed) {
  for (uint32_t filter : {FILTER_BOX, FILTER_BOX | FILTER_DITHER}) {
    Block src(D3DMFMT_X8R8G8B8, 4, 3, 2), dst(D3DMFMT_X8R8G8B8, 4, 3, 2);
    src.Fill(0xAB102030);
    src.Set(1, 1, 0, 0x7F000000);
    BlitJob job{};
    ASSERT_EQ(RunBlitJob(job, dst.desc, src.desc, filter), 0);
    EXPECT_EQ(dst.bytes, src.bytes);
  }
  Block src(D3DMFMT_X8R8G8B8, 4, 3, 2), dst(D3DMFMT_X8R8G8B8, 4, 3, 2);
  src.Fill(0xAB102030);
  src.Set(1, 1, 0, 0x7F000000);  // opaque black once decoded
  src.desc.colorKey = 0xFF000000;
  BlitJob job{};
  ASSERT_EQ(RunBlitJob(job, dst.desc, src.desc, FILTER_BOX), 0);
  EXPECT_EQ(dst.Get(0, 0), 0x00102030u);  // converted: X byte cleared
  EXPECT_EQ(dst.Get(1, 1), 0x00000000u);  // keyed: transparent black
}

TEST(RunBlitJob, KeyedArgbSameSizeArrivesTransparent) {
  Block src(D3DMFMT_A8R8G8B8, 4, 2, 1), dst(D3DMFMT_A8R8G8B8, 4, 2, 1);
  src.Set(0, 0, 0, 0xFF000000);
  src.Set(1, 0, 0, 0x80000000);
  src.desc.colorKey = 0xFF000000;
  BlitJob job{};
  ASSERT_EQ(RunBlitJob(job, dst.desc, src.desc, FILTER_NONE), 0);
  EXPECT_EQ(dst.Get(0, 0), 0u);
  EXPECT_EQ(dst.Get(1, 0), 0x80000000u);
}

TEST(RunBlitJob, PaletteIndicesAreCopiedOnlyBetweenEqualPalettes) {
  std::array<uint8_t, 1024> palette{};
  for (uint32_t i = 0; i < 256; ++i) palette[4 * i + 3] = 255;
  palette[4 * 7] = palette[4 * 200] = 90;  // entries 7 and 200 share a colour
  std::array<uint8_t, 1024> other = palette;
  other[1023] = 0;  // the last entry differs
  for (const auto* destPalette : {&palette, &other}) {
    Block src(D3DMFMT_P8, 1, 4, 2), dst(D3DMFMT_P8, 1, 4, 2);
    src.Fill(200);
    src.desc.palette = palette.data();
    dst.desc.palette = destPalette->data();
    BlitJob job{};
    ASSERT_EQ(RunBlitJob(job, dst.desc, src.desc, FILTER_NONE), 0);
    // Copied as indices, 200 stays; converted through colours, the first match 7 wins.
    EXPECT_EQ(dst.Get(3, 1), destPalette == &palette ? 200u : 7u);
  }
}

TEST(RunBlitJob, SameSizeConvertsWhateverTheFilter) {
  Block src(D3DMFMT_R5G6B5, 2, 4, 4), dst(D3DMFMT_A8R8G8B8, 4, 4, 4);
  src.Fill(0xF81F);  // magenta
  BlitJob job{};
  // The triangle filter is never reached: equal sizes are converted row by row.
  ASSERT_EQ(RunBlitJob(job, dst.desc, src.desc, FILTER_TRIANGLE), 0);
  EXPECT_EQ(dst.Get(3, 3), 0xFFFF00FFu);
}

TEST(RunBlitJob, EmptyDestinationSucceedsWithoutWriting) {
  for (uint32_t filter : {FILTER_NONE, FILTER_POINT, FILTER_LINEAR, FILTER_TRIANGLE, FILTER_BOX}) {
    Block src(D3DMFMT_A8R8G8B8, 4, 4, 4), dst(D3DMFMT_A8R8G8B8, 4, 4, 4);
    src.Fill(0xFFFFFFFF);
    dst.desc.rectBox.right = 0;  // zero width
    BlitJob job{};
    EXPECT_EQ(RunBlitJob(job, dst.desc, src.desc, filter), 0) << filter;
    dst.desc.rectBox = SurfaceBox{0, 2, 4, 2, 0, 1};  // zero height
    EXPECT_EQ(RunBlitJob(job, dst.desc, src.desc, filter), 0) << filter;
    EXPECT_EQ(dst.bytes, std::vector<uint8_t>(64, 0));
  }
}

// The block codecs keep surface coordinates, so base objects (bits per pixel 0) stand
// in for them here: the raw block copy reads only the codec fields.
struct BlockJob {
  std::unique_ptr<PixelCodec> src, dst;
  BlitJob job{};
  BlockJob(const SurfaceDesc& d, const SurfaceDesc& s)
      : src(new PixelCodec(s, 0)), dst(new PixelCodec(d, 0)) {
    job.source = src.get();
    job.dest = dst.get();
    job.filter = FILTER_NONE;
  }
};

SurfaceDesc BlockSurface(int32_t format, uint8_t* bits, uint32_t pitch, SurfaceBox rect) {
  SurfaceDesc d{};
  d.bits = bits;
  d.format = format;
  d.rowPitch = pitch;
  d.rectBox = rect;
  return d;
}

TEST(CopyBlocks, CopiesAlignedBlockRowsWithEachSidesPitch) {
  // Source 12x8 DXT1 (3 blocks a row, pitch 24), box 4..12 x 0..8; destination 8x8 with
  // a padded pitch of 20.
  std::vector<uint8_t> src(48), dst(40, 0xEE);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
  BlockJob j(BlockSurface(16, dst.data(), 20, {0, 0, 8, 8, 0, 1}),
             BlockSurface(16, src.data(), 24, {4, 0, 12, 8, 0, 1}));
  EXPECT_EQ(CopySameFormat(j.job), 0);
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(dst[i], src[8 + i]);
    EXPECT_EQ(dst[20 + i], src[24 + 8 + i]);
  }
  EXPECT_EQ(dst[16], 0xEE);  // pitch padding untouched
  EXPECT_EQ(dst[36], 0xEE);
}

TEST(CopyBlocks, DeclinesUnalignedBoxesAndYuv) {
  std::vector<uint8_t> a(64), b(64);
  struct Case {
    int32_t format;
    SurfaceBox box;
  };
  const Case cases[] = {
      {16, {0, 0, 2, 2, 0, 1}}, {18, {2, 0, 6, 4, 0, 1}}, {14, {0, 0, 4, 4, 0, 1}}};
  for (const Case& c : cases) {
    BlockJob j(BlockSurface(c.format, a.data(), 16, c.box),
               BlockSurface(c.format, b.data(), 16, c.box));
    EXPECT_EQ(CopySameFormat(j.job), kDeclined) << c.format;
  }
  // DXT3 blocks are 16 bytes.
  std::vector<uint8_t> s(32, 0x5A), d(32, 0);
  BlockJob j(BlockSurface(18, d.data(), 32, {0, 0, 8, 4, 0, 1}),
             BlockSurface(18, s.data(), 32, {0, 0, 8, 4, 0, 1}));
  EXPECT_EQ(CopyBlocks(j.job), 0);
  EXPECT_EQ(d, s);
}

}  // namespace

namespace {

SurfaceDesc Described(uint8_t* bits, int32_t format, uint32_t pitch, int32_t w, int32_t h) {
  SurfaceDesc d{};
  d.bits = bits;
  d.format = format;
  d.rowPitch = pitch;
  d.surfaceBox = SurfaceBox{0, 0, w, h, 0, 1};
  d.rectBox = SurfaceBox{0, 0, w, h, 0, 1};
  return d;
}

TEST(RunBlitJob, AlignedDxtIsCopiedAsBlocks) {
  // Arbitrary block bytes survive only a raw copy: decoding and re-encoding would not
  // reproduce them.
  std::vector<uint8_t> src(32), dst(32, 0);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 53 + 11);
  SurfaceDesc s = Described(src.data(), 16, 16, 8, 8);
  SurfaceDesc d = Described(dst.data(), 16, 16, 8, 8);
  BlitJob job{};
  ASSERT_EQ(RunBlitJob(job, d, s, FILTER_BOX | FILTER_DITHER), 0);
  EXPECT_EQ(dst, src);
}

TEST(RunBlitJob, BlockDestinationsAreStoredWhenTheJobReturns) {
  // Solid red 4x4 into DXT1 and back: the encoder's last block row reaches memory when
  // the destination codec is destroyed inside RunBlitJob.
  for (int32_t format : {16, 18, 20, 14, 15}) {
    const bool yuv = format < 16;
    Block red(D3DMFMT_A8R8G8B8, 4, 4, 4);
    red.Fill(0xFFFF0000);
    std::vector<uint8_t> packed(64, 0);
    const uint32_t pitch = yuv ? 8 : (format == 16 ? 8 : 16);
    SurfaceDesc p = Described(packed.data(), format, pitch, 4, 4);
    BlitJob job{};
    ASSERT_EQ(RunBlitJob(job, p, red.desc, FILTER_NONE), 0) << format;
    EXPECT_NE(packed, std::vector<uint8_t>(64, 0)) << format;
    Block back(D3DMFMT_A8R8G8B8, 4, 4, 4);
    ASSERT_EQ(RunBlitJob(job, back.desc, p, FILTER_NONE), 0) << format;
    if (!yuv) {
      EXPECT_EQ(back.Get(3, 3), 0xFFFF0000u) << format;  // red is exact in 5:6:5
    }
  }
}

TEST(RunBlitJob, UnalignedDxtAndYuvAreConvertedNotCopied) {
  // A 2x2 DXT1 level and a UYVY surface: the raw copy declines, the conversion serves.
  std::vector<uint8_t> dxtSrc(8, 0), dxtDst(8, 0), yuvSrc(16, 0x80), yuvDst(16, 0);
  struct Case {
    SurfaceDesc src, dst;
  };
  const Case cases[] = {
      {Described(dxtSrc.data(), 16, 8, 2, 2), Described(dxtDst.data(), 16, 8, 2, 2)},
      {Described(yuvSrc.data(), 14, 8, 4, 2), Described(yuvDst.data(), 14, 8, 4, 2)},
  };
  for (const Case& c : cases) {
    BlitJob direct{CreatePixelCodec(c.src), CreatePixelCodec(c.dst), FILTER_NONE};
    ASSERT_NE(direct.source, nullptr);
    ASSERT_NE(direct.dest, nullptr);
    EXPECT_EQ(CopySameFormat(direct), kDeclined);
    ReleaseBlitJob(direct);
    ReleaseBlitJob(direct);  // a second release finds nothing
    SurfaceDesc dst = c.dst;
    BlitJob job{};
    EXPECT_EQ(RunBlitJob(job, dst, c.src, FILTER_NONE), 0);
  }
}

}  // namespace
