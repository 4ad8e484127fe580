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

// The bitmap file in `storage` moved to an address 2 past a multiple of 4, so that
// the masks of a 40-byte-header bit-field file, 54 bytes in, stand at a multiple of 4;
// the returned pointer is where it starts. It moves within the vector (no second copy
// of a large file) when the vector has 3 bytes of room to spare. A file without
// compression has no masks and stays where it is.
//
// A plain bottom-up bitmap (40-byte header, 24 or 32 bits, no compression and no
// colour table, rows right after the header) is also turned top-down in place: its
// rows reversed and its height negated. The library reads a top-down file's rows
// where they are, where it would copy a bottom-up file's into a buffer of its own;
// the pixels it reads are the same.
const uint8_t* PlaceBitmap(std::vector<uint8_t>* storage);
