// gravelux-tex info: what the parser finds in each file.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <new>

#include "tools/textool/commands.h"
#include "tools/textool/dds_header.h"
#include "tools/textool/image_file.h"
#include "tools/textool/names.h"
#include "tools/textool/options.h"
#include "tools/textool/report.h"

namespace {

// Opens each named file in turn and prints a summary line, a line per mip level and, for DDS
// files, the header fields. Registration only binds the operand list; Run does the work after the
// command line has been parsed. A refused file changes the exit status but does not stop the loop.
constexpr char kHelp[] =
    "Shows for each image file what it is and what the texture library reads from\n"
    "it: the kind of file, size, pixel format, mip levels, cube faces and palette,\n"
    "and for each level its size and the bytes it occupies. Bitmap and DDS files\n"
    "go to the library as they are; PNG, JPEG and TGA pictures, and the bit-field\n"
    "bitmaps the library does not read, go as their pixels in a DDS file, so the\n"
    "format shown for them is A8R8G8B8 with alpha and X8R8G8B8 without. For a DDS\n"
    "file, every field of its header (and of its DX10 header) as it stands in the\n"
    "file; DDS files that other writers produce (24-bit, luminance, other channel\n"
    "orders, DX10 headers, BC4 and BC5) are shown as the tool hands them to the\n"
    "library.\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when one was refused (the cause\n"
    "is named; the others are still shown), 2 for a wrong command line.";

const char* Plural(uint64_t n, const char* one, const char* many) {
  return n == 1 ? one : many;
}

void Describe(const std::string& path, const ImageFile& image) {
  const ImageSurface& root = image.root();
  const ImageInfo& info = image.info();
  const uint32_t faces = image.faceCount();
  std::printf("%s: %s, %u x %u, %s, %u %s, %u %s, %s\n", path.c_str(), image.container().c_str(),
              info.width, info.height, FormatName(static_cast<int32_t>(info.format)).c_str(),
              info.mipLevels, Plural(info.mipLevels, "level", "levels"), faces,
              Plural(faces, "face", "faces"),
              root.palette != nullptr ? "palette of 256 entries" : "no palette");
  uint32_t level = 0;
  // The walk follows nextLevel from the root alone, so a cube map's levels are listed once, not
  // once per face.
  for (const ImageSurface* node = &root; node != nullptr; node = node->nextLevel, ++level) {
    const uint64_t bytes = NodeBytes(*node);
    std::printf("  level %u: %u x %u, %llu %s\n", level, NodeWidth(*node), NodeHeight(*node),
                static_cast<unsigned long long>(bytes), Plural(bytes, "byte", "bytes"));
  }
}

// Every field of a DDS file's header as it stands in the file, also for files the
// library reads only rewritten or not at all.
void DescribeDdsFields(const ImageFile& image) {
  DdsHeader header{};
  // A head that does not parse as a DDS header, such as a PNG's, prints nothing, so Run can call
  // this without asking the file's kind.
  if (!ReadDdsHeader(image.head().data(), image.head().size(), &header)) return;
  std::fputs(DescribeDdsHeader(header).c_str(), stdout);
  std::fflush(stdout);
}

int Run(const std::vector<std::string>& files) {
  if (files.empty()) throw UsageError("name at least one file");
  int exitCode = kExitOk;
  for (const std::string& path : files) {
    ImageFile image;
    std::string why;
    bool opened = false;
    // Memory running out is caught per file, so one huge image is refused and the rest are still
    // shown; left to main, it would end the whole command.
    try {
      opened = image.Open(path, {}, &why);
    } catch (const std::bad_alloc&) {
      why = "out of memory";
    }
    if (!opened) {
      // Standard output is buffered: without this flush the refusal could appear ahead of earlier
      // files' results.
      std::fflush(stdout);
      // Later successes leave this value alone, so good, bad, good still ends with the refusal's
      // status.
      exitCode = Refuse(path + ": " + why);
      DescribeDdsFields(image);
      continue;
    }
    Describe(path, image);
    DescribeDdsFields(image);
  }
  return exitCode;
}

}  // namespace

CommandRun AddInfoCommand(CLI::App& command) {
  // CLI11 fills the vector after this function has returned, so the returned callable shares
  // ownership to keep it alive.
  auto files = std::make_shared<std::vector<std::string>>();
  command.footer(kHelp);
  command.add_option("FILE", *files, "image files");
  return [files] { return Run(*files); };
}
