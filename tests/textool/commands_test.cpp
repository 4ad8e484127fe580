// The tool's commands as a user meets them: what info shows, what decode writes,
// the exit codes and messages of refusals and wrong command lines, help, and the
// progress line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/d3dm.h"
#include "tests/image/image_fixtures.h"
#include "tests/textool/picture_fixtures.h"
#include "tests/textool/tool_runner.h"
#include "texlib/image_parse.h"
#include "tools/dds/dds_writer.h"

namespace {

using textool::Contains;
using textool::RunTool;
using textool::TempDir;
using textool::ToolResult;

// Lays each word out lowest byte first, the order of 32-bit pixels in a DDS file: 0x80FF0000
// becomes 00 00 FF 80, which is blue, green, red, alpha.
std::vector<uint8_t> Words(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  return bytes;
}

// A two-level 4 x 2 A8R8G8B8 file whose level 1 (2 x 1) holds known colours.
std::vector<uint8_t> TwoLevelArgb() {
  DdsImage image;
  image.format = D3DMFMT_A8R8G8B8;
  image.width = 4;
  image.height = 2;
  image.levels = 2;
  // The levels follow one another, largest first: eight words for level 0 (4 x 2, 32 bytes), then
  // two for level 1 (2 x 1, 8 bytes). The info test expects these same sizes, so the words, the
  // sides and the level count must change together.
  image.data = Words({0xFF000000, 0xFF111111, 0xFF222222, 0xFF333333, 0xFF444444, 0xFF555555,
                      0xFF666666, 0xFF777777, 0x80FF0000, 0x1000FF00});
  return BuildDdsFile(image);
}

// A 6 x 1 24-bit bitmap, stored bottom-up.
std::vector<uint8_t> SmallBitmap() {
  fixtures::DibDesc d;
  d.width = 6;
  d.height = 1;
  d.bitCount = 24;
  // Six different colours, from 0x102030 at x = 0 to 0x60C120 at x = 5. The product stays within
  // 24 bits at this width. Neither side suits a 4 x 4 block format, which the short-options test
  // relies on for its resize warning.
  d.pixel = [](uint32_t x, uint32_t) { return 0x102030u * (x + 1); };
  return fixtures::MakeBmpFile(d);
}

// The pixels of a 32-bit top-down bitmap the tool wrote, as 0xAARRGGBB words, after
// checking that the library reads it back at that size.
std::vector<uint32_t> BitmapPixels(const std::string& path, uint32_t width, uint32_t height) {
  const std::vector<uint8_t> bytes = textool::ReadBytes(path);
  ImageSurface root{};
  ClearImageSurface(&root);
  ImageInfo info{};
  // EXPECT, not ASSERT: gtest's fatal checks return from the function without a value, so they do
  // not compile in one that returns a vector.
  EXPECT_EQ(ParseImage(&root, bytes.data(), static_cast<int32_t>(bytes.size()), &info), 0);
  // The checks that follow read just `info`, a separate struct, so the surfaces can be released
  // before them.
  FreeImageTree(&root);
  EXPECT_EQ(info.width, width);
  EXPECT_EQ(info.height, height);
  EXPECT_EQ(info.format, static_cast<uint32_t>(D3DMFMT_X8R8G8B8));
  std::vector<uint32_t> pixels;
  // Pixels start after the 14-byte file header and the 40-byte info header. Rows of 32-bit pixels
  // need no padding, so one run over the rest covers the picture. The fourth byte is kept as
  // stored, which lets callers check alpha even though the format reads as X8R8G8B8.
  for (size_t at = 54; at + 4 <= bytes.size(); at += 4)
    pixels.push_back(fixtures::GetLe32(&bytes[at]));
  return pixels;
}

// One run of info over three files, so this also covers several inputs in one call. The two
// bitmaps share one description and differ in the file header: the first is reported as a bitmap
// file, the second as a bare bitmap.
TEST(ToolInfo, ShowsContainerSizeFormatLevelsFacesPalette) {
  TempDir dir;
  fixtures::DibDesc paletted;
  paletted.width = 3;
  paletted.height = 2;
  paletted.bitCount = 8;
  paletted.table = {0x000000, 0xFFFFFF};
  // Two colours are stored, yet info is expected to report a palette of 256 entries: the count
  // shown is not the one in the file. The 8 bytes expected for level 0 are two rows of 3 pixels,
  // each padded to 4 bytes.
  paletted.colorsUsed = 2;
  const std::string bmp = dir.Write("p8.bmp", fixtures::MakeBmpFile(paletted));
  const std::string dds = dir.Write("two.dds", TwoLevelArgb());
  const std::string dib = dir.Write("bare.dib", fixtures::MakeDib(paletted));
  const ToolResult run = RunTool(dir, {"info", bmp, dds, dib});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(
      Contains(run.out, bmp + ": bitmap file, 3 x 2, P8, 1 level, 1 face, palette of 256 entries\n"
                              "  level 0: 3 x 2, 8 bytes\n"))
      << run.out;
  EXPECT_TRUE(Contains(run.out, dds + ": DDS file, 4 x 2, A8R8G8B8, 2 levels, 1 face, no palette\n"
                                      "  level 0: 4 x 2, 32 bytes\n  level 1: 2 x 1, 8 bytes\n"))
      << run.out;
  EXPECT_TRUE(Contains(run.out, dib + ": bare bitmap, 3 x 2, P8")) << run.out;
}

TEST(ToolDecode, WritesTheLevelAndFaceAsked) {
  TempDir dir;
  // A cube map of 1 x 1 X8R8G8B8 faces, each its own colour.
  DdsImage cube;
  cube.format = D3DMFMT_X8R8G8B8;
  cube.width = cube.height = 1;
  cube.faces = 6;
  // One word per face, in face order. Face numbers start at 0, so --face 3 picks the fourth word,
  // 0x123456. The format has no alpha, and the expected pixel is 0xFF123456, opaque.
  cube.data = Words({0x000001, 0x000002, 0x000003, 0x123456, 0x000005, 0x000006});
  // A 4 x 4 DXT1 block of one red colour.
  DdsImage red;
  red.format = D3DMFMT_DXT1;
  red.width = red.height = 4;
  // Both endpoints are 0xF800 in 5:6:5, stored low byte first: full red, no green or blue. The
  // four zero index bytes give each of the 16 pixels the first endpoint, hence 0xFFFF0000
  // throughout.
  red.data = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
  fixtures::DibDesc paletted;
  paletted.width = 2;
  paletted.height = 1;
  paletted.bitCount = 8;
  paletted.table = {0x0000FF, 0x00FF00};
  paletted.colorsUsed = 2;
  // Runs the indices backwards, so pixel 0 takes entry 1 (0x00FF00) and pixel 1 takes entry 0
  // (0x0000FF). A decoder that wrote positions instead of looking up indices would give the
  // colours in the other order.
  paletted.pixel = [](uint32_t x, uint32_t) { return 1 - x; };

  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<std::string> options;
    uint32_t width, height;
    std::vector<uint32_t> pixels;
  };
  // The first row expects alpha 0x80 and 0x10 in the bitmap, so decode has to carry alpha through
  // unchanged. The other rows expect 0xFF, as their sources hold no transparency.
  const Case cases[] = {
      {"two.dds", TwoLevelArgb(), {"--level", "1"}, 2, 1, {0x80FF0000, 0x1000FF00}},
      {"cube.dds", BuildDdsFile(cube), {"--face", "3"}, 1, 1, {0xFF123456}},
      {"red.dds", BuildDdsFile(red), {}, 4, 4, std::vector<uint32_t>(16, 0xFFFF0000)},
      {"p8.bmp", fixtures::MakeBmpFile(paletted), {}, 2, 1, {0xFF00FF00, 0xFF0000FF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir.Write(c.name, c.file);
    std::vector<std::string> args = {"decode", in, dir.Path("out.bmp")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolResult run = RunTool(dir, args);
    // Fatal on purpose of order: the cases share out.bmp, and after a failed run the next line
    // could read the picture of the case before. A failure here ends the whole test, not just this
    // case.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(BitmapPixels(dir.Path("out.bmp"), c.width, c.height), c.pixels);
  }
}

// Every refusal names its cause: the system's words, what the bytes look like, the
// variant, or the sizes of a file cut short. Exit 1 for a refused file, 2 for a
// wrong command line; nothing is left under the output's name.
TEST(ToolRefusals, ExitCodesAndMessages) {
  TempDir dir;
  const std::vector<uint8_t> bmpBytes = SmallBitmap();
  const std::string bmp = dir.Write("small.bmp", bmpBytes);
  std::vector<uint8_t> cut = TwoLevelArgb();
  cut.pop_back();  // the last level is one byte short
  const std::string truncated = dir.Write("cut.dds", cut);
  const std::string cutBmp =
      dir.Write("cut.bmp", std::vector<uint8_t>(bmpBytes.begin(), bmpBytes.end() - 4));
  std::vector<uint8_t> png = textool::MakePng(textool::Gradient(8, 8), 8, true);
  // The closing IEND chunk takes 12 bytes, so dropping 20 also cuts into the chunk before it. The
  // signature and the start of the file stay intact, and the file is still recognised as a PNG.
  png.resize(png.size() - 20);
  const std::string cutPng = dir.Write("cut.png", png);
  const std::string empty = dir.Path("empty.png");
  // Opening the stream creates the file and closing it at once leaves it with no bytes.
  std::ofstream(empty).close();
  // Named .dds but holding plain text: the expected message describes the bytes, so the extension
  // must not decide what the file is taken for.
  const std::string text = dir.Write("notes.dds", {'h', 'e', 'l', 'l', 'o', '\n'});
  const std::string gif = dir.Write("a.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
  const std::string binary = dir.Write("a.bin", {0x00, 0x01, 0x02, 0xFE, 0x00, 0x00, 0x00, 0x00});
  std::vector<uint8_t> os2(26, 0);
  // Just enough to be recognised: the BM signature, then at offset 14, right after the file
  // header, an info header size of 12. The 26 bytes are those two headers, 14 + 12, with no
  // pixels.
  os2[0] = 'B', os2[1] = 'M', os2[14] = 12;
  const std::string os2Bmp = dir.Write("os2.bmp", os2);
  fixtures::DibDesc rle;
  rle.bitCount = 8;
  rle.compression = 1;
  rle.table = {0, 0xFFFFFF};
  const std::string rleBmp = dir.Write("rle.bmp", fixtures::MakeBmpFile(rle));
  fixtures::DdsDesc volume;
  volume.width = volume.height = 2;
  volume.caps2 = 0x200000;
  // Two slices of 2 x 2 pixels at 4 bytes each, 32 bytes. The depth written next must agree with
  // the slice count, and the expected message repeats it.
  std::vector<uint8_t> volumeBytes = fixtures::MakeDds(volume, 2 * 2 * 4 * 2);
  fixtures::PutLe32(volumeBytes, 24, 2);  // depth
  const std::string volumeDds = dir.Write("volume.dds", volumeBytes);
  const std::string missing = dir.Path("missing.bmp");
  const std::string out = dir.Path("out.dds");
  const std::string notAvailable = "ERR_NOT_AVAILABLE (0x8D3D086A)";

  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> messages;  // each part of standard error
  };
  // Messages are matched as parts of standard error, so a row gives just the words that matter.
  // The row writing to ./cut.dds names its input by another spelling, so comparing the two strings
  // is not enough to catch it; that input is also cut short, and the expected message shows that
  // the clash of names is reported first.
  const Case cases[] = {
      // The file can not be read: the system's words.
      {{"info", missing}, 1, {"missing.bmp: No such file or directory"}},
      {{"convert", missing, out}, 1, {"cannot convert", "No such file or directory"}},
      {{"decode", missing, dir.Path("out.bmp")}, 1, {"No such file or directory"}},
      {{"info", dir.Path("")}, 1, {"Is a directory"}},
      // What the bytes look like.
      {{"info", empty}, 1, {"an empty file"}},
      {{"convert", text, out}, 1, {"text, not an image file"}},
      {{"info", binary}, 1, {"not an image file the tool reads (it starts with 00 01 02 FE"}},
      // Known variants, named.
      {{"info", gif}, 1, {"a GIF picture, which the tool does not read"}},
      {{"info", os2Bmp}, 1, {"an OS/2 bitmap (12-byte header)"}},
      {{"convert", rleBmp, out}, 1, {"a run-length encoded bitmap (RLE8)"}},
      {{"convert", volumeDds, out}, 1, {"a volume texture (depth 2)"}},
      // Cut short: the sizes.
      {{"info", truncated},
       1,
       {"cut short", "the file has " + std::to_string(cut.size()) + " bytes, its header needs " +
                         std::to_string(cut.size() + 1)}},
      {{"convert", cutBmp, out},
       1,
       {"cut short: the file has " + std::to_string(bmpBytes.size() - 4) + " bytes"}},
      {{"info", cutPng}, 1, {"cut short", "PNG data stops early"}},
      // The device or the output.
      {{"convert", bmp, out, "--profile", "dxt-only"}, 1, {notAvailable, "dxt-only"}},
      {{"convert", bmp, out, "--format", "D16"}, 1, {notAvailable, "for D16"}},
      {{"convert", bmp, out, "--format", "yuy2"}, 1, {"came out as YUY2", "can not hold"}},
      {{"convert", bmp, dir.Path("no/such/dir/out.dds")}, 1, {"cannot write", "No such file"}},
      {{"convert", truncated, dir.Path("./cut.dds")}, 1, {"it is the input", "itself"}},
      // A wrong command line: exit 2, with the way to help.
      {{"convert", bmp, out, "--format", "RGB9"}, 2, {"unknown format 'RGB9'", "DXT1", "--help"}},
      {{"convert", bmp, out, "--filter", "sinc"}, 2, {"unknown filter 'sinc'", "TRIANGLE"}},
      {{"convert", bmp, out, "--profile", "phone"}, 2, {"unknown profile 'phone'"}},
      {{"convert", bmp, out, "--size", "0x4"}, 2, {"--size wants WIDTHxHEIGHT"}},
      {{"convert", bmp, out, "--size"}, 2, {"--size", "missing"}},
      {{"convert", bmp, out, "--color-key", "0xGG"}, 2, {"--color-key wants a colour"}},
      {{"convert", bmp, out, "--mirror", "u,x"}, 2, {"--mirror wants a list"}},
      {{"convert", bmp, out, "--levels", "-1"}, 2, {"--levels wants a whole number"}},
      {{"convert", bmp, out, "--bogus"}, 2, {"not expected: --bogus"}},
      {{"convert"}, 2, {"name an input file"}},
      {{"convert", bmp, out, out}, 2, {"-o"}},
      {{"convert", bmp, dir.Path("out.png")}, 2, {"convert writes DDS files", "out.png"}},
      {{"convert", bmp, bmp, "-o", dir.Path("nowhere")}, 2, {"no such folder"}},
      {{"decode", bmp, dir.Path("out.gif")}, 2, {"decode writes .png, .bmp or .tga"}},
      {{"decode", bmp, dir.Path("out.bmp"), "--level", "1"}, 2, {"no level 1 of face 0"}},
      {{"info"}, 2, {"name at least one file"}},
      {{"transmogrify"}, 2, {"unknown command 'transmogrify'"}},
      {{}, 2, {"name a command"}},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    SCOPED_TRACE(label);
    std::error_code ignored;
    // Clears what an earlier row may have left, so the existence check below speaks for this run
    // alone. The error_code form does not throw, and a file that is not there is no error.
    std::filesystem::remove(out, ignored);
    const ToolResult run = RunTool(dir, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    for (const std::string& m : c.messages) EXPECT_TRUE(Contains(run.err, m)) << run.err;
    // The check looks for out.dds, so a new row has to write to `out` to be covered by it.
    EXPECT_FALSE(std::filesystem::exists(out)) << "a refused conversion left a file";
  }
}

TEST(ToolRefusals, InfoGoesOnPastAFileItCanNotRead) {
  TempDir dir;
  const std::string bmp = dir.Write("small.bmp", SmallBitmap());
  // The unreadable file comes first: the description of the second proves that info went on, while
  // the exit code still reports the failure.
  const ToolResult run = RunTool(dir, {"info", dir.Path("missing.dds"), bmp});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Contains(run.out, bmp + ": bitmap file, 6 x 1, R8G8B8")) << run.out;
}

TEST(ToolHelp, EveryCommandHasHelp) {
  TempDir dir;
  // The loop takes the list's element type from the first entry, which is why that one is spelled
  // out. With bare braces there too, the type could not be deduced.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                               {"info", "--help"},
                                               {"convert", "--help"},
                                               {"decode", "-h"}}) {
    SCOPED_TRACE(args[0]);
    const ToolResult run = RunTool(dir, args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.out, "Usage: gravelux-tex")) << run.out;
    // Help that was asked for goes to standard output with exit 0, and standard error stays empty.
    // A wrong command line is the opposite case: exit 2, with its message on standard error.
    EXPECT_TRUE(run.err.empty()) << run.err;
  }
  // The profiles are listed where --profile is described.
  EXPECT_TRUE(Contains(RunTool(dir, {"convert", "--help"}).out, "square-256"));
}

// The short options, the block formats' BC names and --version.
TEST(ToolCommandLine, ShortOptionsBlockNamesVersion) {
  TempDir dir;
  const std::string bmp = dir.Write("small.bmp", SmallBitmap());
  struct Case {
    const char* name;
    const char* format;
  };
  // Mixed case shows that the names are matched without regard to case. The second string is the
  // name info reports, since the file is stored under its DXT format.
  for (const Case& c : {Case{"bc1", "DXT1"}, Case{"BC2", "DXT3"}, Case{"bc3", "DXT5"}}) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.Path(std::string(c.name) + ".dds");
    const ToolResult run = RunTool(dir, {"convert", "-q", "-j", "1", bmp, "-f", c.name, "-o", out});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Compared whole, not by part: with -q the warning must be the one thing on standard error.
    // The width 6 goes to 8 and the height 1 to 4, a full block.
    EXPECT_EQ(run.err,
              "gravelux-tex: warning: " + bmp + ": the image is 6 x 1, the device made 8 x 4\n");
    const ToolResult info = RunTool(dir, {"info", out});
    EXPECT_TRUE(Contains(info.out, std::string("DDS file, 8 x 4, ") + c.format)) << info.out;
  }
  const ToolResult version = RunTool(dir, {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // Searching backwards from position 0 can match at the very start or not at all, so this tests
  // for a prefix.
  EXPECT_EQ(version.out.rfind("gravelux-tex ", 0), 0u) << version.out;
}

// With no delay the progress line shows at once on a terminal and is wiped before
// the closing status line; anywhere else, and with --quiet, it never appears.
TEST(ToolProgress, OnlyOnATerminal) {
  TempDir dir;
  const std::string bmp = dir.Write("small.bmp", SmallBitmap());
  // Without this setting a conversion as small as these could end before the progress line is due,
  // and the terminal checks would depend on timing.
  const std::vector<std::string> noDelay = {"GRAVELUX_TEX_PROGRESS_DELAY_MS=0"};
  // Carriage return, then the terminal sequence that erases to the end of the line.
  const std::string wipe = "\r\033[K";
  for (const char* command : {"convert", "decode"}) {
    SCOPED_TRACE(command);
    // The output's extension has to suit the command: convert writes DDS files, decode writes
    // pictures.
    const std::string out = dir.Path(std::string(command) + (command[0] == 'c' ? ".dds" : ".bmp"));
    const std::vector<std::string> args = {command, bmp, out};
    const ToolResult piped = RunTool(dir, args, noDelay);
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_TRUE(Contains(piped.err, out + ": ")) << piped.err;
    // The progress line is redrawn with carriage returns, so their absence shows that none was
    // drawn.
    EXPECT_FALSE(Contains(piped.err, "\r")) << piped.err;

    const ToolResult terminal = textool::RunToolOnTerminal(dir, args, noDelay);
    EXPECT_EQ(terminal.exitCode, 0) << terminal.err;
    EXPECT_TRUE(Contains(terminal.err, "gravelux-tex: ")) << terminal.err;
    EXPECT_TRUE(Contains(terminal.err, "small.bmp ... ")) << terminal.err;
    // Joining the two strings checks the order as well: the status line must come straight after
    // the wipe, or remains of the progress line would show around it.
    EXPECT_TRUE(Contains(terminal.err, wipe + out + ": ")) << terminal.err;

    // Quiet: no status line, no progress line (warnings stay).
    std::vector<std::string> quiet = args;
    quiet.push_back("--quiet");
    const std::string quietErr = textool::RunToolOnTerminal(dir, quiet, noDelay).err;
    EXPECT_FALSE(Contains(quietErr, out + ": ")) << quietErr;
    EXPECT_FALSE(Contains(quietErr, wipe)) << quietErr;
  }
  // A batch has one line for all its files, and a closing count below it.
  std::filesystem::create_directory(dir.Path("batch"));
  // The folder has to exist by now: several inputs with -o naming a missing folder are refused
  // with exit 2, as the refusal table checks.
  const ToolResult batch = textool::RunToolOnTerminal(
      dir, {"convert", bmp, dir.Write("second.bmp", SmallBitmap()), "-o", dir.Path("batch")},
      noDelay);
  EXPECT_EQ(batch.exitCode, 0) << batch.err;
  EXPECT_TRUE(Contains(batch.err, "gravelux-tex: 0 of 2 files, 0%")) << batch.err;
  EXPECT_TRUE(Contains(batch.err, wipe + "converted 2 of 2 files")) << batch.err;
}

}  // namespace
