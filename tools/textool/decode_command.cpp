// gravelux-tex decode: one level of an image file, decoded by the library's codecs
// into a PNG, BMP or TGA picture with alpha.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <vector>

#include "render/d3dm.h"
#include "texlib/blit_dispatch.h"
#include "texlib/surface_desc.h"
#include "tools/dds/dds_writer.h"
#include "tools/textool/bmp_writer.h"
#include "tools/textool/commands.h"
#include "tools/textool/file_io.h"
#include "tools/textool/image_file.h"
#include "tools/textool/names.h"
#include "tools/textool/options.h"
#include "tools/textool/picture.h"
#include "tools/textool/progress.h"
#include "tools/textool/report.h"

namespace {

constexpr char kHelp[] =
    "Decodes one level of one face of the image file IN (level 0 of face 0 unless\n"
    "told otherwise) with the texture library's pixel codecs and writes it, alpha\n"
    "included, as the picture OUT: PNG (8-bit RGBA, or RGB when every pixel is\n"
    "opaque), BMP (32-bit, alpha in the fourth byte) or TGA (32-bit), chosen by\n"
    "OUT's extension; '-' writes a PNG to standard output. OUT is written to a\n"
    "temporary file beside it and renamed over it when complete.\n"
    "\n"
    "Exit status: 0 when OUT was written, 1 when the file or its pixels were refused\n"
    "(the cause is named), 2 for a wrong command line, including a level or face\n"
    "the file does not have.";

// The values as typed. `level` and `face` stay text so that an empty string can mean "not given";
// Run turns them into numbers.
struct Options {
  std::vector<std::string> files;
  std::string output, level, face;
  bool normal = false;
};

enum class PictureKind { kPng, kBmp, kTga };

// Looks at the name alone, so Run can reject an unsupported extension before it opens the input.
PictureKind KindOfOutput(const std::string& out) {
  if (out == "-" || HasExtension(out, ".png")) return PictureKind::kPng;
  if (HasExtension(out, ".bmp")) return PictureKind::kBmp;
  if (HasExtension(out, ".tga")) return PictureKind::kTga;
  throw UsageError("decode writes .png, .bmp or .tga pictures, not " + out);
}

// Pixels carry alpha in their top byte. BMP leaves the switch by `break` and is built by the last
// return, which also gives the function a result on every path.
std::vector<uint8_t> Encode(PictureKind kind, const std::vector<uint32_t>& pixels, uint32_t width,
                            uint32_t height) {
  switch (kind) {
    case PictureKind::kPng: {
      // RGBA when any pixel is not opaque, else RGB: both lose nothing.
      bool opaque = true;
      // One pixel decides: 0xFF102030 keeps `opaque` true, while a single 0xFE102030 clears it for
      // the whole picture and selects RGBA.
      for (uint32_t p : pixels) opaque = opaque && (p >> 24) == 0xFF;
      return EncodePng(pixels.data(), width, height, !opaque);
    }
    case PictureKind::kTga:
      return EncodeTga(pixels.data(), width, height);
    case PictureKind::kBmp:
      break;
  }
  return BuildBmp32(pixels.data(), width, height);
}

// Checks run from cheap to costly: operands, numbers and output kind first, then the opened file's
// counts, then the size limits of the output format, and only then decoding and writing. Once
// `progress` has started, it is finished before each return and throw.
int Run(const Options& o) {
  std::vector<std::string> operands = o.files;
  // The -o name goes last, so it lands in operands[1] as OUT. "a.dds -o b.png" gives two operands;
  // "a.dds b.png -o c.png" gives three and is a usage error.
  if (!o.output.empty()) operands.push_back(o.output);
  if (operands.size() != 2) throw UsageError("name one input file and one output file");
  const std::string& in = operands[0];
  const std::string& out = operands[1];
  const uint32_t level = o.level.empty() ? 0 : ParseCount("level", o.level);
  const uint32_t face = o.face.empty() ? 0 : ParseCount("face", o.face);
  const PictureKind kind = KindOfOutput(out);
  if (SameFile(in, out))
    return Refuse("cannot write " + out + ": it is the input " + in + " itself");

  ProgressLine progress;
  progress.Step("reading " + in);
  ImageFile image;
  std::string why;
  DdsRewriteOptions dds;
  dds.normalZ = o.normal;
  if (!image.Open(in, dds, &why)) {
    progress.Finish();
    return Refuse("cannot decode " + in + ": " + why);
  }
  // Both counts are exclusive limits: with 10 levels, 0 to 9 pass. This must come before the Node
  // call, whose result is dereferenced without a null check.
  if (face >= image.faceCount() || level >= image.info().mipLevels) {
    progress.Finish();
    const uint32_t faces = image.faceCount();
    throw UsageError(in + " has " + std::to_string(image.info().mipLevels) + " level(s) and " +
                     std::to_string(faces) + " face(s); there is no level " +
                     std::to_string(level) + " of face " + std::to_string(face));
  }
  const ImageSurface& node = *image.Node(face, level);
  const uint32_t width = NodeWidth(node), height = NodeHeight(node);
  // TGA stores each side in 16 bits, and BMP stores the file size in 32 bits, 54 bytes of it
  // headers. The product is taken in 64 bits: 32768 x 32768 x 4 is 4294967296, which is refused
  // here but would wrap to 0 in 32 bits.
  const bool fits = kind == PictureKind::kTga   ? width <= 0xFFFF && height <= 0xFFFF
                    : kind == PictureKind::kBmp ? uint64_t{width} * height * 4 <= 0xFFFFFFFFu - 54u
                                                : true;
  if (!fits) {
    progress.Finish();
    return Refuse("cannot decode " + in + ": level " + std::to_string(level) + " (" +
                  std::to_string(width) + " x " + std::to_string(height) + ") is too large for a " +
                  (kind == PictureKind::kTga ? "TGA" : "BMP") + " file");
  }

  progress.Step("decoding " + FormatName(node.format) + " of " + in);
  std::vector<uint32_t> pixels;
  const int32_t decoded = DecodeToArgb(node, &pixels);
  if (decoded < 0) {
    progress.Finish();
    return Refuse("cannot decode " + in + ": " + ResultName(decoded) +
                  ": the library has no decoder for " + FormatName(node.format));
  }
  progress.Step("writing " + out);
  const std::vector<uint8_t> file = Encode(kind, pixels, width, height);
  // This text stands when Encode returns nothing, because && then skips the write; otherwise
  // WriteFileSafely gets `error` to fill in.
  std::string error = "the picture could not be encoded";
  const bool written = !file.empty() && WriteFileSafely(out, file, &error);
  progress.Finish();
  if (!written) return Refuse("cannot write " + out + ": " + error);
  Status(Format("%s: %u x %u, level %u of face %u of %s (%s)", out.c_str(), width, height, level,
                face, in.c_str(), FormatName(node.format).c_str()));
  return kExitOk;
}

}  // namespace

// CLI11 keeps references to the fields of `o` and fills them while parsing, after this function
// has returned. The returned callable shares ownership of them, so it must be kept until parsing
// is over and called only afterwards.
CommandRun AddDecodeCommand(CLI::App& command) {
  auto o = std::make_shared<Options>();
  command.footer(kHelp);
  // Takes any number of names here; Run enforces the count, since it depends on whether -o was
  // given.
  command.add_option("FILES", o->files, "IN, then OUT unless -o names it")->type_name("");
  command.add_option("-o,--output", o->output, "the picture to write")->type_name("OUT");
  command.add_option("--level", o->level, "the mip level, 0 for the largest")->type_name("N");
  command.add_option("--face", o->face, "the cube face, 0 to 5 in a cube map")->type_name("N");
  command.add_flag("--normal", o->normal,
                   "two-channel DDS files (BC5, R8G8) hold normals: rebuild blue as their z");
  return [o] { return Run(*o); };
}
