// Read-only file mapping, module path, path conversion and the clock services.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "app/wince.h"
#include "platform/wince/path_conversion.h"
#include "platform/wince/shell_process.h"
#include "platform/wince/test_hooks.h"
#include "platform/wince/text_encoding.h"

namespace {

// Exercises the Windows-style file, path and clock calls against a real file system and against
// replaced clocks. The fixture gives a test its own temporary directory, where Write creates a
// file and Open asks for it by its wide path; from there the tests follow the chain from file
// handle to mapping handle to view, and the ways these refuse bad input. Path conversion, the
// module path and the clock need no fixture. The switch for messages to the user and the clock
// hooks outlive a single call, so the tests that set them put them back before they end.
class FileMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/wince-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // rmdir removes only empty directories, so a test that creates a file under a new name must
    // add it here. Names that a test did not create just fail to unlink, and that result is
    // ignored.
    for (const char* name : {"data.bin", "empty.bin", "fifo"}) unlink((dir + "/" + name).c_str());
    rmdir((dir + "/sub").c_str());
    rmdir(dir.c_str());
  }
  // The CE form of a file in the test directory.
  std::wstring Ce(const std::string& name) const { return wince::HostPathToCe(dir + "/" + name); }
  void Write(const std::string& name, const std::string& bytes) const {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a test opens it.
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  HANDLE Open(const std::wstring& path) const {
    return CreateFileForMappingW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS, nullptr);
  }

  std::string dir;
};

TEST_F(FileMappingTest, MapsAWholeFileReadOnly) {
  const std::string bytes = "DDS \x7c\x00\x00\x00 and more bytes";
  Write("data.bin", bytes);
  HANDLE file = Open(Ce("data.bin"));  // backslashes, as the program writes them
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD high = 0xDEAD;
  EXPECT_EQ(GetFileSize(file, &high), bytes.size());
  EXPECT_EQ(high, 0u);
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  // A length of 0 maps from the offset to the end of the file.
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::memcmp(view, bytes.data(), bytes.size()), 0);

  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_FALSE(UnmapViewOfFile(view));  // once only
  EXPECT_TRUE(CloseHandle(mapping));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_FALSE(CloseHandle(file));  // a closed handle is refused, not followed
  EXPECT_EQ(GetFileSize(file, nullptr), INVALID_FILE_SIZE);

  // Slashes work as well, and a view outlives its mapping handle.
  HANDLE again = Open(wince::Utf8ToWide(dir + "/data.bin"));
  ASSERT_NE(again, INVALID_HANDLE_VALUE);
  HANDLE m2 = CreateFileMappingW(again, nullptr, PAGE_READONLY, 0, 0, nullptr);
  const auto* v2 = static_cast<const char*>(MapViewOfFile(m2, FILE_MAP_READ, 0, 0, 0));
  // Both handles go before the view is read, so the view may not depend on either.
  CloseHandle(m2);
  CloseHandle(again);
  ASSERT_NE(v2, nullptr);
  EXPECT_EQ(v2[0], 'D');
  UnmapViewOfFile(v2);
}

TEST_F(FileMappingTest, EachFailureIsCleanAndNamed) {
  EXPECT_EQ(Open(Ce("missing.bin")), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  mkdir((dir + "/sub").c_str(), 0700);
  EXPECT_EQ(Open(Ce("sub")), INVALID_HANDLE_VALUE);  // a directory
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // A plain read-only open of a FIFO waits for a writer; none exists here, so a blocking open
  // would hang the test.
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  EXPECT_EQ(Open(Ce("fifo")), INVALID_HANDLE_VALUE);  // refused without blocking
  EXPECT_EQ(Open(L""), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileForMappingW(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  Write("data.bin", "abc");
  EXPECT_EQ(CreateFileForMappingW(Ce("data.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);

  // An empty file opens and has size 0, but gives no mapping at all.
  Write("empty.bin", "");
  HANDLE empty = Open(Ce("empty.bin"));
  ASSERT_NE(empty, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(empty, nullptr), 0u);
  EXPECT_EQ(CreateFileMappingW(empty, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
  CloseHandle(empty);

  // Handles of the wrong kind or none at all.
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 0, nullptr),
            nullptr);
  EXPECT_EQ(MapViewOfFile(nullptr, FILE_MAP_READ, 0, 0, 0), nullptr);
  // data.bin still holds the 3 bytes of "abc", so the sizes asked for below, 4096 for the mapping
  // and 4 for the view, both exceed it.
  HANDLE file = Open(Ce("data.bin"));
  EXPECT_EQ(MapViewOfFile(file, FILE_MAP_READ, 0, 0, 0), nullptr);  // a file, not a mapping
  EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 4096, nullptr), nullptr)
      << "a read-only mapping cannot grow the file";
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  EXPECT_EQ(GetFileSize(mapping, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 4), nullptr);  // past the end
  EXPECT_TRUE(CloseHandle(mapping));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(CloseHandle(nullptr));
}

// A program on the shell learns on standard error which file it asked for could not be
// read, once per path however often it asks; tests and tools are left to say it
// themselves.
TEST_F(FileMappingTest, UnreadableFilesAreNamedOnceEachToAProgramsUser) {
  mkdir((dir + "/sub").c_str(), 0700);
  // Opens the names in turn and returns what was written to standard error meanwhile. The check
  // inside is non-fatal, so a wrong handle does not keep the test from reaching the line that
  // switches the messages off.
  const auto said = [&](std::initializer_list<const char*> names) {
    ::testing::internal::CaptureStderr();
    for (const char* name : names) EXPECT_EQ(Open(Ce(name)), INVALID_HANDLE_VALUE) << name;
    return ::testing::internal::GetCapturedStderr();
  };
  EXPECT_EQ(said({"quiet.dds"}), "") << "not a program started through the shell";

  wince::SetShellSpeaksToUser(true);
  // Five requests over three paths should give three lines; the second batch shows that the memory
  // of named paths outlasts one capture.
  const std::string first = said({"font.dds", "sub", "font.dds", "wood.dds", "sub"});
  const std::string again = said({"font.dds", "wood.dds"});
  wince::SetShellSpeaksToUser(false);
  const auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(first, dir + "/font.dds: No such file or directory"), 1u) << first;
  EXPECT_EQ(count(first, dir + "/wood.dds: No such file or directory"), 1u) << first;
  EXPECT_EQ(count(first, dir + "/sub: Is a directory"), 1u) << first;
  EXPECT_EQ(count(first, "\n"), 3u) << first;
  EXPECT_EQ(again, "");
}

TEST(PathConversionTest, BothWays) {
  struct Case {
    std::string host;
    std::wstring ce;
  };
  const Case cases[] = {
      {"/home/me/gravelux/build/gravelux", L"\\home\\me\\gravelux\\build\\gravelux"},
      {"relative/file.dds", L"relative\\file.dds"},
      {"/", L"\\"},
      {"", L""},
      {"/t\xC3\xA9st/\xE2\x82\xAC.dds", L"\\t\u00E9st\\\u20AC.dds"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wince::HostPathToCe(c.host), c.ce) << c.host;
    EXPECT_EQ(wince::CePathToHost(c.ce), c.host) << c.host;
  }
  // One way only: a slash is accepted in a CE path, but converting back would write backslashes.
  EXPECT_EQ(wince::CePathToHost(L"\\mixed/seps\\x"), "/mixed/seps/x");
  // Bytes that are not UTF-8 come back unchanged.
  const std::string odd = "/data/\xFF\xC3(\x80.dds";
  EXPECT_EQ(wince::CePathToHost(wince::HostPathToCe(odd)), odd);
}

TEST(ModuleFileNameTest, GivesTheExecutableInCeFormWithinTheLimit) {
  // readlink adds no terminator; the zeroed array with one spare element supplies it.
  char link[PATH_MAX + 1] = {};
  ASSERT_GT(readlink("/proc/self/exe", link, PATH_MAX), 0);
  const std::wstring expected = wince::HostPathToCe(link);

  wchar_t buffer[1024];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, 1024);
  EXPECT_EQ(n, expected.size());
  EXPECT_EQ(std::wstring(buffer), expected);
  EXPECT_EQ(buffer[0], L'\\');

  // A short buffer: cut and terminated, never written past, and the size returned.
  wchar_t small[9];
  std::fill(std::begin(small), std::end(small), L'#');
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 8), 8u);
  EXPECT_EQ(small[7], L'\0');
  EXPECT_EQ(std::wstring(small), expected.substr(0, 7));
  EXPECT_EQ(small[8], L'#');
  // The buffer is not refilled, so its first character must still be the one from the call before.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 0), 0u);
  EXPECT_EQ(small[0], expected[0]) << "size 0 writes nothing";
}

TEST(ClockTest, MonotonicCounterAndTestDoubles) {
  LARGE_INTEGER f;
  LARGE_INTEGER a;
  LARGE_INTEGER b;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_GE(f.QuadPart, 100000) << "at least one tick per 10 microseconds";
  QueryPerformanceCounter(&a);
  Sleep(2);
  QueryPerformanceCounter(&b);
  // Two milliseconds were asked for, but only one is demanded: f / 1000 ticks.
  EXPECT_GE(b.QuadPart - a.QuadPart, f.QuadPart / 1000);

  // Counter and sleep share this variable, so sleeping moves the clock without real waiting. 33 ms
  // add 3686400 * 33 / 1000 = 121651.2 ticks, cut to 121651 by the integer division.
  int64_t fake = 3686400 * 5;
  wince_test::SetPerformanceCounter([&] { return fake; }, 3686400);
  std::vector<DWORD> sleeps;
  wince_test::SetSleep([&](DWORD ms) {
    sleeps.push_back(ms);
    fake += 3686400 * static_cast<int64_t>(ms) / 1000;
  });
  QueryPerformanceFrequency(&f);
  EXPECT_EQ(f.QuadPart, 3686400);
  Sleep(33);
  QueryPerformanceCounter(&a);
  EXPECT_EQ(a.QuadPart, 3686400 * 5 + 121651);
  EXPECT_EQ(sleeps, (std::vector<DWORD>{33}));

  // The hooks hold references to fake and sleeps, so they must be gone before those locals are.
  // Afterwards the frequency is the default again.
  wince_test::SetPerformanceCounter(nullptr, 0);
  wince_test::SetSleep(nullptr);
  QueryPerformanceFrequency(&f);
  EXPECT_EQ(f.QuadPart, 1000000000);
}

}  // namespace
