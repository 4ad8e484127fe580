// "BM" bitmap files as other tools write them. The library reads plain bitmaps and
// bit-field ones with a 40-byte header, and wants the masks at an address that is a
// multiple of 4; V4 and V5 headers carry the masks inside the header, often with
// an alpha mask. This layer places a file so that the library's rule holds, and
// turns the bit-field files the library does not read into a DDS it does read,
// keeping the pixels' own format where a DDS can hold it, alpha included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class BmpHandOff {
  kAsIs,       // the library reads the bytes as they are, placed as below
  kRewritten,  // `dds` holds the picture as a DDS file
  kRefused,    // `message` names the variant, or says how the file is cut short
};

struct BmpResult {
  BmpHandOff handOff = BmpHandOff::kAsIs;
  std::string message;
  // "bitmap file", or with what sets it apart: "bitmap file (V5 header, 32-bit bit
  // fields with alpha)".
  std::string kind;
  bool cutShort = false;
};

// bytes: a whole file starting with "BM".
BmpResult PrepareBmp(const uint8_t* bytes, size_t size, std::vector<uint8_t>* dds);

// A copy of the bytes at an address 2 past a multiple of 4, so that the masks of a
// 40-byte-header bit-field file, 54 bytes in, stand at a multiple of 4. `storage`
// owns them; the returned pointer is where they start.
const uint8_t* PlaceBitmap(const uint8_t* bytes, size_t size, std::vector<uint8_t>* storage);
