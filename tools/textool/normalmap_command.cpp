// gravelux-tex normalmap: a height picture into a normal map the way the demo's
// own data files are made (the data generator's code): the whole mip chain as an
// A8R8G8B8 DDS file, normals in red, green and blue, the height in alpha.
#include <CLI/CLI.hpp>
#include <memory>

#include "tools/datagen/normal_map.h"
#include "tools/textool/commands.h"
#include "tools/textool/file_io.h"
#include "tools/textool/image_file.h"
#include "tools/textool/names.h"
#include "tools/textool/options.h"
#include "tools/textool/report.h"

namespace {

// Turns one picture into a height field and writes the normal map built from it. Run checks the
// operands, channel and strength before it opens the input, so a wrong command line costs no
// decoding and leaves the output untouched. The decoded pixels become heights one by one through
// HeightOf, NormalMapFile builds the complete file in memory, and only then is the output written.
// Wrong usage is thrown for main to report, while file failures return through Refuse.
constexpr char kHelp[] =
    "Reads the height picture IN (any image file the tool reads; level 0 of face 0)\n"
    "and writes its tangent-space normal map to OUT.dds: every level of the full\n"
    "chain as A8R8G8B8, red along the picture's x, green along its up, blue out of\n"
    "the surface, each mapped from [-1, 1] to [0, 255], and the height in alpha.\n"
    "The picture tiles: slopes at an edge see the opposite edge. The height is the\n"
    "picture's luminance unless --channel names one channel.\n"
    "\n"
    "Exit status: 0 when OUT.dds was written, 1 when IN was refused or OUT could not\n"
    "be written (the cause is named), 2 for a wrong command line.";

struct Options {
  std::vector<std::string> files;
  std::string output, channel = "luminance";
  // Must lie strictly between 0 and 1e6; Run checks it, not the parser.
  float strength = 6.0f;
};

// The height, 0 to 1, that one 0xAARRGGBB pixel stands for.
float HeightOf(uint32_t argb, char channel) {
  const float r = float((argb >> 16) & 0xFF), g = float((argb >> 8) & 0xFF), b = float(argb & 0xFF);
  switch (channel) {
    case 'r':
      return r / 255.0f;
    case 'g':
      return g / 255.0f;
    case 'b':
      return b / 255.0f;
    case 'a':
      return float(argb >> 24) / 255.0f;
    default:
      // The weights add up to 1, so white gives 1 and the result stays within 0 to 1. For
      // 0xFF804020 the sum is 38.272 + 37.568 + 3.648 = 79.488, a height of about 0.312.
      return (0.299f * r + 0.587f * g + 0.114f * b) / 255.0f;
  }
}

int Run(const Options& o) {
  std::vector<std::string> operands = o.files;
  // The -o name goes last, so it takes the output's place: "a.png -o b.dds" and "a.png b.dds" give
  // the same two operands, while two files plus -o make three and are refused.
  if (!o.output.empty()) operands.push_back(o.output);
  if (operands.size() != 2) throw UsageError("name one height picture and one output file");
  const std::string& in = operands[0];
  const std::string& out = operands[1];
  if (out != "-" && !HasExtension(out, ".dds")) {
    throw UsageError("normalmap writes DDS files: name the output OUT.dds, not " + out);
  }
  // Names must match exactly, in lower case. 'l' has no case of its own in HeightOf and reaches
  // the default branch; 0 marks an unknown name.
  const char channel = o.channel == "luminance" ? 'l'
                       : o.channel == "red"     ? 'r'
                       : o.channel == "green"   ? 'g'
                       : o.channel == "blue"    ? 'b'
                       : o.channel == "alpha"   ? 'a'
                                                : 0;
  if (channel == 0) {
    throw UsageError("--channel wants luminance, red, green, blue or alpha, not '" + o.channel +
                     "'");
  }
  // Written as a negated range so that NaN, for which every comparison is false, is refused too.
  if (!(o.strength > 0.0f && o.strength < 1e6f)) {
    throw UsageError("--strength wants a number above 0");
  }
  if (SameFile(in, out))
    return Refuse("cannot write " + out + ": it is the input " + in + " itself");

  ImageFile image;
  std::string why;
  if (!image.Open(in, {}, &why)) return Refuse("cannot read " + in + ": " + why);
  const ImageSurface& node = *image.Node(0, 0);
  std::vector<uint32_t> pixels;
  // A negative result is a failure code; pixels is used only after this check.
  const int32_t decoded = DecodeToArgb(node, &pixels);
  if (decoded < 0) {
    return Refuse("cannot read " + in + ": " + ResultName(decoded) +
                  ": the library has no decoder for " + FormatName(node.format));
  }
  HeightField height(NodeWidth(node), NodeHeight(node));
  // One index serves both arrays, so the height field must have the node's size and the same pixel
  // order.
  for (size_t i = 0; i < pixels.size(); ++i) height.values[i] = HeightOf(pixels[i], channel);
  pixels = {};
  const std::vector<uint8_t> file = NormalMapFile(height, o.strength);
  // This text is reported only when NormalMapFile returns nothing, because the write is then
  // skipped; a failed write has error passed to it for its own cause.
  std::string error = "the normal map does not make a DDS file";
  if (file.empty() || !WriteFileSafely(out, file, &error)) {
    return Refuse("cannot write " + out + ": " + error);
  }
  Status(Format("%s: %u x %u normal map, A8R8G8B8, full chain (from the %s of %s, strength %g)",
                out.c_str(), height.width, height.height, o.channel.c_str(), in.c_str(),
                static_cast<double>(o.strength)));
  return kExitOk;
}

}  // namespace

CommandRun AddNormalmapCommand(CLI::App& command) {
  // The parser writes into this object later, and the callable keeps it alive; options not given
  // keep their defaults.
  auto o = std::make_shared<Options>();
  command.footer(kHelp);
  command.add_option("FILES", o->files, "IN, then OUT.dds unless -o names it")->type_name("");
  command.add_option("-o,--output", o->output, "the DDS file to write")->type_name("OUT.dds");
  command
      .add_option("--strength", o->strength,
                  "slope scale: a rise of one texel's width tilts the normal by "
                  "atan(strength) (default 6, as the demo's stones and wall)")
      ->type_name("S");
  command
      .add_option("--channel", o->channel,
                  "where the height is: luminance (default), red, green, blue or alpha")
      ->type_name("NAME");
  return [o] { return Run(*o); };
}
