/*
 * Finds the data files beside the executable and swaps the current pair of textures.
 * SelectTextureSet takes a row of the table, BuildDataPath fetches the module path, and
 * JoinDataPath cuts it to its directory and appends the file name. The results land in the members
 * that DrawScene passes to the texture stages, so the device must exist before a set is selected.
 */
#include "app/texture_sets.h"

#include "app/demo_app.h"
#include "render/release_ref.h"
#include "render/render_device.h"

const TextureSetFile TextureSetFiles[TEXTURE_SET_COUNT] = {
    {L"four_NM_height.dds", L"wood.dds"},
    {L"stones_NM_height.dds", L"stones.dds"},
    {L"rocks_NM_height.dds", L"rocks.dds"},
    {L"wall_NM_height.dds", L"wall.dds"},
};

bool BuildDataPath(wchar_t (&out)[DATA_PATH_CHARS], const wchar_t* fileName) {
  wchar_t modulePath[DATA_PATH_CHARS];
  // One character is held back so that the terminator written next has room even after a truncated
  // path.
  const DWORD length = GetModuleFileNameW(nullptr, modulePath, DATA_PATH_CHARS - 1);
  modulePath[length < DATA_PATH_CHARS ? length : DATA_PATH_CHARS - 1] = 0;
  return JoinDataPath(out, modulePath, fileName);
}

bool JoinDataPath(wchar_t (&out)[DATA_PATH_CHARS], const wchar_t* modulePath,
                  const wchar_t* fileName) {
  // Copy the path, remembering where the directory ends (just after the last
  // backslash); without a backslash the whole path stays.
  size_t end = 0;
  size_t directoryEnd = 0;
  bool sawBackslash = false;
  for (; modulePath[end] != 0 && end < DATA_PATH_CHARS - 1; ++end) {
    out[end] = modulePath[end];
    if (modulePath[end] == L'\\') {
      directoryEnd = end + 1;
      sawBackslash = true;
    }
  }
  if (sawBackslash) end = directoryEnd;

  size_t nameLength = 0;
  while (fileName[nameLength] != 0) ++nameLength;
  // The 1 is the terminator: a 247-character directory plus "font.dds" fills all 256, and one
  // character more is refused.
  if (end + nameLength + 1 > DATA_PATH_CHARS) {
    out[0] = 0;
    return false;
  }
  for (size_t i = 0; i <= nameLength; ++i) out[end + i] = fileName[i];
  return true;
}

void DemoApp::SelectTextureSet(int set) {
  ReleaseRef(colorMap);
  ReleaseRef(normalMap);
  if (set < 0 || set >= TEXTURE_SET_COUNT) return;
  wchar_t path[DATA_PATH_CHARS];
  // A path too long for its buffer loads nothing; the stage then draws untextured.
  if (BuildDataPath(path, TextureSetFiles[set].normalMap))
    device->LoadTexture(path, D3DMFMT_A8R8G8B8, &normalMap, 0);
  if (BuildDataPath(path, TextureSetFiles[set].colorMap))
    device->LoadTexture(path, D3DMFMT_R5G6B5, &colorMap, 0);
  // Restarting after the loads keeps their duration out of the measured frame rate.
  timer.Restart();
}
