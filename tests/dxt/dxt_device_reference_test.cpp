// The device encoder's bytes are a fixed reference: the stored files, the device path
// and the bit-exact tests rely on them. A large deterministic set of blocks (random
// colours, few colours, near-solid, gradients, transparent and translucent pixels) is
// encoded by the block functions, one at a time and in runs, and through the codec on
// a surface whose sides are multiples of 4; the bytes are hashed and compared with the
// hash the encoder gave when this reference was taken.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codecs/dxt_block.h"
#include "texlib/blit_dispatch.h"

namespace {

constexpr int32_t kA8R8G8B8 = 2, kDxt1 = 16, kDxt3 = 18, kDxt5 = 20;

struct Random {
  uint64_t state;
  uint32_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
};

// FNV-1a over bytes.
struct Hash {
  uint64_t value = 1469598103934665603ull;
  void Add(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) value = (value ^ p[i]) * 1099511628211ull;
  }
};

BlockPixels MakeBlock(Random& r, uint32_t kind) {
  BlockPixels b;
  const uint32_t base = r.Next(), other = r.Next();
  for (uint32_t i = 0; i < 16; ++i) {
    uint32_t p = r.Next();
    switch (kind % 6) {
      case 0:  // anything
        break;
      case 1:  // two or three colours
        p = (p & 3) == 0 ? base : (p & 3) == 1 ? other : base ^ 0x00030303u;
        break;
      case 2:  // one colour with small noise
        p = (base & 0xFFF0F0F0u) | (p & 0x000F0F0Fu);
        break;
      case 3: {  // a gradient between two colours
        uint32_t q = 0;
        for (int c = 0; c < 32; c += 8) {
          const uint32_t a = (base >> c) & 255, z = (other >> c) & 255;
          q |= ((a * (15 - i) + z * i) / 15) << c;
        }
        p = q;
        break;
      }
      case 4:  // opaque
        p |= 0xFF000000u;
        break;
      default:  // alpha 0 or 255 only
        p = (p & 0x00FFFFFFu) | ((p >> 7) & 1 ? 0xFF000000u : 0);
        break;
    }
    b.pixels[i] = p;
  }
  return b;
}

TEST(DxtDeviceReference, BlockBytesMatchTheRecordedHash) {
  Random r{20};
  std::vector<BlockPixels> blocks(24000);
  for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = MakeBlock(r, static_cast<uint32_t>(i));
  Hash single, runs;
  for (const BlockPixels& b : blocks) {
    uint8_t out[16];
    BlockPixels copy = b;
    EncodeDxt1Block(copy, out);
    single.Add(out, 8);
    EncodeDxt3Block(b, out);
    single.Add(out, 16);
    EncodeDxt5Block(b, out);
    single.Add(out, 16);
  }
  // Runs of 1 to 7 blocks, so partial groups of four are covered too.
  for (size_t first = 0, n = 1; first < blocks.size(); first += n, n = n % 7 + 1) {
    const size_t count = first + n <= blocks.size() ? n : blocks.size() - first;
    std::vector<BlockPixels> copy(blocks.begin() + first, blocks.begin() + first + count);
    std::vector<uint8_t> out(16 * count);
    EncodeDxt1Blocks(copy.data(), static_cast<uint32_t>(count), out.data());
    runs.Add(out.data(), 8 * count);
    EncodeDxt3Blocks(&blocks[first], static_cast<uint32_t>(count), out.data());
    runs.Add(out.data(), 16 * count);
    EncodeDxt5Blocks(&blocks[first], static_cast<uint32_t>(count), out.data());
    runs.Add(out.data(), 16 * count);
  }
  EXPECT_EQ(single.value, 0xf4b45429efacaa64ull) << std::hex << single.value;
  EXPECT_EQ(runs.value, 0x9c66d1a067dcce74ull) << std::hex << runs.value;
}

TEST(DxtDeviceReference, CodecBytesMatchTheRecordedHash) {
  constexpr uint32_t kSide = 64;
  Random r{5};
  std::vector<uint32_t> image(kSide * kSide);
  for (uint32_t by = 0; by < kSide / 4; ++by) {
    for (uint32_t bx = 0; bx < kSide / 4; ++bx) {
      const BlockPixels b = MakeBlock(r, by * 16 + bx);
      for (uint32_t i = 0; i < 16; ++i)
        image[(4 * by + i / 4) * kSide + 4 * bx + i % 4] = b.pixels[i];
    }
  }
  SurfaceDesc src{};
  src.bits = reinterpret_cast<uint8_t*>(image.data());
  src.format = kA8R8G8B8;
  src.rowPitch = 4 * kSide;
  src.surfaceBox = SurfaceBox{0, 0, kSide, kSide, 0, 1};
  src.rectBox = src.surfaceBox;
  Hash hash;
  for (int32_t format : {kDxt1, kDxt3, kDxt5}) {
    const uint32_t blockBytes = format == kDxt1 ? 8 : 16;
    std::vector<uint8_t> out(blockBytes * (kSide / 4) * (kSide / 4));
    SurfaceDesc dst = src;
    dst.bits = out.data();
    dst.format = format;
    dst.rowPitch = blockBytes * (kSide / 4);
    BlitJob job{};
    ASSERT_EQ(RunBlitJob(job, dst, src, FILTER_NONE), 0);
    hash.Add(out.data(), out.size());
  }
  EXPECT_EQ(hash.value, 0x3f66ab7eb853fa0cull) << std::hex << hash.value;
}

}  // namespace
