/*
 * Checks that a data file's path is the module's path up to and including its last backslash with
 * the file name added. Fixed strings cover the joining and the buffer's limit, and the running
 * executable covers the real lookup.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/texture_sets.h"

TEST(DataPath, DirectoryOfTheModuleFollowedByTheName) {
  struct Case {
    const wchar_t* module;
    const wchar_t* name;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"\\Program Files\\demo\\app.exe", L"wood.dds", L"\\Program Files\\demo\\wood.dds"},
      {L"\\app.exe", L"font.dds", L"\\font.dds"},
      {L"app.exe", L"wood.dds", L"app.exewood.dds"},  // no backslash: the whole path stays
      {L"", L"wood.dds", L"wood.dds"},
  };
  for (const Case& c : cases) {
    wchar_t out[DATA_PATH_CHARS];
    ASSERT_TRUE(JoinDataPath(out, c.module, c.name));
    EXPECT_EQ(std::wstring(out), c.expected);
  }
}

TEST(DataPath, PathsThatWouldNotFitAreRefused) {
  const std::wstring directory = L"\\" + std::wstring(240, L'd') + L"\\";
  const std::wstring module = directory + L"app.exe";
  wchar_t out[DATA_PATH_CHARS];
  // 242 + 13 characters and the terminator fill the buffer exactly.
  ASSERT_TRUE(JoinDataPath(out, module.c_str(), L"1234567890123"));
  EXPECT_EQ(std::wstring(out), directory + L"1234567890123");
  // One character more no longer leaves room for the terminator. The buffer still holds the path
  // from the call before, so the empty string shows that a refusal clears it.
  EXPECT_FALSE(JoinDataPath(out, module.c_str(), L"12345678901234"));
  EXPECT_EQ(out[0], 0);
}

TEST(DataPath, BuildDataPathUsesTheRunningExecutable) {
  wchar_t out[DATA_PATH_CHARS];
  ASSERT_TRUE(BuildDataPath(out, L"font.dds"));
  const std::wstring path = out;
  // The backslash and "font.dds" make 9 characters.
  EXPECT_EQ(path.substr(path.size() - 9), L"\\font.dds");
  EXPECT_EQ(path[0], L'\\');
}
