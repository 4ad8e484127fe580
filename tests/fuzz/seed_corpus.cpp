// Writes the seed corpora of the fuzz targets into a directory, one folder per
// target: small bitmaps of every bit depth, layout and header form the parser reads
// (and a few it refuses), DDS files of every format with mip chains and cube maps, the
// same images behind creation values that reach each path of texture creation, and
// conversion jobs between every pair of formats with each filter. Deterministic, so
// the corpora are the same on every build.
//
// Usage: fuzz_seed_corpus <output directory>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "render/d3dm.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/textool/dds_variant_files.h"
#include "tests/textool/picture_fixtures.h"
#include "tools/dds/dds_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A fixed pseudo-random byte stream, so pixels are neither flat nor all alike.
class Pattern {
 public:
  explicit Pattern(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint8_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<uint8_t>(state_ >> 24);
  }
  Bytes Take(size_t n) {
    Bytes out(n);
    for (uint8_t& b : out) b = Next();
    return out;
  }

 private:
  uint32_t state_;
};

void Put16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

struct Bitmap {
  uint32_t width = 4;
  int32_t height = 4;  // negative: top row first
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t colorsUsed = 0;
  uint32_t headerSize = 40;
  uint32_t masks[3] = {};  // for compression 3
};

// A bare device-independent bitmap: header, masks, colour table, rows.
Bytes MakeDib(const Bitmap& b, uint32_t seed) {
  Pattern pattern(seed);
  Bytes out;
  PutWord(out, b.headerSize);
  PutWord(out, b.width);
  PutWord(out, static_cast<uint32_t>(b.height));
  Put16(out, 1);
  Put16(out, b.bitCount);
  PutWord(out, b.compression);
  for (int i = 0; i < 3; ++i) PutWord(out, 0);  // image size, resolutions
  PutWord(out, b.colorsUsed);
  PutWord(out, 0);
  out.resize(b.headerSize, 0);
  if (b.compression == 3) {
    for (uint32_t m : b.masks) PutWord(out, m);
  }
  uint32_t colors = b.colorsUsed;
  if (b.bitCount <= 8 && colors == 0) colors = 1u << b.bitCount;
  const Bytes table = pattern.Take(4 * size_t{colors});
  out.insert(out.end(), table.begin(), table.end());
  const uint32_t rowBytes = ((b.width * b.bitCount + 7) / 8 + 3) & ~3u;
  const uint32_t rows = static_cast<uint32_t>(b.height < 0 ? -b.height : b.height);
  const Bytes pixels = pattern.Take(size_t{rowBytes} * rows);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// The same bitmap behind a 14-byte "BM" file header.
Bytes MakeBmpFile(const Bytes& dib, uint32_t dataOffset) {
  Bytes out;
  Put16(out, 0x4D42);
  PutWord(out, static_cast<uint32_t>(14 + dib.size()));
  PutWord(out, 0);
  PutWord(out, dataOffset);
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

Bytes MakeDds(int32_t format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces,
              uint32_t seed) {
  DdsImage image;
  image.format = format;
  image.width = width;
  image.height = height;
  image.levels = levels;
  image.faces = faces;
  image.data =
      Pattern(seed).Take(static_cast<size_t>(DdsFaceBytes(format, width, height, levels)) * faces);
  return BuildDdsFile(image);
}

struct Seed {
  std::string name;
  Bytes bytes;
};

std::vector<Seed> ImageSeeds() {
  std::vector<Seed> seeds;
  uint32_t seed = 1;
  auto add = [&seeds](std::string name, Bytes bytes) {
    seeds.push_back({std::move(name), std::move(bytes)});
  };
  struct Named {
    const char* name;
    Bitmap bitmap;
  };
  const Named bitmaps[] = {
      {"bmp1_33x3", {33, 3, 1}},
      {"bmp1_9x2_topdown", {9, -2, 1}},
      {"bmp4_7x5", {7, 5, 4}},
      {"bmp4_6x3_topdown_5colors", {6, -3, 4, 0, 5}},
      {"bmp8_6x4_2colors", {6, 4, 8, 0, 2}},
      {"bmp8_5x3_topdown", {5, -3, 8}},
      {"bmp8_3x2_300colors", {3, 2, 8, 0, 300}},
      {"bmp16_5x3", {5, 3, 16}},
      {"bmp16_5x3_topdown", {5, -3, 16}},
      {"bmp16_565_4x3", {4, 3, 16, 3, 0, 40, {0xF800, 0x7E0, 0x1F}}},
      {"bmp16_555_3x3_topdown", {3, -3, 16, 3, 0, 40, {0x7C00, 0x3E0, 0x1F}}},
      {"bmp16_bad_masks", {3, 3, 16, 3, 0, 40, {0xF00, 0xF0, 0xF}}},
      {"bmp24_5x3", {5, 3, 24}},
      {"bmp24_5x3_topdown", {5, -3, 24}},
      {"bmp24_masks_2x2", {2, 2, 24, 3, 0, 40, {0xFF0000, 0xFF00, 0xFF}}},
      {"bmp32_4x4", {4, 4, 32}},
      {"bmp32_masks_3x2_topdown", {3, -2, 32, 3, 0, 40, {0xFF0000, 0xFF00, 0xFF}}},
      {"bmp24_v5_header_3x3", {3, 3, 24, 0, 0, 124}},
      {"bmp8_rle", {4, 4, 8, 1}},
      {"bmp2_unsupported_depth", {4, 4, 2}},
  };
  for (const Named& n : bitmaps) {
    const Bytes dib = MakeDib(n.bitmap, seed++);
    add(std::string("dib_") + n.name, dib);
    add(std::string("file_") + n.name, MakeBmpFile(dib, 0));
  }
  // A file whose header puts the rows after a gap behind the colour table.
  {
    Bytes dib = MakeDib({4, 2, 24}, seed++);
    dib.insert(dib.begin() + 40, 8, 0);
    add("file_bmp24_gap_before_rows", MakeBmpFile(dib, 14 + 48));
  }

  const int32_t ddsFormats[] = {D3DMFMT_A8R8G8B8, D3DMFMT_X8R8G8B8, D3DMFMT_R5G6B5,
                                D3DMFMT_X1R5G5B5, D3DMFMT_A1R5G5B5, D3DMFMT_A4R4G4B4,
                                D3DMFMT_DXT1,     D3DMFMT_DXT2,     D3DMFMT_DXT3,
                                D3DMFMT_DXT4,     D3DMFMT_DXT5};
  for (int32_t format : ddsFormats) {
    const std::string f = std::to_string(format);
    add("dds" + f + "_8x8_4levels", MakeDds(format, 8, 8, 4, 1, seed++));
    add("dds" + f + "_5x3", MakeDds(format, 5, 3, 1, 1, seed++));
  }
  add("dds_cube_dxt1_4x4_3levels", MakeDds(D3DMFMT_DXT1, 4, 4, 3, 6, seed++));
  add("dds_cube_a8r8g8b8_2x2", MakeDds(D3DMFMT_A8R8G8B8, 2, 2, 2, 6, seed++));
  add("dds_dxt5_16x4_5levels", MakeDds(D3DMFMT_DXT5, 16, 4, 5, 1, seed++));
  {
    Bytes mipCountZero = MakeDds(D3DMFMT_R5G6B5, 4, 2, 1, 1, seed++);
    mipCountZero[28] = 0;
    add("dds_mip_count_0", mipCountZero);
    Bytes dxt3Alpha = MakeDds(D3DMFMT_DXT3, 4, 4, 1, 1, seed++);
    dxt3Alpha[80] = 0x41;
    add("dds_dxt3_flags_41", dxt3Alpha);
    Bytes someFaces = MakeDds(D3DMFMT_DXT1, 4, 4, 1, 6, seed++);
    someFaces[113] = 0x3C;  // four of the six face bits
    add("dds_cube_missing_faces", someFaces);
    Bytes shortByOne = MakeDds(D3DMFMT_DXT1, 8, 8, 4, 1, seed++);
    shortByOne.pop_back();
    add("dds_one_byte_short", shortByOne);
  }
  return seeds;
}

// DDS files as other writers produce them, for the tool's rewriting: the library's
// own DDS seeds, then masked layouts, luminance, FourCCs, DX10 headers, cube maps,
// mip chains and a few it refuses.
std::vector<Seed> DdsRewriteSeeds(const std::vector<Seed>& images) {
  std::vector<Seed> seeds;
  for (const Seed& s : images) {
    if (s.name.compare(0, 3, "dds") == 0) seeds.push_back(s);
  }
  Pattern pattern(77);
  auto add = [&](const std::string& name, ddsgen::Header h, size_t bytes) {
    seeds.push_back({"variant_" + name, ddsgen::MakeFile(h, pattern.Take(bytes))});
  };
  using ddsgen::Dx10;
  using ddsgen::Masked;
  using ddsgen::WithFourCC;
  add("r8g8b8", Masked(0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0), 48);
  add("a8b8g8r8", Masked(0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), 64);
  add("x4r4g4b4", Masked(0x40, 16, 0xF00, 0xF0, 0xF, 0), 32);
  add("l8", Masked(0x20000, 8, 0xFF, 0, 0, 0), 16);
  add("a8l8", Masked(0x20001, 16, 0xFF, 0, 0, 0xFF00), 32);
  add("a8", Masked(0x2, 8, 0, 0, 0, 0xFF), 16);
  add("l16", Masked(0x20000, 16, 0xFFFF, 0, 0, 0), 32);
  add("ati1", WithFourCC("ATI1"), 8);
  add("bc4s", WithFourCC("BC4S"), 8);
  add("ati2", WithFourCC("ATI2"), 16);
  add("bc5s", WithFourCC("BC5S"), 16);
  add("rxgb", WithFourCC("RXGB"), 16);
  add("uyvy", WithFourCC("UYVY"), 32);
  ddsgen::Header oddYuy2 = WithFourCC("YUY2");
  oddYuy2.width = 3;
  add("yuy2_3x4", oddYuy2, 32);
  for (uint32_t dxgi : {28u, 49u, 61u, 65u, 71u, 75u, 77u, 80u, 81u, 83u, 84u, 85u, 86u, 87u, 88u,
                        98u, 107u, 115u}) {
    add("dx10_" + std::to_string(dxgi), Dx10(dxgi), 64);
  }
  ddsgen::Header cube = Dx10(28);
  cube.misc = 0x4;
  add("dx10_cube", cube, 6 * 64);
  ddsgen::Header premultiplied = Dx10(74);
  premultiplied.misc2 = 2;
  add("dx10_bc2_premultiplied", premultiplied, 16);
  ddsgen::Header mips = WithFourCC("ATI2");
  mips.width = mips.height = 8;
  mips.mips = 4;
  add("ati2_8x8_4levels", mips, 4 * 16 + 16 * 3);
  ddsgen::Header legacyCube = Masked(0x20000, 8, 0xFF, 0, 0, 0);
  legacyCube.caps2 = 0xFE00;
  add("l8_cube", legacyCube, 6 * 16);
  ddsgen::Header array = Dx10(71);
  array.arraySize = 2;
  add("dx10_array", array, 16);
  ddsgen::Header volume = Dx10(28);
  volume.dimension = 4;
  add("dx10_volume", volume, 64);
  return seeds;
}

// Creation values that reach the paths of texture creation: defaults, colour keys,
// kept palettes, explicit formats of every kind, sizes the device must fit, level
// counts, chained and converted mip levels, the other devices, and invalid words.
std::vector<TextureCase> TextureCases() {
  std::vector<TextureCase> cases;
  TextureCase open;  // everything open on the typical device
  cases.push_back(open);
  TextureCase keyed = open;
  keyed.colorKey = 0xFF000000;
  cases.push_back(keyed);
  TextureCase keepPalette = open;
  keepPalette.profile = 1;
  keepPalette.options = kWantPalette | kWantInfo;
  cases.push_back(keepPalette);
  TextureCase converted = open;  // levels converted straight from the file
  converted.profile = 1;
  converted.width = 5;
  converted.height = 3;
  converted.levels = 3;
  converted.filter = FilterByte(3, 0, false);
  converted.mipFilter = FilterByte(4, 7, true);
  cases.push_back(converted);
  TextureCase point = open;
  point.levels = 255;
  point.filter = FilterByte(1, 0, false);
  point.mipFilter = FilterByte(2, 1, false);
  point.options = 2 << 2 | 1 << 4;  // managed pool, usage all bits
  cases.push_back(point);
  TextureCase tiny = open;
  tiny.profile = 2;
  tiny.width = 40;
  tiny.height = 9;
  tiny.filter = FilterByte(5, 0, true);
  tiny.options = 1 << 2;  // system memory
  cases.push_back(tiny);
  TextureCase large = open;  // every level of a 1024 x 1024 chain filtered from the file
  large.width = 250;
  large.height = 250;
  large.filter = FilterByte(4, 0, true);
  large.mipFilter = FilterByte(3, 0, false);
  cases.push_back(large);
  TextureCase noFormats = open;
  noFormats.profile = 3;
  cases.push_back(noFormats);
  TextureCase badFilter = open;
  badFilter.filter = FilterByte(6, 0, false);
  cases.push_back(badFilter);
  for (int32_t format : {D3DMFMT_DXT1, D3DMFMT_DXT3, D3DMFMT_DXT5, D3DMFMT_UYVY, D3DMFMT_YUY2,
                         D3DMFMT_P8, D3DMFMT_A8P8, D3DMFMT_A8, D3DMFMT_R3G3B2, D3DMFMT_D16}) {
    TextureCase explicitFormat = open;
    explicitFormat.profile = 1;
    explicitFormat.format = static_cast<uint8_t>(1 + FormatByte(format));
    explicitFormat.options = format == D3DMFMT_P8 ? kWantPalette : 0;
    explicitFormat.colorKey = format == D3DMFMT_A8 ? 0xFF000000 : 0;
    cases.push_back(explicitFormat);
  }
  return cases;
}

// Conversion jobs: every pair of formats (and some without codec) with each filter in
// turn, over sizes that keep, halve, stretch and shrink, in 2D and 3D, with partial,
// empty and padded boxes, palettes and colour keys.
std::vector<Seed> BlitSeeds() {
  std::vector<Seed> seeds;
  struct Shape {
    uint32_t destW, destH, destD, sourceW, sourceH, sourceD;
  };
  const Shape shapes[] = {
      {8, 8, 1, 8, 8, 1},   {4, 4, 1, 8, 8, 1}, {7, 9, 1, 3, 5, 1},
      {3, 2, 1, 16, 12, 1}, {4, 4, 2, 8, 8, 4}, {1, 1, 1, 1, 7, 1},
  };
  auto side = [](uint32_t format, uint32_t w, uint32_t h, uint32_t d) {
    BlitSide s;
    s.format = static_cast<uint8_t>(format);
    s.width = static_cast<uint8_t>(w - 1);
    s.height = static_cast<uint8_t>(h - 1);
    s.depth = static_cast<uint8_t>(d == 1 ? 0 : 7 + 8 * (d - 2));
    const uint8_t box[6] = {0, static_cast<uint8_t>(w), 0, static_cast<uint8_t>(h),
                            0, static_cast<uint8_t>(d)};
    std::copy(box, box + 6, s.box);
    return s;
  };
  uint32_t n = 0;
  for (uint32_t d = 0; d < kFuzzFormatCount; ++d) {
    for (uint32_t s = 0; s < kFuzzFormatCount; ++s) {
      if (d != s && (d + 2 * s) % 5 != 0) continue;
      const Shape& shape = shapes[n % 6];
      BlitCase c;
      c.dest = side(d, shape.destW, shape.destH, shape.destD);
      c.source = side(s, shape.sourceW, shape.sourceH, shape.sourceD);
      c.filter =
          FilterByte(static_cast<uint8_t>(1 + n % 5), static_cast<uint8_t>(n % 8), n % 3 == 0);
      if (n % 7 == 3) c.source.colorKey = 0xFF000000;
      if (n % 4 == 1) c.dest.padding = 3;
      if (n % 9 == 5) {  // a partial box
        c.dest.box[0] = 1;
        c.source.box[2] = 1;
      }
      c.source.palette = (n % 2) ? kPaletteFromInput : kPaletteNone;
      c.dest.palette = static_cast<uint8_t>(n % 4);
      Bytes bytes = WriteBlitCase(c);
      const Bytes payload = Pattern(n).Take(1200);
      bytes.insert(bytes.end(), payload.begin(), payload.end());
      seeds.push_back({"job_" + std::to_string(n), std::move(bytes)});
      ++n;
    }
  }
  // Same palette on both sides, so palette pixels are copied as indices; an empty
  // destination box; and an invalid filter word taken whole from the payload.
  BlitCase palettes;
  palettes.dest = side(FormatByte(D3DMFMT_P8), 6, 6, 1);
  palettes.source = side(FormatByte(D3DMFMT_P8), 6, 6, 1);
  palettes.source.palette = kPaletteFromInput;
  palettes.dest.palette = kPaletteSame;
  palettes.filter = FilterByte(1, 0, false);
  BlitCase empty = palettes;
  empty.dest.box[1] = 0;
  empty.dest.format = FormatByte(D3DMFMT_DXT1);
  BlitCase rawWord = palettes;
  rawWord.filter = 0;  // FILTER_DEFAULT: the word follows
  for (const auto& [name, c] :
       {std::pair{"job_same_palette", palettes}, std::pair{"job_empty_dest_box", empty},
        std::pair{"job_raw_filter_word", rawWord}}) {
    Bytes bytes = WriteBlitCase(c);
    if (c.filter == 0) PutWord(bytes, 0x00F00005);
    const Bytes payload = Pattern(n++).Take(1100);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    seeds.push_back({name, std::move(bytes)});
  }
  return seeds;
}

bool WriteSeeds(const std::filesystem::path& dir, const std::vector<Seed>& seeds) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  for (const Seed& seed : seeds) {
    if (!WriteBinaryFile((dir / seed.name).string(), seed.bytes)) {
      std::fprintf(stderr, "cannot write %s\n", (dir / seed.name).c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

// The tool's way in: every image seed, and pictures of the kinds only the tool
// reads: PNG of several depths and colour types, JPEG, TGA plain and run-length
// encoded, a V5 bit-field bitmap with alpha.
std::vector<Seed> ToolInputSeeds(const std::vector<Seed>& images) {
  std::vector<Seed> seeds = images;
  const textool::Pixels p = textool::Gradient(9, 7);
  seeds.push_back({"rgba8.png", textool::MakePng(p, 8, true)});
  seeds.push_back({"rgb16.png", textool::MakePng(p, 16, false)});
  seeds.push_back({"q90.jpg", textool::MakeJpeg(p, 90)});
  Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 32, 0x28};
  const Bytes pixels = Pattern(7).Take(3 * 2 * 4);
  tga.insert(tga.end(), pixels.begin(), pixels.end());
  seeds.push_back({"top-down.tga", tga});
  // Run-length: a repeat packet of three pixels, a literal packet of three.
  Bytes rle = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0};
  rle.insert(rle.end(), {0x82, 1, 2, 3, 0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  seeds.push_back({"rle.tga", rle});
  // A V5 header (124 bytes) with red, green, blue and alpha masks, 2 x 2, 32-bit.
  Bytes v5(14 + 124, 0);
  v5[0] = 'B', v5[1] = 'M';
  auto put = [&v5](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) v5[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(2, 14 + 124 + 16);
  put(10, 14 + 124);
  put(14, 124);
  put(18, 2);
  put(22, 2);
  v5[26] = 1, v5[28] = 32;
  put(30, 3);
  put(54, 0xFF0000), put(58, 0xFF00), put(62, 0xFF), put(66, 0xFF000000);
  const Bytes v5Pixels = Pattern(8).Take(16);
  v5.insert(v5.end(), v5Pixels.begin(), v5Pixels.end());
  seeds.push_back({"v5-argb.bmp", v5});
  return seeds;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const std::vector<Seed> images = ImageSeeds();

  std::vector<Seed> textures;
  const std::vector<TextureCase> cases = TextureCases();
  for (size_t i = 0; i < cases.size(); ++i) {
    // The open case meets every image; the others a rotating few.
    for (size_t j = 0; j < images.size(); ++j) {
      if (i != 0 && (j + i) % 9 != 0) continue;
      Bytes bytes = WriteTextureCase(cases[i]);
      bytes.insert(bytes.end(), images[j].bytes.begin(), images[j].bytes.end());
      textures.push_back({"case" + std::to_string(i) + "_" + images[j].name, std::move(bytes)});
    }
  }

  const bool ok = WriteSeeds(out / "parse_image_fuzz", images) &&
                  WriteSeeds(out / "texture_create_fuzz", textures) &&
                  WriteSeeds(out / "blit_job_fuzz", BlitSeeds()) &&
                  WriteSeeds(out / "dds_rewrite_fuzz", DdsRewriteSeeds(images)) &&
                  WriteSeeds(out / "tool_input_fuzz", ToolInputSeeds(images));
  return ok ? 0 : 1;
}
