// Reading inputs and writing outputs without ever losing the user's data.
//
// Inputs are read whole into memory (never mapped), so a file cut short or
// replaced while the tool runs gives a clear error instead of a bus error.
// Outputs go to a temporary file beside the target, are flushed and synced, and
// are renamed over the target only when complete; a failed or killed run leaves
// the old file as it was and nothing partial under the target's name. "-" names
// standard input or standard output.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The whole file (or standard input for "-"). False with `error` set to the
// system's words ("No such file or directory", "Permission denied", "Is a
// directory") or to what changed while it was read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

// An output file written in place, in pieces at known offsets: a temporary file
// beside the target that pieces go into as soon as they are ready (from several
// threads at once, each piece on its way to the disk at once), synced and renamed
// over the target by Commit. Until then the target is untouched; a failure, an
// output dropped without Commit, or a signal removes the temporary file.
class SafeOutput {
 public:
  SafeOutput() = default;
  ~SafeOutput();
  SafeOutput(const SafeOutput&) = delete;
  SafeOutput& operator=(const SafeOutput&) = delete;

  // Makes the temporary file for `path` (a regular file or a link to one, not "-").
  bool Open(const std::string& path, std::string* error);
  // Writes `rows` rows of rowBytes bytes each, read `pitch` bytes apart from `bytes`,
  // one after the other from `offset` on. Pieces that do not overlap may be written
  // at once from several threads. A failure is kept for Commit to report.
  void WriteRowsAt(uint64_t offset, const uint8_t* bytes, size_t pitch, size_t rowBytes,
                   size_t rows);
  void WriteAt(uint64_t offset, const uint8_t* bytes, size_t size) {
    WriteRowsAt(offset, bytes, size, size, 1);
  }
  // Syncs the file and renames it over the target; false with `error` set when that
  // or an earlier write failed (the temporary file is then removed).
  bool Commit(std::string* error);

 private:
  void Abandon();

  std::string target_, temp_, dir_;
  int fd_ = -1;
  int slot_ = -1;
  std::atomic<int> failure_{0};         // the errno of the first failed write
  std::atomic<uint64_t> unstarted_{0};  // bytes written since the disk was last set going
};

// Writes the bytes to `path` as described above (to standard output for "-").
// A link as the target is followed: the file it names is replaced. False with
// `error` set to the cause.
bool WriteFileSafely(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string* error);

// True when writing `output` would replace the file `input`: the same file,
// also through "./", "..", a symbolic or a hard link.
bool SameFile(const std::string& input, const std::string& output);

// What tells files apart whatever the path to them: device and inode. False for
// "-" and for a path that names nothing.
using FileId = std::pair<uint64_t, uint64_t>;
bool IdentifyFile(const std::string& path, FileId* id);

// True when the path's last name ends in `extension` (".dds"), in any case.
bool HasExtension(const std::string& path, const std::string& extension);

// Removes the temporary files of writes still in progress when the process is
// stopped by SIGINT, SIGTERM, SIGHUP or SIGPIPE, then lets the signal act.
void RemoveTemporariesOnSignals();
