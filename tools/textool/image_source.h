// An input file made ready for the library: read whole into memory, recognised by
// its bytes, and handed over in a form the library reads. Bitmaps and DDS files go
// as they are where the library reads them (placed or rewritten where it does
// not); PNG, JPEG and TGA pictures are decoded and go as a DDS of their pixels,
// alpha included, so that the library's own fitting, filtering and encoding do the
// rest. Everything refused on the way says why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/textool/dds_variants.h"

struct ImageSource {
  std::vector<uint8_t> storage;  // owns what `bytes` points into
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  // What the file is: "PNG picture, 8-bit RGB with alpha", "DDS file", "bitmap file", ...
  std::string kind;
  // What to tell the user when the library refuses the bytes after all.
  std::string refusal;
  // The first bytes of the file as it was, for showing a DDS file's header
  // (kept also when the file is refused).
  std::vector<uint8_t> head;
};

// Reads `path` ("-": standard input) and prepares it. False with `why` set to the
// cause: the system's words for a file that can not be read, what the bytes look
// like when they are no image the tool reads, the name of a variant it does not
// read, or the sizes of a file cut short.
// `dds` says how to rewrite DDS files of other writers.
bool LoadImageSource(const std::string& path, const DdsRewriteOptions& dds, ImageSource* source,
                     std::string* why);
// The same for bytes already in memory.
bool PrepareImageSource(std::vector<uint8_t> bytes, const DdsRewriteOptions& dds,
                        ImageSource* source, std::string* why);

// A cube-map DDS as six DDS files of one face each, in the file's face order.
// False with `faces` empty for any other image; false with `why` set for a cube
// map that can not be split (faces missing, a layout the tool does not know).
bool SplitCubeFaces(const ImageSource& source, std::vector<std::vector<uint8_t>>* faces,
                    std::string* why);

// What bytes that no reader takes look like: "an empty file", "text", "a GIF
// picture, which the tool does not read", or their first bytes.
std::string DescribeUnknownBytes(const uint8_t* bytes, size_t size);
