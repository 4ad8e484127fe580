// Reading a large input in pieces on the library's pool gives the file's bytes
// exactly, whatever the pool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "texlib/thread_pool.h"
#include "tools/textool/file_io.h"

namespace {

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  return bytes;
}

std::string WriteTemp(const std::vector<uint8_t>& bytes) {
  char name[] = "/tmp/gravelux-file-io-XXXXXX";
  const int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  return name;
}

}  // namespace

TEST(ReadWholeFile, LargeFileIsReadExactlyWithAndWithoutAPool) {
  // Pieces of 4 MiB: a partial last piece, and a file just under the size read in pieces.
  for (size_t size : {size_t{(9u << 20) + 13}, size_t{(8u << 20) - 1}}) {
    const std::vector<uint8_t> expected = Pattern(size);
    const std::string path = WriteTemp(expected);
    for (unsigned threads : {1u, 3u, 16u}) {
      SCOPED_TRACE(testing::Message() << size << " bytes, " << threads << " threads");
      ThreadPool pool(threads);
      SetLibraryThreadPool(&pool);
      std::vector<uint8_t> bytes;
      std::string error;
      EXPECT_TRUE(ReadWholeFile(path, &bytes, &error)) << error;
      SetLibraryThreadPool(nullptr);
      EXPECT_TRUE(bytes == expected);
    }
    std::remove(path.c_str());
  }
}
