// gravelux-tex info: what the parser finds in each file.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "tools/textool/commands.h"
#include "tools/textool/dds_header.h"
#include "tools/textool/image_file.h"
#include "tools/textool/names.h"
#include "tools/textool/options.h"
#include "tools/textool/report.h"

namespace {

constexpr char kHelp[] =
    "Shows for each bitmap or DDS file what the texture library reads from it:\n"
    "the container, size, pixel format, mip levels, cube faces and palette, and\n"
    "for each level its size and the bytes it occupies. For a DDS file, every field\n"
    "of its header (and of its DX10 header) as it stands in the file; DDS files that\n"
    "other writers produce (24-bit, luminance, other channel orders, DX10 headers,\n"
    "BC4 and BC5) are shown as the tool hands them to the library.\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when the library refused one\n"
    "(the others are still shown), 2 for a wrong command line.";

const char* Plural(uint64_t n, const char* one, const char* many) {
  return n == 1 ? one : many;
}

void Describe(const std::string& path, const ImageFile& image) {
  const ImageSurface& root = image.root();
  const ImageInfo& info = image.info();
  const uint32_t faces = image.faceCount();
  std::printf("%s: %s, %u x %u, %s, %u %s, %u %s, %s\n", path.c_str(), image.container(),
              info.width, info.height, FormatName(static_cast<int32_t>(info.format)).c_str(),
              info.mipLevels, Plural(info.mipLevels, "level", "levels"), faces,
              Plural(faces, "face", "faces"),
              root.palette != nullptr ? "palette of 256 entries" : "no palette");
  uint32_t level = 0;
  for (const ImageSurface* node = &root; node != nullptr; node = node->nextLevel, ++level) {
    const uint64_t bytes = NodeBytes(*node);
    std::printf("  level %u: %u x %u, %llu %s\n", level, NodeWidth(*node), NodeHeight(*node),
                static_cast<unsigned long long>(bytes), Plural(bytes, "byte", "bytes"));
  }
}

// Every field of a DDS file's header as it stands in the file, also for files the
// library reads only rewritten or not at all.
void DescribeDdsFields(const std::string& path) {
  MappedFile file;
  const std::wstring wide = WidePath(path);
  DdsHeader header{};
  if (file.Open(wide.c_str()) < 0 || !ReadDdsHeader(file.view, file.size, &header)) return;
  std::fputs(DescribeDdsHeader(header).c_str(), stdout);
  std::fflush(stdout);
}

int Run(const std::vector<std::string>& files) {
  if (files.empty()) throw UsageError("name at least one file");
  int exitCode = kExitOk;
  for (const std::string& path : files) {
    ImageFile image;
    const int32_t opened = image.Open(path);
    if (opened < 0) {
      std::fflush(stdout);
      exitCode = Refuse(path + ": " + ResultName(opened) + ": " + image.WhyRefused(path));
      DescribeDdsFields(path);
      continue;
    }
    Describe(path, image);
    DescribeDdsFields(path);
  }
  return exitCode;
}

}  // namespace

CommandRun AddInfoCommand(CLI::App& command) {
  auto files = std::make_shared<std::vector<std::string>>();
  command.footer(kHelp);
  command.add_option("FILE", *files, "image files");
  return [files] { return Run(*files); };
}
