// gravelux-tex convert: image files through texture creation on a software device
// of a chosen profile, every level of each texture written as a DDS file; many
// files at once on every core.
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "texlib/surface_desc.h"
#include "texlib/thread_pool.h"
#include "tools/textool/commands.h"
#include "tools/textool/file_io.h"
#include "tools/textool/headless_device.h"
#include "tools/textool/image_source.h"
#include "tools/textool/names.h"
#include "tools/textool/options.h"
#include "tools/textool/profiles.h"
#include "tools/textool/progress.h"
#include "tools/textool/report.h"
#include "tools/textool/texture_job.h"

namespace {

constexpr char kHelpHead[] =
    "Loads the image file IN into a texture of the software device, as the program\n"
    "would load it, and writes every level of that texture, in the texture's own\n"
    "format, to the DDS file OUT.dds (IN with its extension replaced by .dds when\n"
    "no OUT is named; '-' for standard input or output). A cube map stays a cube\n"
    "map: each of its six faces becomes a texture of its own. Values that are not\n"
    "given are left to the library: the image's size, a full mip chain, a format\n"
    "derived from the image's, triangle filtering with dithering for the levels the\n"
    "file holds, and box filtering for the levels it generates (--dither and\n"
    "--no-dither change that for both; the later of the two counts). A warning says\n"
    "when the device makes another format, size or number of levels than was asked\n"
    "for.\n"
    "\n"
    "  gravelux-tex convert IN... -o DIR converts many files at once, each to\n"
    "DIR/NAME.dds, on every core (-j caps the threads). A file that fails does not\n"
    "stop the others; a summary closes the run. Each output is the same, byte for\n"
    "byte, as a run of that file alone.\n"
    "\n"
    "Every output is written to a temporary file beside it and renamed over it when\n"
    "complete: a failed or interrupted run leaves the old file as it was. An output\n"
    "that names an input is refused.\n"
    "\n"
    "Format and filter names are case-insensitive; BC1, BC2 and BC3 name DXT1, DXT3\n"
    "and DXT5. Filters: NONE, POINT, LINEAR, TRIANGLE, BOX. A DDS file holds\n"
    "A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4 and DXT1 to DXT5; a\n"
    "texture in any other format is refused.\n"
    "\n"
    "DXT levels are encoded at --quality high unless told otherwise: a cluster fit\n"
    "of every block, a few seconds for a large picture. --quality fast is some ten\n"
    "times quicker and a few tenths of a dB behind; --quality device gives exactly the\n"
    "bytes the program makes when it loads the file itself, quickest and the furthest\n"
    "from the picture.\n"
    "\n"
    "Profiles (--profile):\n";

constexpr char kHelpTail[] =
    "\n"
    "Exit status: 0 when every output was written, 1 when a file was refused or an\n"
    "output could not be written (the cause is named), 2 for a wrong command line.\n"
    "Status lines go to standard error; work that takes longer than a second shows\n"
    "a progress line there when it is a terminal.";

// The command line as given; values are checked when the request is made.
struct Options {
  std::vector<std::string> files;
  std::string output, format, size, levels, filter, mipFilter, mirror, colorKey;
  std::string quality = "high";
  std::string profile = kDefaultProfileName;
  unsigned jobs = 0;  // 0: one per core
  bool normal = false;
  // Where --dither and --no-dither were given: the later one counts.
  CLI::Option* dither = nullptr;
  CLI::Option* noDither = nullptr;
  CLI::App* command = nullptr;
};

// One input and where it goes.
struct Job {
  std::string in, out;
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

// The DXT encoder level named by --quality, in any case.
uint32_t ParseQuality(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "device") return DXT_QUALITY_DEVICE;
  if (lower == "fast") return DXT_QUALITY_FAST;
  if (lower == "high") return DXT_QUALITY_HIGH;
  throw UsageError("unknown quality '" + name + "' (device, fast or high)");
}

TextureSettings ReadSettings(const Options& o) {
  TextureSettings s;
  s.profileName = o.profile;
  if (!FindProfile(s.profileName, &s.profile)) {
    throw UsageError("unknown profile '" + s.profileName + "' (see --help)");
  }
  if (!o.format.empty()) s.format = ParseFormat("format", o.format);
  if (!o.size.empty()) ParseSize("size", o.size, &s.width, &s.height);
  if (!o.levels.empty()) s.levels = ParseCount("levels", o.levels);
  if (!o.colorKey.empty()) s.colorKey = ParseColor("color-key", o.colorKey);
  s.filter = FilterWord(o, "filter", o.filter, FILTER_TRIANGLE, true);
  s.mipFilter = FilterWord(o, "mip-filter", o.mipFilter, FILTER_BOX, false);
  s.dxtQuality = ParseQuality(o.quality);
  return s;
}

// The last name of a path, and that name without its extension.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
std::string Stem(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Where each input goes: IN OUT.dds, IN (to IN.dds), IN -o OUT.dds, IN... -o DIR.
std::vector<Job> PlanJobs(const Options& o) {
  const std::vector<std::string>& files = o.files;
  if (files.empty()) throw UsageError("name an input file");
  const bool toFolder = !o.output.empty() && o.output != "-" &&
                        (files.size() > 1 || IsDirectory(o.output) || o.output.back() == '/');
  std::vector<Job> jobs;
  if (toFolder) {
    if (!IsDirectory(o.output)) throw UsageError("-o " + o.output + ": no such folder");
    if (std::find(files.begin(), files.end(), "-") != files.end()) {
      throw UsageError("standard input ('-') can not be one of several inputs");
    }
    const std::string dir = o.output.back() == '/' ? o.output : o.output + "/";
    for (const std::string& in : files) jobs.push_back({in, dir + Stem(BaseName(in)) + ".dds"});
    return jobs;
  }
  Job job;
  if (files.size() == 1) {
    job.in = files[0];
    job.out = o.output;
    if (job.out.empty()) {
      if (job.in == "-") throw UsageError("name the output of standard input with -o");
      const size_t slash = job.in.find_last_of('/');
      const std::string dir = slash == std::string::npos ? "" : job.in.substr(0, slash + 1);
      job.out = dir + Stem(BaseName(job.in)) + ".dds";
    }
  } else if (files.size() == 2 && o.output.empty()) {
    job = {files[0], files[1]};
  } else {
    throw UsageError("name the output with -o: a DDS file for one input, a folder for several");
  }
  if (job.out != "-" && !HasExtension(job.out, ".dds")) {
    throw UsageError("convert writes DDS files: name the output OUT.dds, not " + job.out +
                     " (several inputs go to a folder with -o DIR)");
  }
  jobs.push_back(job);
  return jobs;
}

// For each job, why it must not run even before its input is read: its output
// names one of the run's inputs, or the output of an earlier job. Empty when it may
// run. Each file is looked at once, so a batch of thousands costs no more than that.
std::vector<std::string> Conflicts(const std::vector<Job>& jobs) {
  std::map<FileId, const std::string*> inputs;
  for (const Job& job : jobs) {
    FileId id;
    if (IdentifyFile(job.in, &id)) inputs.emplace(id, &job.in);
  }
  std::map<std::string, const std::string*> outputs;
  std::vector<std::string> conflicts(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    FileId id;
    const auto input = IdentifyFile(job.out, &id) ? inputs.find(id) : inputs.end();
    const auto earlier = outputs.emplace(job.out, &job.in);
    if (input != inputs.end()) {
      conflicts[i] = "cannot write " + job.out + ": it is the input " + *input->second + " itself";
    } else if (!earlier.second) {
      conflicts[i] = "cannot write " + job.out + " for " + job.in + ": " + *earlier.first->second +
                     " writes it too";
    }
  }
  return conflicts;
}

// One file from start to end; false when it failed (the refusal is written).
bool RunJob(const HeadlessDevice& device, const TextureSettings& settings,
            const DdsRewriteOptions& dds, const Job& job, const std::string& conflict) {
  if (!conflict.empty()) return (Refuse(conflict), false);
  ImageSource source;
  std::string why;
  if (!LoadImageSource(job.in, dds, &source, &why)) {
    return (Refuse("cannot convert " + job.in + ": " + why), false);
  }
  // A file output is made in place as the library finishes its rows, so the disk is
  // busy while the rest is encoded; standard output gets the whole file at the end.
  SafeOutput output;
  std::string error;
  const bool toFile = job.out != "-";
  if (toFile && !output.Open(job.out, &error)) {
    return (Refuse("cannot write " + job.out + ": " + error), false);
  }
  TextureOutcome outcome;
  if (!ConvertSource(device, settings, job.in, source, toFile ? &output : nullptr, &outcome)) {
    return (Refuse("cannot convert " + job.in + ": " + outcome.error), false);
  }
  bool written = false;
  if (!toFile) {
    source = ImageSource();  // the input's memory is not needed while writing
    written = WriteFileSafely(job.out, outcome.dds, &error);
  } else {
    if (!outcome.written) output.WriteAt(0, outcome.dds.data(), outcome.dds.size());
    // The input's memory goes back while the output is synced: both take a while and
    // neither needs the other.
    auto finish = [&](size_t part) {
      if (part == 0) {
        source = ImageSource();
        outcome.dds = std::vector<uint8_t>();
      } else {
        written = output.Commit(&error);
      }
    };
    if (ThreadPool* pool = LibraryThreadPool()) {
      pool->Run(2, finish);
    } else {
      finish(0);
      finish(1);
    }
  }
  if (!written) return (Refuse("cannot write " + job.out + ": " + error), false);
  for (const std::string& w : outcome.warnings) Warn(job.in + ": " + w);
  Status(job.out + ": " + outcome.summary);
  return true;
}

int Run(const Options& o) {
  const TextureSettings settings = ReadSettings(o);
  const std::vector<Job> jobs = PlanJobs(o);
  const std::vector<std::string> conflicts = Conflicts(jobs);
  DdsRewriteOptions dds;
  dds.normalZ = o.normal;

  // One pool of -j threads (default: one per core) for the files of a batch and for
  // the bands of each file's large levels; the library splits its jobs over it.
  ThreadPool pool(o.jobs);
  const unsigned threads =
      jobs.size() < pool.threads() ? static_cast<unsigned>(jobs.size()) : pool.threads();

  // One device per file converted at once, opened here: the shell's windows are made
  // on this thread. A file takes a free device for as long as it converts.
  std::vector<std::unique_ptr<HeadlessDevice>> devices;
  for (unsigned t = 0; t < threads; ++t) {
    devices.push_back(std::make_unique<HeadlessDevice>());
    const HRESULT opened = devices.back()->Open(settings.profile);
    if (opened < 0) return Refuse("no software device: " + ResultName(opened));
  }
  std::vector<const HeadlessDevice*> freeDevices;
  for (const auto& device : devices) freeDevices.push_back(device.get());

  ProgressLine progress;
  const bool batch = jobs.size() > 1;
  if (!batch) {
    progress.Step("converting " + jobs[0].in +
                  (settings.format != 0 ? " to " + FormatName(settings.format) : ""));
  }
  std::atomic<size_t> done{0};
  std::mutex lock;
  std::vector<std::string> failed;
  auto work = [&](size_t i) {
    const HeadlessDevice* device = nullptr;
    {
      std::lock_guard<std::mutex> hold(lock);
      device = freeDevices.back();
      freeDevices.pop_back();
    }
    bool ok = false;
    try {
      ok = RunJob(*device, settings, dds, jobs[i], conflicts[i]);
    } catch (const std::bad_alloc&) {
      Refuse("cannot convert " + jobs[i].in + ": out of memory");
    }
    {
      std::lock_guard<std::mutex> hold(lock);
      freeDevices.push_back(device);
      if (!ok) failed.push_back(jobs[i].in);
    }
    if (batch) progress.Count(++done, jobs.size());
  };
  if (batch) progress.Count(0, jobs.size());
  SetLibraryThreadPool(&pool);
  // A file waiting for its bands runs other files' work meanwhile, so at most
  // `threads` files are in flight, each on a device of its own.
  pool.Run(jobs.size(), work);
  SetLibraryThreadPool(nullptr);
  progress.Finish();

  if (batch) {
    const size_t written = jobs.size() - failed.size();
    Status(Format("converted %zu of %zu files on %u threads%s", written, jobs.size(), threads,
                  failed.empty() ? "" : Format("; %zu failed", failed.size()).c_str()));
  }
  return failed.empty() ? kExitOk : kExitRefused;
}

}  // namespace

CommandRun AddConvertCommand(CLI::App& command) {
  auto o = std::make_shared<Options>();
  o->command = &command;
  command.footer(kHelpHead + ProfileHelp() + kHelpTail);
  command.add_option("FILES", o->files, "IN, then OUT.dds unless -o names it; or IN... -o DIR")
      ->type_name("");
  command
      .add_option("-o,--output", o->output,
                  "the DDS file to write (default: IN.dds), or the folder for several inputs")
      ->type_name("OUT");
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
  command
      .add_option("--quality", o->quality,
                  "DXT block encoder: device (the program's own bytes, quickest), fast "
                  "(as quick, closer), high (the default: a cluster fit, closest, some ten "
                  "times slower)")
      ->type_name("device|fast|high");
  command.add_flag("--normal", o->normal,
                   "two-channel DDS files (BC5, R8G8) hold normals: rebuild blue as their z");
  command
      .add_option("-j,--jobs", o->jobs,
                  "threads: files converted at once, and the share of one large "
                  "texture's work (default: one per core)")
      ->type_name("N");
  return [o] { return Run(*o); };
}
