// gravelux-tex convert: an image file through texture creation on a software device
// of a chosen profile, every level of the texture written as a DDS file.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "texlib/surface_desc.h"
#include "texlib/texture_create.h"
#include "tools/dds/dds_writer.h"
#include "tools/textool/commands.h"
#include "tools/textool/headless_device.h"
#include "tools/textool/image_file.h"
#include "tools/textool/names.h"
#include "tools/textool/options.h"
#include "tools/textool/profiles.h"
#include "tools/textool/progress.h"

namespace {

constexpr char kHelpHead[] =
    "Usage: gravelux-tex convert IN OUT.dds [options]\n"
    "\n"
    "Loads the bitmap or DDS file IN into a texture of the software device, as the\n"
    "program would load it, and writes every level of that texture, in the texture's\n"
    "own format, to the DDS file OUT.dds. Values that are not given are left to the\n"
    "library: the image's size, a full mip chain, a format derived from the image's,\n"
    "triangle filtering with dithering for the levels the file holds, and box\n"
    "filtering for the levels it generates.\n"
    "\n"
    "Options:\n"
    "  --format NAME       texture format asked for; the device may substitute another\n"
    "  --size WxH          texture size asked for, before the device's limits\n"
    "  --levels N          mip levels asked for (0: a full chain)\n"
    "  --filter NAME       filter for the levels converted from the file\n"
    "  --mip-filter NAME   filter for the levels generated below them\n"
    "  --dither            dither every level written\n"
    "  --no-dither         dither none (by default the levels converted from the file\n"
    "                      are dithered and the generated ones are not)\n"
    "  --mirror u,v        mirror instead of wrapping across those edges while filtering\n"
    "  --color-key 0xAARRGGBB\n"
    "                      pixels of exactly this colour become transparent black\n"
    "  --profile NAME      the device to load on (default: all-formats)\n"
    "\n"
    "Format and filter names are case-insensitive. Filters: NONE, POINT, LINEAR,\n"
    "TRIANGLE, BOX. A DDS file holds A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5,\n"
    "A4R4G4B4 and DXT1 to DXT5; a texture in any other format is refused.\n"
    "\n"
    "Profiles:\n";

constexpr char kHelpTail[] =
    "\n"
    "Exit status: 0 when OUT.dds was written, 1 when the library refused the image\n"
    "or the texture can not be written (the library's result code is named), 2 for a\n"
    "wrong command line. Work that takes longer than a second shows a progress line\n"
    "on standard error when that is a terminal.\n";

const std::vector<OptionDef> kOptions = {
    {"format", true},     {"size", true},    {"levels", true},     {"filter", true},
    {"mip-filter", true}, {"dither", false}, {"no-dither", false}, {"mirror", true},
    {"color-key", true},  {"profile", true},
};

constexpr uint32_t kOpen = 0xFFFFFFFFu;  // a creation value left to the library

struct Request {
  std::string in, out, profileName = kDefaultProfileName;
  D3dmProfile profile{};
  uint32_t width = kOpen, height = kOpen, levels = kOpen, colorKey = 0;
  int32_t format = 0;
  uint32_t filter = FILTER_DEFAULT, mipFilter = FILTER_DEFAULT;
};

// A filter word from the options, or FILTER_DEFAULT when none of them touches it.
// `named` is the --filter or --mip-filter option; `type` and `dither` the library's
// default word's filter and dithering.
uint32_t FilterWord(const ParsedArgs& args, const char* named, uint32_t type, bool dither) {
  const int choice = args.Choice("dither", "no-dither");
  const std::string* mirror = args.Value("mirror");
  if (!args.Has(named) && choice == 0 && mirror == nullptr) return FILTER_DEFAULT;
  if (args.Has(named)) type = ParseFilter(named, *args.Value(named));
  if (choice != 0) dither = choice > 0;
  return type | (mirror != nullptr ? ParseMirror("mirror", *mirror) : 0) |
         (dither ? FILTER_DITHER : 0);
}

Request ReadRequest(const ParsedArgs& args) {
  if (args.Positionals().size() != 2) throw UsageError("name one input file and one output file");
  Request r;
  r.in = args.Positionals()[0];
  r.out = args.Positionals()[1];
  if (const std::string* v = args.Value("profile")) r.profileName = *v;
  if (!FindProfile(r.profileName, &r.profile)) {
    throw UsageError("unknown profile '" + r.profileName + "' (see --help)");
  }
  if (const std::string* v = args.Value("format")) r.format = ParseFormat("format", *v);
  if (const std::string* v = args.Value("size")) ParseSize("size", *v, &r.width, &r.height);
  if (const std::string* v = args.Value("levels")) r.levels = ParseCount("levels", *v);
  if (const std::string* v = args.Value("color-key")) r.colorKey = ParseColor("color-key", *v);
  r.filter = FilterWord(args, "filter", FILTER_TRIANGLE, true);
  r.mipFilter = FilterWord(args, "mip-filter", FILTER_BOX, false);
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

}  // namespace

int RunConvert(const std::vector<std::string>& words) {
  const ParsedArgs args(words, kOptions);
  if (args.Help()) {
    std::fputs(kHelpHead, stdout);
    std::fputs(ProfileHelp().c_str(), stdout);
    std::fputs(kHelpTail, stdout);
    return kExitOk;
  }
  const Request r = ReadRequest(args);

  ProgressLine progress;
  HeadlessDevice device;
  const HRESULT opened = device.Open(r.profile);
  if (opened < 0) return Refuse("no software device: " + ResultName(opened));

  progress.Step("converting " + r.in + (r.format != 0 ? " to " + FormatName(r.format) : ""));
  ImageInfo info{};
  IDirect3DMobileTexture* texture = nullptr;
  const std::wstring path = WidePath(r.in);
  const int32_t loaded = TextureFromImageFile(
      device.device(), path.c_str(), r.width, r.height, r.levels, kOpen, r.format,
      device.texturePool(), r.filter, r.mipFilter, r.colorKey, &info, nullptr, &texture);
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

  std::printf("%s: %u x %u, %s, %u %s (from %s: %u x %u, %s, %u %s; profile %s)\n", r.out.c_str(),
              image.width, image.height, FormatName(image.format).c_str(), image.levels,
              image.levels == 1 ? "level" : "levels", r.in.c_str(), info.width, info.height,
              FormatName(static_cast<int32_t>(info.format)).c_str(), info.mipLevels,
              info.mipLevels == 1 ? "level" : "levels", r.profileName.c_str());
  return kExitOk;
}
