// Writes DDS files in the layout the image parser reads: the 128-byte header,
// then every level of every face, tightly packed, face by face.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DdsImage {
  int32_t format = 0;  // A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, DXT1-DXT5
  uint32_t width = 0;  // of level 0
  uint32_t height = 0;
  uint32_t levels = 1;        // per face
  uint32_t faces = 1;         // 1, or 6 for a cube map
  std::vector<uint8_t> data;  // face 0 level 0, face 0 level 1, ..., face 1 level 0, ...
};

// True for the formats a DDS file written here can hold.
bool DdsCanStore(int32_t format);

// Bytes of one level: rows of pixels, or rows of 4x4 blocks for DXT. Row pitch
// is the level's bytes divided by its rows, with no padding.
uint64_t DdsLevelBytes(int32_t format, uint32_t width, uint32_t height);
uint32_t DdsLevelPitch(int32_t format, uint32_t width);

// Bytes of all levels of one face, starting from width x height.
uint64_t DdsFaceBytes(int32_t format, uint32_t width, uint32_t height, uint32_t levels);

// The whole file, or an empty vector when the image is not one a file can hold
// (unknown format, zero size or level count, faces other than 1 or 6, or data
// of the wrong size).
std::vector<uint8_t> BuildDdsFile(const DdsImage& image);
// The same, taking over the image's data (reserve 128 bytes more than the levels
// to have the header put in front without a copy); the image's data is left empty.
std::vector<uint8_t> BuildDdsFile(DdsImage&& image);

// The 128-byte header alone of the image's file, its data not looked at (for a file
// whose levels are written by other means); empty when no file can hold the image.
std::vector<uint8_t> BuildDdsHeader(const DdsImage& image);

// Writes bytes to a file, replacing it; false on any failure.
bool WriteBinaryFile(const std::string& path, const std::vector<uint8_t>& bytes);
