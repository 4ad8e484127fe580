/*
 * Builds capability profiles by name for the software device. Each table entry pairs a name and a
 * help text with a function that changes a few fields of the default profile. FindProfile starts
 * from that default and applies the function, and ProfileHelp prints the same table, so a new
 * entry shows up in both.
 */
#include "tools/textool/profiles.h"

#include "platform/d3dm/test_hooks.h"

namespace {

// Format numbers a to b, both included.
uint64_t FormatRange(D3DMFORMAT first, D3DMFORMAT last) {
  // One bit per format number, so masks can be joined and subtracted.
  uint64_t bits = 0;
  for (int32_t f = first; f <= last; ++f) bits |= D3dmFormatBit(static_cast<D3DMFORMAT>(f));
  return bits;
}

const uint64_t kDxtFormats = FormatRange(D3DMFMT_DXT1, D3DMFMT_DXT5);
// Every colour, palette, YUV and block format the library can write.
const uint64_t kEveryFormat = FormatRange(D3DMFMT_R8G8B8, D3DMFMT_DXT5);

void AllFormats(D3dmProfile& p) {
  p.textureFormats = kEveryFormat;
}
// Changes nothing, as FindProfile has already filled in the default.
void Typical(D3dmProfile&) {}
// Takes bits away from the default's formats, where DxtOnly and SixteenBit replace the whole set.
void NoDxt(D3dmProfile& p) {
  p.textureFormats &= ~kDxtFormats;
}
void DxtOnly(D3dmProfile& p) {
  p.textureFormats = kDxtFormats;
}
void SixteenBit(D3dmProfile& p) {
  p.textureFormats = D3dmFormatBit(D3DMFMT_R5G6B5) | D3dmFormatBit(D3DMFMT_X1R5G5B5) |
                     D3dmFormatBit(D3DMFMT_A1R5G5B5) | D3dmFormatBit(D3DMFMT_A4R4G4B4);
}
void Square256(D3dmProfile& p) {
  p.caps.TextureCaps =
      (p.caps.TextureCaps | D3DMPTEXTURECAPS_SQUAREONLY) & ~D3DMPTEXTURECAPS_MIPMAP;
  p.caps.MaxTextureWidth = 256;
  p.caps.MaxTextureHeight = 256;
}
// Leaves the mip map capability as the default has it.
void AnySize(D3dmProfile& p) {
  p.textureFormats = kEveryFormat;
  p.caps.TextureCaps &= ~(D3DMPTEXTURECAPS_POW2 | D3DMPTEXTURECAPS_SQUAREONLY);
  p.caps.MaxTextureWidth = 8192;
  p.caps.MaxTextureHeight = 8192;
}

struct NamedProfile {
  const char* name;
  const char* description;
  void (*adjust)(D3dmProfile&);  // applied to the default profile
};

constexpr NamedProfile kProfiles[] = {
    {"all-formats", "the typical device taking every texture format (the default)", AllFormats},
    {"default", "a typical device: powers of two up to 1024, mip maps, 16- and 32-bit RGB, DXT",
     Typical},
    {"no-dxt", "the typical device without DXT", NoDxt},
    {"dxt-only", "the typical device taking DXT1 to DXT5 only", DxtOnly},
    {"16-bit", "the typical device taking R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4 only", SixteenBit},
    {"square-256", "the typical device, square only, at most 256, no mip maps", Square256},
    {"any-size", "every format, any size up to 8192, mip maps where sizes are powers of two",
     AnySize},
};

}  // namespace

// Must match a name in kProfiles. The entry called "default" is a different profile, with fewer
// formats.
const char* const kDefaultProfileName = "all-formats";

// The match is exact, case included. An unknown name leaves *profile untouched.
bool FindProfile(const std::string& name, D3dmProfile* profile) {
  for (const NamedProfile& p : kProfiles) {
    if (name == p.name) {
      *profile = D3dmDefaultProfile();
      p.adjust(*profile);
      return true;
    }
  }
  return false;
}

std::string ProfileHelp() {
  std::string help;
  for (const NamedProfile& p : kProfiles) {
    std::string name = p.name;
    // Pads to a column; a name of 14 characters or more would lose its gap or be cut.
    name.resize(14, ' ');
    help += "  " + name + p.description + "\n";
  }
  return help;
}
