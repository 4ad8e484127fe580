// Reading inputs and writing outputs without ever losing the user's data.
//
// Inputs are read whole into memory (never mapped), so a file cut short or
// replaced while the tool runs gives a clear error instead of a bus error.
// Outputs go to a temporary file beside the target, are flushed and synced, and
// are renamed over the target only when complete; a failed or killed run leaves
// the old file as it was and nothing partial under the target's name. "-" names
// standard input or standard output.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The whole file (or standard input for "-"). False with `error` set to the
// system's words ("No such file or directory", "Permission denied", "Is a
// directory") or to what changed while it was read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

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
