// The data files beside the executable: their paths and the four texture sets.
#pragma once

#include <cstddef>

// Paths are wide strings in buffers of this many characters, terminator included.
constexpr size_t DATA_PATH_CHARS = 256;

struct TextureSetFile {
  const wchar_t* normalMap;
  const wchar_t* colorMap;
};

constexpr int TEXTURE_SET_COUNT = 4;
extern const TextureSetFile TextureSetFiles[TEXTURE_SET_COUNT];

// Writes the executable's directory followed by fileName into out. A path that would
// not fit the buffer is refused: out is then the empty string and the result false.
bool BuildDataPath(wchar_t (&out)[DATA_PATH_CHARS], const wchar_t* fileName);

// The same from a given module path: its directory (up to and including the last
// backslash; the whole path when it has none) followed by fileName.
bool JoinDataPath(wchar_t (&out)[DATA_PATH_CHARS], const wchar_t* modulePath,
                  const wchar_t* fileName);
