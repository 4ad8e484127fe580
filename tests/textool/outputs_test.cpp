// The user's data is never lost: a run stopped while it writes leaves the old
// output byte for byte, no temporary file stays under any name after a run, an
// output naming an input is refused, a batch goes on past a bad file, and a cube
// map keeps its six faces.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "render/d3dm.h"
#include "tests/textool/picture_fixtures.h"
#include "tests/textool/tool_runner.h"
#include "tools/dds/dds_writer.h"

namespace {

using textool::Contains;
using textool::RunTool;
using textool::TempDir;
using textool::ToolResult;

// Names in the directory other than the runner's own output captures.
std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != ".stdout" && name != ".stderr") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool HasTemporary(const std::string& dir) {
  for (const std::string& name : Listing(dir)) {
    if (Contains(name, ".tmp-")) return true;
  }
  return false;
}

// The tool in the background with its writes held half-way.
pid_t StartPaused(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stderr);
    textool::ExecTool(args, {"GRAVELUX_TEX_WRITE_PAUSE_MS=60000"});
  }
  return pid;
}

bool WaitForTemporary(const std::string& dir) {
  for (int i = 0; i < 600; ++i) {
    if (HasTemporary(dir)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(ToolOutputs, AStoppedRunLeavesTheOldOutput) {
  for (int signal : {SIGKILL, SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    const std::string png =
        dir.Write("big.png", textool::MakePng(textool::Gradient(256, 256), 8, true));
    const std::string out = dir.Write("big.dds", {'o', 'l', 'd'});
    const pid_t pid = StartPaused({"convert", png, out});
    ASSERT_TRUE(WaitForTemporary(dir.Path(""))) << "the tool never began writing";
    kill(pid, signal);
    textool::WaitFor(pid);
    EXPECT_EQ(textool::ReadText(out), "old");
    // A signal the tool can catch takes its temporary file with it.
    if (signal != SIGKILL) {
      EXPECT_FALSE(HasTemporary(dir.Path("")));
    }
  }
}

// A file output is written row by row as the levels are made, from every thread; it
// holds the same bytes on one thread and on several, and the same as the file written
// whole to standard output.
TEST(ToolOutputs, RowsWrittenAsTheyAreMadeGiveTheWholeFile) {
  TempDir dir;
  const std::string png =
      dir.Write("in.png", textool::MakePng(textool::Gradient(512, 256), 8, false));
  const std::vector<std::string> convert = {"convert",   "-q",     "-f", "DXT1",
                                            "--quality", "device", png};
  std::vector<std::vector<uint8_t>> files;
  for (const char* jobs : {"1", "4"}) {
    std::vector<std::string> args = convert;
    args.insert(args.end(), {"-j", jobs, "-o", dir.Path(std::string("j") + jobs + ".dds")});
    ASSERT_EQ(RunTool(dir, args).exitCode, 0) << jobs;
    files.push_back(textool::ReadBytes(dir.Path(std::string("j") + jobs + ".dds")));
  }
  std::vector<std::string> args = convert;
  args.insert(args.end(), {"-o", "-"});
  const ToolResult piped = RunTool(dir, args);
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  // 512 x 256 to 1 x 1 in DXT1, after the header.
  ASSERT_EQ(files[0].size(), 128u + 87400u);
  EXPECT_TRUE(files[1] == files[0]);
  EXPECT_TRUE(std::vector<uint8_t>(piped.out.begin(), piped.out.end()) == files[0]);
  EXPECT_FALSE(HasTemporary(dir.Path("")));
}

TEST(ToolOutputs, AnOutputNamingAnInputIsRefused) {
  TempDir dir;
  const std::vector<uint8_t> original = textool::MakePng(textool::Gradient(8, 8), 8, true);
  const std::string in = dir.Write("in.png", original);
  const std::string dds =
      dir.Write("in.dds", BuildDdsFile(DdsImage{D3DMFMT_A8R8G8B8, 1, 1, 1, 1, {1, 2, 3, 4}}));
  std::filesystem::create_symlink(in, dir.Path("link.dds"));
  std::filesystem::create_hard_link(dds, dir.Path("hard.dds"));
  const std::vector<uint8_t> ddsBytes = textool::ReadBytes(dds);
  const std::vector<std::vector<std::string>> cases = {
      {"convert", dds, dir.Path("./in.dds")},
      {"convert", dds,
       dir.Path("../") + std::filesystem::path(dir.Path("")).parent_path().filename().string() +
           "/in.dds"},
      {"convert", in, dir.Path("link.dds")},
      {"convert", dds, dir.Path("hard.dds")},
      {"convert", dds, in, "-o", dir.Path("")},  // the batch's in.dds is the first input
      {"decode", in, dir.Path("./in.png")},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args[2]);
    const ToolResult run = RunTool(dir, args);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "is the input")) << run.err;
    EXPECT_EQ(textool::ReadBytes(in), original);
    EXPECT_EQ(textool::ReadBytes(dds), ddsBytes);
  }
}

TEST(ToolOutputs, ABatchGoesOnPastABadFile) {
  TempDir dir;
  std::vector<std::string> inputs;
  for (int i = 0; i < 5; ++i) {
    inputs.push_back(dir.Write("p" + std::to_string(i) + ".png",
                               textool::MakePng(textool::Gradient(24 + 8 * i, 16), 8, i % 2)));
  }
  inputs.insert(inputs.begin() + 2, dir.Write("bad.png", {0x89, 'P', 'N', 'G', 1, 2}));
  std::filesystem::create_directory(dir.Path("out"));
  std::vector<std::string> args = {"convert", "-f", "BC3", "-j", "3", "-o", dir.Path("out")};
  args.insert(args.end(), inputs.begin(), inputs.end());
  const ToolResult batch = RunTool(dir, args);
  EXPECT_EQ(batch.exitCode, 1);
  EXPECT_TRUE(Contains(batch.err, "cannot convert " + inputs[2])) << batch.err;
  EXPECT_TRUE(Contains(batch.err, "converted 5 of 6 files on 3 threads; 1 failed")) << batch.err;
  EXPECT_EQ(Listing(dir.Path("out")),
            (std::vector<std::string>{"p0.dds", "p1.dds", "p2.dds", "p3.dds", "p4.dds"}));
  // Each output is the file a run of that input alone writes.
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const std::string alone = dir.Path("alone.dds");
    ASSERT_EQ(
        RunTool(dir, {"convert", "-f", "BC3", dir.Path("p" + std::to_string(i) + ".png"), alone})
            .exitCode,
        0);
    EXPECT_EQ(textool::ReadBytes(dir.Path("out/p" + std::to_string(i) + ".dds")),
              textool::ReadBytes(alone));
  }
  EXPECT_FALSE(HasTemporary(dir.Path("out")));
  EXPECT_FALSE(HasTemporary(dir.Path("")));
}

TEST(ToolOutputs, ACubeMapKeepsItsSixFaces) {
  TempDir dir;
  DdsImage cube;
  cube.format = D3DMFMT_A8R8G8B8;
  cube.width = cube.height = 4;
  cube.faces = 6;
  for (uint32_t face = 0; face < 6; ++face) {
    for (int i = 0; i < 16; ++i) {
      const uint32_t v = 0x80000000u | (face * 40) << 16 | (255 - face * 40) << 8 | face;
      for (int k = 0; k < 4; ++k) cube.data.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
  }
  const std::string in = dir.Write("sky.dds", BuildDdsFile(cube));
  const ToolResult run = RunTool(dir, {"convert", in, "-o", dir.Path("out.dds")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(RunTool(dir, {"info", dir.Path("out.dds")}).out, "3 levels, 6 faces"));
  for (uint32_t face = 0; face < 6; ++face) {
    SCOPED_TRACE(face);
    const std::string png = dir.Path("face.png");
    ASSERT_EQ(
        RunTool(dir, {"decode", dir.Path("out.dds"), png, "--face", std::to_string(face)}).exitCode,
        0);
    const textool::Pixels pixels = textool::ReadPng(textool::ReadBytes(png));
    ASSERT_EQ(pixels.argb.size(), 16u);
    EXPECT_EQ(pixels.argb[5], 0x80000000u | (face * 40) << 16 | (255 - face * 40) << 8 | face);
  }
}

}  // namespace
