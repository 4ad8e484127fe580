// One input through texture creation on the software device, every level of the
// texture read back into a DDS file: the work of convert for one file. A cube map
// goes face by face, each face a texture of its own, and comes back as a cube map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dm/profile.h"
#include "tools/textool/file_io.h"
#include "tools/textool/headless_device.h"
#include "tools/textool/image_source.h"

constexpr uint32_t kOpen = 0xFFFFFFFFu;  // a creation value left to the library

// The creation values of convert's options, the same for every file of a run.
struct TextureSettings {
  std::string profileName;
  D3dmProfile profile{};
  uint32_t width = kOpen, height = kOpen, levels = kOpen, colorKey = 0;
  int32_t format = 0;  // 0: derived from the image
  uint32_t filter = 0xFFFFFFFFu, mipFilter = 0xFFFFFFFFu;
  uint32_t dxtQuality = 2;  // the DXT block encoder: DXT_QUALITY_HIGH
};

struct TextureOutcome {
  std::vector<uint8_t> dds;           // the file to write, unless already written
  bool written = false;               // the file went into the output as it was made
  std::string summary;                // "32 x 16, DXT5, 6 levels (from ...)"
  std::vector<std::string> warnings;  // what the device made other than asked
  std::string error;                  // why nothing was made
};

// False with outcome->error set when the library refuses the image or the texture
// can not be written as a DDS file.
// `inName` names the input in the summary.
// With `output` (may be null), the levels of a flat image go into it row by row as the
// library finishes them, and outcome->written is set; a cube map, or a texture without
// `output`, comes back as outcome->dds.
bool ConvertSource(const HeadlessDevice& device, const TextureSettings& settings,
                   const std::string& inName, const ImageSource& source, SafeOutput* output,
                   TextureOutcome* outcome);
