// Runs the real gravelux-tex executable on files in a temporary directory and
// collects its exit code and output.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/dds/dds_writer.h"

namespace textool {

// Starts the tool as a separate process and returns its exit code and output. RunTool and
// RunToolOnTerminal fork; the child redirects its output and enters ExecTool, while the parent
// collects the text and reaps the child through WaitFor. The capture files lie in the caller's
// TempDir and are truncated by each run, so runs sharing a directory must not overlap.
struct ToolResult {
  int exitCode = -1;
  std::string out, err;
};

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string, just like an empty file.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  const std::string text = ReadText(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "textool-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place. On failure path_ stays empty and the
    // destructor removes nothing.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // A copy's destructor would remove the directory while the other object still used it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string path = Path(name);
    WriteBinaryFile(path, bytes);
    return path;
  }

 private:
  std::string path_;
};

// The child's side of a run: the environment additions, then the program.
[[noreturn]] inline void ExecTool(const std::vector<std::string>& args,
                                  const std::vector<std::string>& env) {
  // putenv keeps the pointer and makes no copy, so env's strings have to live until execv replaces
  // the process.
  for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
  std::vector<char*> argv;
  std::string program = GRAVELUX_TEX;
  argv.push_back(program.data());
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  // Reached only when execv fails. _exit skips the exit handlers and stdio buffers the child
  // inherited from the test process.
  _exit(127);
}

inline int WaitFor(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // Death by a signal gives 128 plus its number, so signal 11 is reported as 139.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Standard output and standard error go to files of `dir`.
inline ToolResult RunTool(const TempDir& dir, const std::vector<std::string>& args,
                          const std::vector<std::string>& env = {}) {
  const std::string outPath = dir.Path(".stdout"), errPath = dir.Path(".stderr");
  ToolResult result;
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) _exit(126);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    ExecTool(args, env);
  }
  result.exitCode = WaitFor(pid);
  result.out = ReadText(outPath);
  result.err = ReadText(errPath);
  return result;
}

// Standard error on a pseudo-terminal (captured into err), standard output to a file.
inline ToolResult RunToolOnTerminal(const TempDir& dir, const std::vector<std::string>& args,
                                    const std::vector<std::string>& env = {}) {
  ToolResult result;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return result;
  const std::string outPath = dir.Path(".stdout");
  const pid_t pid = fork();
  if (pid == 0) {
    close(master);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0) _exit(126);
    dup2(out, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    close(slave);
    ExecTool(args, env);
  }
  // The parent's own copy has to go, or the reads below would never see the terminal's other side
  // close.
  close(slave);
  char buffer[4096];
  // Reads before waiting, because a terminal buffers only a limited amount and a child blocked on
  // a full one would never exit.
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has closed its side
    result.err.append(buffer, static_cast<size_t>(n));
  }
  close(master);
  result.exitCode = WaitFor(pid);
  result.out = ReadText(outPath);
  return result;
}

}  // namespace textool
