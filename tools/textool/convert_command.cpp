// gravelux-tex convert: an image file through texture creation on a software device
// of a chosen profile, every level of the texture written as a DDS file.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "texlib/surface_desc.h"
#include "texlib/texture_create.h"
#include "tools/dds/dds_writer.h"
#include "tools/textool/commands.h"
#include "tools/textool/dds_variants.h"
#include "tools/textool/headless_device.h"
#include "tools/textool/image_file.h"
#include "tools/textool/names.h"
#include "tools/textool/options.h"
#include "tools/textool/profiles.h"
#include "tools/textool/progress.h"
#include "tools/textool/report.h"

namespace {

constexpr char kHelpHead[] =
    "Loads the image file IN into a texture of the software device, as the program\n"
    "would load it, and writes every level of that texture, in the texture's own\n"
    "format, to the DDS file OUT.dds. Values that are not given are left to the\n"
    "library: the image's size, a full mip chain, a format derived from the image's,\n"
    "triangle filtering with dithering for the levels the file holds, and box\n"
    "filtering for the levels it generates (--dither and --no-dither change that\n"
    "for both; the later of the two counts).\n"
    "\n"
    "Format and filter names are case-insensitive; BC1, BC2 and BC3 name DXT1, DXT3\n"
    "and DXT5. Filters: NONE, POINT, LINEAR, TRIANGLE, BOX. A DDS file holds\n"
    "A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4 and DXT1 to DXT5; a\n"
    "texture in any other format is refused.\n"
    "\n"
    "Profiles (--profile):\n";

constexpr char kHelpTail[] =
    "\n"
    "Exit status: 0 when OUT.dds was written, 1 when the library refused the image\n"
    "or the texture can not be written (the cause is named), 2 for a wrong command\n"
    "line. Work that takes longer than a second shows a progress line on standard\n"
    "error when that is a terminal.";

// The command line as given; values are checked when the request is made.
struct Options {
  std::vector<std::string> files;
  std::string output, format, size, levels, filter, mipFilter, mirror, colorKey;
  std::string profile = kDefaultProfileName;
  unsigned jobs = 0;
  bool normal = false;
  // Where --dither and --no-dither were given: the later one counts.
  CLI::Option* dither = nullptr;
  CLI::Option* noDither = nullptr;
  CLI::App* command = nullptr;
};

constexpr uint32_t kOpen = 0xFFFFFFFFu;  // a creation value left to the library

struct Request {
  DdsRewriteOptions dds;
  std::string in, out, profileName = kDefaultProfileName;
  D3dmProfile profile{};
  uint32_t width = kOpen, height = kOpen, levels = kOpen, colorKey = 0;
  int32_t format = 0;
  uint32_t filter = FILTER_DEFAULT, mipFilter = FILTER_DEFAULT;
};

// +1 when --dither was given last, -1 for --no-dither, 0 for neither.
int DitherChoice(const Options& o) {
  int choice = 0;
  for (const CLI::Option* option : o.command->parse_order()) {
    if (option == o.dither) choice = 1;
    if (option == o.noDither) choice = -1;
  }
  return choice;
}

// A filter word from the options, or FILTER_DEFAULT when none of them touches it.
// `named` is the --filter or --mip-filter value; `type` and `dither` the library's
// default word's filter and dithering.
uint32_t FilterWord(const Options& o, const char* option, const std::string& named, uint32_t type,
                    bool dither) {
  const int choice = DitherChoice(o);
  if (named.empty() && choice == 0 && o.mirror.empty()) return FILTER_DEFAULT;
  if (!named.empty()) type = ParseFilter(option, named);
  if (choice != 0) dither = choice > 0;
  return type | (!o.mirror.empty() ? ParseMirror("mirror", o.mirror) : 0) |
         (dither ? FILTER_DITHER : 0);
}

// IN.dds for IN: the extension, if any, replaced.
std::string DdsNameFor(const std::string& in) {
  const size_t slash = in.find_last_of('/');
  const size_t dot = in.find_last_of('.');
  const bool hasExtension =
      dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
  return (hasExtension ? in.substr(0, dot) : in) + ".dds";
}

Request ReadRequest(const Options& o) {
  Request r;
  if (o.files.size() == 2 && o.output.empty()) {
    r.in = o.files[0];
    r.out = o.files[1];
  } else if (o.files.size() == 1) {
    r.in = o.files[0];
    r.out = o.output.empty() ? DdsNameFor(r.in) : o.output;
  } else if (o.files.empty()) {
    throw UsageError("name an input file");
  } else {
    throw UsageError("name the output with -o: a DDS file for one input, a folder for several");
  }
  r.dds.normalZ = o.normal;
  r.profileName = o.profile;
  if (!FindProfile(r.profileName, &r.profile)) {
    throw UsageError("unknown profile '" + r.profileName + "' (see --help)");
  }
  if (!o.format.empty()) r.format = ParseFormat("format", o.format);
  if (!o.size.empty()) ParseSize("size", o.size, &r.width, &r.height);
  if (!o.levels.empty()) r.levels = ParseCount("levels", o.levels);
  if (!o.colorKey.empty()) r.colorKey = ParseColor("color-key", o.colorKey);
  r.filter = FilterWord(o, "filter", o.filter, FILTER_TRIANGLE, true);
  r.mipFilter = FilterWord(o, "mip-filter", o.mipFilter, FILTER_BOX, false);
  return r;
}

// What a refusal of texture creation means for this request.
std::string Explain(int32_t result, const Request& r) {
  if (result == ERR_INVALID_DATA) return WhyUnreadable(r.in);
  if (result == ERR_NOT_AVAILABLE) {
    return "the device profile " + r.profileName + " takes no texture format that can stand in" +
           (r.format != 0 ? " for " + FormatName(r.format)
                          : " for the image's own (name one it takes with --format)");
  }
  if (result == E_FAIL) return "the library has no conversion for this image and format";
  if (result == E_OUTOFMEMORY || result == D3DMERR_OUTOFVIDEOMEMORY) return "out of memory";
  return "texture creation failed";
}

// Every level of the texture, tightly packed in the order a DDS file holds them.
HRESULT ReadLevels(IDirect3DMobileTexture* texture, D3DMFORMAT format, DdsImage* image) {
  const bool blocks = format >= D3DMFMT_DXT1 && format <= D3DMFMT_DXT5;
  for (DWORD level = 0; level < image->levels; ++level) {
    D3DMSURFACE_DESC desc{};
    HRESULT hr = texture->GetLevelDesc(level, &desc);
    IDirect3DMobileSurface* surface = nullptr;
    if (hr >= 0) hr = texture->GetSurfaceLevel(level, &surface);
    D3DMLOCKED_RECT locked{};
    if (hr >= 0) hr = surface->LockRect(&locked, nullptr, D3DMLOCK_READONLY);
    if (hr >= 0) {
      const uint32_t rowBytes = DdsLevelPitch(format, desc.Width);
      const uint32_t rows = blocks ? (desc.Height + 3) / 4 : desc.Height;
      const uint8_t* src = static_cast<const uint8_t*>(locked.pBits);
      for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* row = src + static_cast<size_t>(y) * static_cast<size_t>(locked.Pitch);
        image->data.insert(image->data.end(), row, row + rowBytes);
      }
      surface->UnlockRect();
    }
    if (surface != nullptr) surface->Release();
    if (hr < 0) return hr;
  }
  return D3DM_OK;
}

int Run(const Options& o) {
  const Request r = ReadRequest(o);

  ProgressLine progress;
  HeadlessDevice device;
  const HRESULT opened = device.Open(r.profile);
  if (opened < 0) return Refuse("no software device: " + ResultName(opened));

  progress.Step("converting " + r.in + (r.format != 0 ? " to " + FormatName(r.format) : ""));
  ImageInfo info{};
  IDirect3DMobileTexture* texture = nullptr;
  const std::wstring path = WidePath(r.in);
  // DDS files of other writers reach the library rewritten, from memory.
  std::vector<uint8_t> rewritten;
  {
    MappedFile mapped;
    std::string variant;
    if (mapped.Open(path.c_str()) >= 0 && mapped.size >= 4 &&
        std::memcmp(mapped.view, "DDS ", 4) == 0 &&
        RewriteDdsForLibrary(mapped.view, mapped.size, rewritten, variant, r.dds) ==
            DdsRewrite::Refused) {
      progress.Finish();
      return Refuse("cannot convert " + r.in + ": " + ResultName(ERR_INVALID_DATA) + ": " +
                    variant);
    }
  }
  const int32_t loaded =
      !rewritten.empty()
          ? TextureFromImageBytes(
                device.device(), rewritten.data(),
                static_cast<int32_t>(std::min<size_t>(rewritten.size(), 0x7FFFFFFF)), r.width,
                r.height, r.levels, kOpen, r.format, device.texturePool(), r.filter, r.mipFilter,
                r.colorKey, &info, nullptr, &texture)
          : TextureFromImageFile(device.device(), path.c_str(), r.width, r.height, r.levels, kOpen,
                                 r.format, device.texturePool(), r.filter, r.mipFilter, r.colorKey,
                                 &info, nullptr, &texture);
  if (loaded < 0) {
    progress.Finish();
    return Refuse("cannot convert " + r.in + ": " + ResultName(loaded) + ": " + Explain(loaded, r));
  }

  D3DMSURFACE_DESC top{};
  texture->GetLevelDesc(0, &top);
  DdsImage image;
  image.format = top.Format;
  image.width = top.Width;
  image.height = top.Height;
  image.levels = texture->GetLevelCount();
  if (!DdsCanStore(top.Format)) {
    texture->Release();
    progress.Finish();
    return Refuse("cannot write " + r.out + ": the texture came out as " + FormatName(top.Format) +
                  ", which a DDS file the library reads can not hold (it holds A8R8G8B8, "
                  "X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, DXT1 to DXT5)");
  }
  progress.Step("writing " + r.out);
  const HRESULT read = ReadLevels(texture, top.Format, &image);
  texture->Release();
  if (read < 0) {
    progress.Finish();
    return Refuse("cannot read the texture back: " + ResultName(read));
  }
  const std::vector<uint8_t> file = BuildDdsFile(image);
  if (file.empty()) {
    progress.Finish();
    return Refuse("cannot write " + r.out + ": the texture's levels do not make a DDS file");
  }
  errno = 0;
  const bool written = WriteBinaryFile(r.out, file);
  progress.Finish();
  if (!written) {
    return Refuse("cannot write " + r.out + ": " +
                  (errno != 0 ? std::strerror(errno) : "write failed"));
  }

  Status(Format("%s: %u x %u, %s, %u %s (from %s: %u x %u, %s, %u %s; profile %s)", r.out.c_str(),
                image.width, image.height, FormatName(image.format).c_str(), image.levels,
                image.levels == 1 ? "level" : "levels", r.in.c_str(), info.width, info.height,
                FormatName(static_cast<int32_t>(info.format)).c_str(), info.mipLevels,
                info.mipLevels == 1 ? "level" : "levels", r.profileName.c_str()));
  return kExitOk;
}

}  // namespace

CommandRun AddConvertCommand(CLI::App& command) {
  auto o = std::make_shared<Options>();
  o->command = &command;
  command.footer(kHelpHead + ProfileHelp() + kHelpTail);
  command.add_option("FILES", o->files, "IN, then OUT.dds unless -o names it")->type_name("");
  command.add_option("-o,--output", o->output, "the DDS file to write (default: IN.dds)")
      ->type_name("OUT.dds");
  command
      .add_option("-f,--format", o->format,
                  "texture format asked for; the device may "
                  "substitute another")
      ->type_name("NAME");
  command.add_option("--size", o->size, "texture size asked for, before the device's limits")
      ->type_name("WxH");
  command.add_option("--levels", o->levels, "mip levels asked for (0: a full chain)")
      ->type_name("N");
  command.add_option("--filter", o->filter, "filter for the levels converted from the file")
      ->type_name("NAME");
  command.add_option("--mip-filter", o->mipFilter, "filter for the levels generated below them")
      ->type_name("NAME");
  o->dither = command.add_flag("--dither", "dither every level written");
  o->noDither = command.add_flag("--no-dither", "dither none");
  command
      .add_option("--mirror", o->mirror,
                  "mirror instead of wrapping across those edges while filtering")
      ->type_name("u,v,w");
  command
      .add_option("--color-key", o->colorKey,
                  "pixels of exactly this colour become transparent black")
      ->type_name("0xAARRGGBB");
  command.add_option("--profile", o->profile, "the device to load on (default: all-formats)")
      ->type_name("NAME");
  command.add_flag("--normal", o->normal,
                   "two-channel DDS files (BC5, R8G8) hold normals: rebuild blue as their z");
  command.add_option("-j,--jobs", o->jobs, "files converted at once (default: one per core)")
      ->type_name("N");
  return [o] { return Run(*o); };
}
