#include "tools/textool/texture_job.h"

#include <atomic>
#include <utility>

#include "render/d3dm.h"
#include "texlib/image_parse.h"
#include "texlib/surface_desc.h"
#include "texlib/surface_jobs.h"
#include "texlib/texture_create.h"
#include "tools/dds/dds_writer.h"
#include "tools/textool/names.h"
#include "tools/textool/prefault.h"
#include "tools/textool/report.h"

namespace {

constexpr size_t kDdsHeaderBytes = 128;

const char* Plural(uint32_t n, const char* one, const char* many) {
  return n == 1 ? one : many;
}

uint32_t FullChain(uint32_t width, uint32_t height) {
  uint32_t levels = 1;
  for (uint32_t side = width > height ? width : height; side > 1; side /= 2) ++levels;
  return levels;
}

// What a refusal of texture creation means for this request.
std::string Explain(int32_t result, const TextureSettings& s, const ImageSource& source) {
  if (result == ERR_INVALID_DATA) return source.refusal + " (" + ResultName(result) + ")";
  if (result == D3DMERR_NOTAVAILABLE) {
    return ResultName(result) + ": the device profile " + s.profileName +
           " takes no texture format that can stand in" +
           (s.format != 0 ? " for " + FormatName(s.format)
                          : " for the image's own (name one it takes with --format)");
  }
  if (result == E_OUTOFMEMORY || result == D3DMERR_OUTOFVIDEOMEMORY) return "out of memory";
  if (result == E_FAIL) {
    return ResultName(result) + ": the library has no conversion for this image and format";
  }
  return ResultName(result) + ": texture creation failed";
}

// Every level of the texture, tightly packed in the order a DDS file holds them,
// appended to `data`.
HRESULT ReadLevels(IDirect3DMobileTexture* texture, D3DMFORMAT format, uint32_t levels,
                   std::vector<uint8_t>* data) {
  const bool blocks = format >= D3DMFMT_DXT1 && format <= D3DMFMT_DXT5;
  for (DWORD level = 0; level < levels; ++level) {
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
        data->insert(data->end(), row, row + rowBytes);
      }
      surface->UnlockRect();
    }
    if (surface != nullptr) surface->Release();
    if (hr < 0) return hr;
  }
  return D3DM_OK;
}

// Writes the rows the library finishes straight into the output file, each where the
// DDS file holds it (after the header, level after level), from whichever thread
// finished them. Counts the rows written, so the caller can tell that every row came.
class LevelWriter final : public RowObserver {
 public:
  explicit LevelWriter(SafeOutput* output) : output_(output) {}

  void RowsFinished(const FinishedRows& r) override {
    if (!DdsCanStore(r.format)) return;
    uint64_t offset = kDdsHeaderBytes;
    uint32_t w = r.topWidth, h = r.topHeight;
    for (uint32_t level = 0; level < r.level; ++level) {
      offset += DdsLevelBytes(r.format, w, h);
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
    const bool blocks = r.format >= D3DMFMT_DXT1 && r.format <= D3DMFMT_DXT5;
    const uint32_t unit = blocks ? 4 : 1;
    const uint32_t first = r.firstRow / unit, end = (r.endRow + unit - 1) / unit;
    const uint32_t rowBytes = DdsLevelPitch(r.format, r.width);
    output_->WriteRowsAt(offset + uint64_t{first} * rowBytes, r.bits + size_t{first} * r.pitch,
                         r.pitch, rowBytes, end - first);
    rows_.fetch_add(r.endRow - r.firstRow, std::memory_order_relaxed);
  }

  uint64_t rows() const { return rows_.load(); }

 private:
  SafeOutput* output_;
  std::atomic<uint64_t> rows_{0};
};

// The pixel rows of every level of a chain from width x height.
uint64_t ChainRows(uint32_t height, uint32_t levels) {
  uint64_t rows = 0;
  for (uint32_t level = 0; level < levels; ++level) {
    rows += height;
    height = height > 1 ? height / 2 : 1;
  }
  return rows;
}

// One face (or the whole of a flat image) as a texture, read back into `image`:
// the first face sets its format, size and levels, later faces must match them.
// With `output`, the one face of a flat image goes into it as it is made (`image` gets
// its format, size and levels, no data).
bool ConvertFace(const HeadlessDevice& device, const TextureSettings& s, const ImageSource& source,
                 const uint8_t* bytes, size_t size, size_t faceCount, SafeOutput* output,
                 DdsImage* image, ImageInfo* info, std::string* error) {
  if (size > 0x7FFFFFFF) {
    *error = "a file of " + std::to_string(size) + " bytes, more than the library reads";
    return false;
  }
  // Lockable, so the library writes each level in place: a texture that cannot be
  // locked is written through a temporary surface of each level's size and copied over
  // on one thread. The usage bit changes no format, size or pool the device picks.
  IDirect3DMobileTexture* texture = nullptr;
  LevelWriter writer(output);
  const int32_t loaded = TextureFromImageBytes(
      device.device(), bytes, static_cast<int32_t>(size), s.width, s.height, s.levels,
      D3DMUSAGE_LOCKABLE, s.format, device.texturePool(), s.filter, s.mipFilter, s.colorKey, info,
      nullptr, &texture, s.dxtQuality, output != nullptr ? &writer : nullptr);
  if (loaded < 0) {
    *error = Explain(loaded, s, source);
    return false;
  }
  D3DMSURFACE_DESC top{};
  texture->GetLevelDesc(0, &top);
  const uint32_t levels = texture->GetLevelCount();
  const bool first = image->data.empty();
  if (first) {
    image->format = top.Format;
    image->width = top.Width;
    image->height = top.Height;
    image->levels = levels;
  }
  if (!DdsCanStore(top.Format)) {
    texture->Release();
    *error = "the texture came out as " + FormatName(top.Format) +
             ", which a DDS file the library reads can not hold (it holds A8R8G8B8, "
             "X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, DXT1 to DXT5)";
    return false;
  }
  if (top.Format != image->format || top.Width != image->width || top.Height != image->height ||
      levels != image->levels) {
    texture->Release();
    *error = "the cube map's faces came out different from one another";
    return false;
  }
  if (output != nullptr) {
    // Every row came as it was finished (else, to be sure, every level again now); the
    // header goes in front.
    HRESULT told = D3DM_OK;
    if (writer.rows() != ChainRows(top.Height, levels)) {
      for (uint32_t level = 0; level < levels && told >= 0; ++level) {
        told = TellWholeLevel(texture, level, &writer);
      }
    }
    texture->Release();
    if (told < 0) {
      *error = "cannot read the texture back: " + ResultName(told);
      return false;
    }
    const std::vector<uint8_t> header = BuildDdsHeader(*image);
    if (header.empty()) {
      *error = "the texture's levels do not make a DDS file";
      return false;
    }
    output->WriteAt(0, header.data(), header.size());
    return true;
  }
  // Room for every face at once, and for the file's header in front (the file is then
  // made in place): growing row by row would copy the levels again and again, and
  // hold two copies at the peak.
  if (first) {
    const size_t bytes =
        static_cast<size_t>(DdsFaceBytes(top.Format, top.Width, top.Height, levels)) * faceCount;
    image->data.reserve(kDdsHeaderBytes + bytes);
    PrefaultPages(image->data.data(), kDdsHeaderBytes + bytes);
  }
  const HRESULT read = ReadLevels(texture, top.Format, levels, &image->data);
  texture->Release();
  if (read < 0) {
    *error = "cannot read the texture back: " + ResultName(read);
    return false;
  }
  return true;
}

// Warnings for what the device made other than what was asked (or, for the size
// and the levels when nothing was asked, other than the image's own).
void Compare(const TextureSettings& s, const ImageInfo& info, const DdsImage& made,
             std::vector<std::string>* warnings) {
  if (s.format != 0 && made.format != s.format) {
    warnings->push_back("asked for " + FormatName(s.format) + ", the device profile " +
                        s.profileName + " made " + FormatName(made.format));
  }
  const bool sizeAsked = s.width != kOpen && s.width != 0;
  const uint32_t wantW = sizeAsked ? s.width : info.width;
  const uint32_t wantH = sizeAsked ? s.height : info.height;
  if (made.width != wantW || made.height != wantH) {
    warnings->push_back(Format("%s %u x %u, the device made %u x %u",
                               sizeAsked ? "asked for" : "the image is", wantW, wantH, made.width,
                               made.height));
  }
  const bool levelsAsked = s.levels != kOpen && s.levels != 0;
  const uint32_t wantLevels = levelsAsked ? s.levels : FullChain(made.width, made.height);
  if (made.levels < wantLevels) {
    warnings->push_back(Format("asked for %s%u %s, the device made %u",
                               levelsAsked ? "" : "a full chain of ", wantLevels,
                               Plural(wantLevels, "level", "levels"), made.levels));
  }
}

}  // namespace

bool ConvertSource(const HeadlessDevice& device, const TextureSettings& settings,
                   const std::string& inName, const ImageSource& source, SafeOutput* output,
                   TextureOutcome* outcome) {
  std::vector<std::vector<uint8_t>> faces;
  if (!SplitCubeFaces(source, &faces, &outcome->error) && !outcome->error.empty()) return false;

  DdsImage image;
  ImageInfo info{};
  if (faces.empty()) {
    if (!ConvertFace(device, settings, source, source.bytes, source.size, 1, output, &image, &info,
                     &outcome->error)) {
      return false;
    }
    outcome->written = output != nullptr;
  } else {
    for (const std::vector<uint8_t>& face : faces) {
      if (!ConvertFace(device, settings, source, face.data(), face.size(), faces.size(), nullptr,
                       &image, &info, &outcome->error)) {
        return false;
      }
    }
    image.faces = 6;
  }
  if (!outcome->written) outcome->dds = BuildDdsFile(std::move(image));
  if (!outcome->written && outcome->dds.empty()) {
    outcome->error = "the texture's levels do not make a DDS file";
    return false;
  }
  Compare(settings, info, image, &outcome->warnings);
  outcome->summary = Format(
      "%u x %u, %s, %u %s%s (from %s: %u x %u, %s, %u %s; profile %s)", image.width, image.height,
      FormatName(image.format).c_str(), image.levels, Plural(image.levels, "level", "levels"),
      image.faces == 6 ? ", 6 cube faces" : "", inName.c_str(), info.width, info.height,
      FormatName(static_cast<int32_t>(info.format)).c_str(), info.mipLevels,
      Plural(info.mipLevels, "level", "levels"), settings.profileName.c_str());
  return true;
}
