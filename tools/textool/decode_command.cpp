// gravelux-tex decode: one level of an image file, decoded by the library's codecs
// into a 32-bit bitmap with alpha.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "render/d3dm.h"
#include "texlib/blit_dispatch.h"
#include "texlib/surface_desc.h"
#include "tools/dds/dds_writer.h"
#include "tools/textool/bmp_writer.h"
#include "tools/textool/commands.h"
#include "tools/textool/image_file.h"
#include "tools/textool/names.h"
#include "tools/textool/options.h"
#include "tools/textool/progress.h"
#include "tools/textool/report.h"

namespace {

constexpr char kHelp[] =
    "Decodes one level of one face of the bitmap or DDS file IN (level 0 of face 0\n"
    "unless told otherwise) with the texture library's pixel codecs and writes it as\n"
    "a 32-bit bitmap, top row first, with alpha in the fourth byte of each pixel.\n"
    "\n"
    "Exit status: 0 when OUT.bmp was written, 1 when the library refused the file or\n"
    "its pixels (the library's result code is named), 2 for a wrong command line,\n"
    "including a level or face the file does not have.";

struct Options {
  std::vector<std::string> files;
  std::string output, level, face;
  bool normal = false;
};

SurfaceBox WholeBox(uint32_t width, uint32_t height) {
  return SurfaceBox{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height), 0, 1};
}

// The node's pixels as 0xAARRGGBB words, converted without filtering.
int32_t DecodeNode(const ImageSurface& node, std::vector<uint32_t>* pixels) {
  const uint32_t width = NodeWidth(node), height = NodeHeight(node);
  pixels->assign(static_cast<size_t>(width) * height, 0);
  SurfaceDesc source{};
  source.bits = node.bits;
  source.format = node.format;
  source.rowPitch = node.pitch;
  source.surfaceBox = WholeBox(width, height);
  source.rectBox = source.surfaceBox;
  source.palette = node.palette;
  SurfaceDesc dest{};
  dest.bits = reinterpret_cast<uint8_t*>(pixels->data());
  dest.format = D3DMFMT_A8R8G8B8;
  dest.rowPitch = width * 4;
  dest.surfaceBox = WholeBox(width, height);
  dest.rectBox = dest.surfaceBox;
  BlitJob job{nullptr, nullptr, 0};
  const int32_t result = RunBlitJob(job, dest, source, FILTER_NONE);
  ReleaseBlitJob(job);
  return result;
}

int Run(const Options& o) {
  std::vector<std::string> operands = o.files;
  if (!o.output.empty()) operands.push_back(o.output);
  if (operands.size() != 2) throw UsageError("name one input file and one output file");
  const std::string& in = operands[0];
  const std::string& out = operands[1];
  const uint32_t level = o.level.empty() ? 0 : ParseCount("level", o.level);
  const uint32_t face = o.face.empty() ? 0 : ParseCount("face", o.face);

  ProgressLine progress;
  progress.Step("reading " + in);
  ImageFile image;
  DdsRewriteOptions dds;
  dds.normalZ = o.normal;
  const int32_t opened = image.Open(in, dds);
  if (opened < 0) {
    progress.Finish();
    return Refuse("cannot decode " + in + ": " + ResultName(opened) + ": " + image.WhyRefused(in));
  }
  if (face >= image.faceCount() || level >= image.info().mipLevels) {
    progress.Finish();
    const uint32_t faces = image.faceCount();
    throw UsageError(in + " has " + std::to_string(image.info().mipLevels) + " level(s) and " +
                     std::to_string(faces) + " face(s); there is no level " +
                     std::to_string(level) + " of face " + std::to_string(face));
  }
  const ImageSurface& node = *image.Node(face, level);
  const uint32_t width = NodeWidth(node), height = NodeHeight(node);
  if (uint64_t{width} * height * 4 > 0xFFFFFFFFu - 54u) {
    progress.Finish();
    return Refuse("cannot decode " + in + ": level " + std::to_string(level) + " (" +
                  std::to_string(width) + " x " + std::to_string(height) +
                  ") is too large for a bitmap file");
  }

  progress.Step("decoding " + FormatName(node.format) + " of " + in);
  std::vector<uint32_t> pixels;
  const int32_t decoded = DecodeNode(node, &pixels);
  if (decoded < 0) {
    progress.Finish();
    return Refuse("cannot decode " + in + ": " + ResultName(decoded) +
                  ": the library has no decoder for " + FormatName(node.format));
  }
  progress.Step("writing " + out);
  const std::vector<uint8_t> file = BuildBmp32(pixels.data(), width, height);
  errno = 0;
  const bool written = !file.empty() && WriteBinaryFile(out, file);
  progress.Finish();
  if (!written) {
    return Refuse("cannot write " + out + ": " +
                  (errno != 0 ? std::strerror(errno) : "write failed"));
  }
  Status(Format("%s: %u x %u, level %u of face %u of %s (%s)", out.c_str(), width, height, level,
                face, in.c_str(), FormatName(node.format).c_str()));
  return kExitOk;
}

}  // namespace

CommandRun AddDecodeCommand(CLI::App& command) {
  auto o = std::make_shared<Options>();
  command.footer(kHelp);
  command.add_option("FILES", o->files, "IN, then OUT unless -o names it")->type_name("");
  command.add_option("-o,--output", o->output, "the picture to write")->type_name("OUT");
  command.add_option("--level", o->level, "the mip level, 0 for the largest")->type_name("N");
  command.add_option("--face", o->face, "the cube face, 0 to 5 in a cube map")->type_name("N");
  command.add_flag("--normal", o->normal,
                   "two-channel DDS files (BC5, R8G8) hold normals: rebuild blue as their z");
  return [o] { return Run(*o); };
}
