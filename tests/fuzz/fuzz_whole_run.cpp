// Whole runs in-process: a small WAV written to a private directory and a
// random option set from the option table, through the driver's parse,
// check and engines. Options that start other programs, send signals, or
// read or close inherited descriptors are left out.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "driver/driver.h"
#include "driver/path_choice.h"
#include "filters/iir.h"
#include "filters/resampler.h"
#include "fuzz_support.h"
#include "segment/silence.h"
#include "settings/option_table.h"
#include "settings/run_settings.h"
#include "settings/settings_text.h"

using namespace sondrix;

namespace {

// -info is tried on its own (below): only the first entry can be one.
const char* const kLeftOut[] = {"-f",        "-fmap",   "-tarvok", "-pipeout", "-exec",
                                "-exec_nowin", "-outfile_fm", "-info", "-device"};

std::vector<const OptionSpec*>& Options() {
  static std::vector<const OptionSpec*> options = [] {
    std::vector<const OptionSpec*> v;
    for (int i = 0; i < OptionTableSize(); ++i) {
      const OptionSpec& o = OptionTable()[i];
      bool left_out = false;
      for (const char* name : kLeftOut) left_out = left_out || std::strcmp(o.name, name) == 0;
      if (!left_out) v.push_back(&o);
    }
    return v;
  }();
  return options;
}

// Values that sit on the edges of the checks and the arithmetic.
const char* const kValues[] = {
    "0",     "1",      "-1",    "2",          "3",           "4",          "5",
    "7",     "10",     "16",    "63",         "100",         "127",        "128",
    "255",   "1000",   "4096",  "8000",       "22050",       "44100",      "65536",
    "0.5",   "-0.5",   "0.001", "1.5",        "-3",          "-96",        "20000",
    "1e9",   "-1e9",   "1e308", "2147483647", "-2147483648", "4294967295", "4294967296",
    "1:0:0", "0:0:1",  "0:0:0.5", "abc",      "",            "%Y",         "0x10",
    "1e999:0:0", "-1e999:1e999:0", "0:0:-5", "99999:0:0",
    // Names the run can find: the input, a mixing file, an output list.
    "in.wav", "mix.wav", "names.txt"};

std::string Value(fuzz::Input& in) {
  const uint8_t b = in.Byte();
  constexpr size_t kCount = sizeof kValues / sizeof kValues[0];
  if (b < kCount) return kValues[b];
  // Any other byte: a small integer taken from the input.
  const int v = static_cast<int8_t>(in.Byte()) * static_cast<int>(b - kCount + 1);
  return std::to_string(v);
}

std::string Le16(uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(static_cast<uint16_t>(v)) + Le16(static_cast<uint16_t>(v >> 16)); }

std::string MakeWav(fuzz::Input& in) {
  static const uint32_t kRates[] = {8000, 11025, 22050, 32000, 44100, 48000};
  const uint8_t f = in.Byte();
  const uint16_t channels = 1 + (f & 1);
  const uint32_t rate = kRates[(f >> 2) % 6];
  const uint32_t frames = (in.Byte() | (in.Byte() << 8)) % 6000;
  const uint8_t shape = in.Byte();
  // Now and then the wider formats: 24-bit PCM or 32-bit float.
  const bool wide = shape & 0x40;
  const bool is_float = wide && !(f & 2);
  const uint16_t bits = wide ? ((f & 2) ? 24 : 32) : (f & 2) ? 16 : 8;
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  std::string data;
  data.reserve(frames * align);
  uint32_t lcg = shape * 2654435761u + 1;
  for (uint32_t i = 0; i < frames * channels; ++i) {
    int v;
    switch (shape % 4) {
      case 0: v = static_cast<int>(20000 * std::sin(i * 0.05 * (1 + shape % 7))); break;
      case 1: lcg = lcg * 1664525u + 1013904223u; v = static_cast<int16_t>(lcg >> 16); break;
      case 2: v = (i / 37) % 2 ? 32767 : -32768; break;
      default: v = (i % 500) < 250 ? 0 : 3000; break;
    }
    if (is_float) {
      const float x = static_cast<float>(v / 32768.0);
      uint32_t u;
      std::memcpy(&u, &x, 4);
      data += Le32(u);
    } else if (bits == 24) {
      const uint32_t u = static_cast<uint32_t>(v * 256 + (v & 0xff));
      data += Le16(static_cast<uint16_t>(u)) + static_cast<char>(u >> 16);
    } else if (bits == 16) {
      data += Le16(static_cast<uint16_t>(v));
    } else {
      data += static_cast<char>(128 + (v >> 8));
    }
  }
  // Now and then a data size that does not match the bytes there, and a
  // file cut off inside its last frame.
  const uint32_t data_size = (f & 0x80) ? in.Le32() : static_cast<uint32_t>(data.size());
  if ((shape & 0x80) && align > 1 && !data.empty()) data.pop_back();
  return "RIFF" + Le32(data_size + 36) + "WAVEfmt " + Le32(16) + Le16(is_float ? 3 : 1) + Le16(channels) +
         Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits) + "data" + Le32(data_size) +
         data;
}

// Stages that keep every frame: a completed run with only these converts
// the whole input into exactly as many bytes.
const char* const kKeepLength[] = {
    "-silent", "-nv", "-nsat", "-nochkhdd", "-buf", "-vol", "-normal", "-reg", "-normal_db",
    "-normal_avg", "-normal_rms", "-normal_avg_limit", "-normal_rms_limit", "-normal_lufs", "-truepeak", "-fin", "-fout",
    "-ofs", "-autoofs", "-phinv", "-lpf", "-hpf", "-bpf", "-bsf", "-db", "-firln", "-iir_lpf",
    "-iir_hpf", "-iir_bpf", "-demp", "-eq", "-eqln", "-eqlog", "-dyn", "-med", "-medln", "-adp",
    "-adptrain", "-adpln", "-adplate", "-udef1", "-udef2", "-udef3"};

bool KeepsLength(const std::vector<std::string>& options) {
  for (const std::string& o : options) {
    bool known = false;
    for (const char* k : kKeepLength) known = known || o == k;
    if (!known) return false;
  }
  return true;
}

void ClearWorkDir() {
  DIR* d = opendir(".");
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) unlink(e->d_name);
  }
  closedir(d);
}

std::string ReadAll(const char* name) {
  std::string s;
  FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return s;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// The chunk walk of a WAV file the program wrote: RIFF, WAVE, chunks each
// followed by their pad byte, fmt before data, and data the last chunk,
// running exactly to the end of the file. False when any of that fails.
bool DataChunkOf(const std::string& f, uint32_t* data_size, uint16_t* align) {
  if (f.size() < 12 || f.compare(0, 4, "RIFF") != 0 || f.compare(8, 4, "WAVE") != 0) return false;
  uint32_t riff;
  std::memcpy(&riff, f.data() + 4, 4);
  if (riff != f.size() - 8) return false;
  bool have_format = false;
  size_t at = 12;
  while (at + 8 <= f.size()) {
    uint32_t size;
    std::memcpy(&size, f.data() + at + 4, 4);
    const uint64_t next = at + 8 + static_cast<uint64_t>(size) + (size & 1u);
    if (next > f.size()) return false;
    if (f.compare(at, 4, "fmt ") == 0) {
      if (size < 16) return false;
      std::memcpy(align, f.data() + at + 8 + 12, 2);
      have_format = true;
    } else if (f.compare(at, 4, "data") == 0) {
      *data_size = size;
      return have_format && next == f.size();
    }
    at = static_cast<size_t>(next);
  }
  return false;
}

// Every file a run leaves behind, failed or interrupted by a full disk or
// not, beyond its inputs, the output list and the characteristic text files,
// is a WAV file whose header states exactly the whole frames it holds. The
// level picture (-levelplot) is a file of its own kind, named in others.
void CheckFilesLeft(const std::vector<std::string>& others) {
  DIR* d = opendir(".");
  FUZZ_CHECK(d != nullptr);
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || name == "in.wav" || name == "mix.wav" || name == "names.txt")
      continue;
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".txt") == 0) continue;
    if (std::find(others.begin(), others.end(), name) != others.end()) continue;
    uint32_t data_size = 0;
    uint16_t align = 0;
    FUZZ_CHECK(DataChunkOf(ReadAll(name.c_str()), &data_size, &align));
    FUZZ_CHECK(align != 0 && data_size % align == 0);
  }
  closedir(d);
}

}  // namespace

// Linked in place of sondrix::SleepMs (see CMakeLists.txt): the pauses
// between the steps of a run only make the screen readable.
extern "C" void __wrap__ZN7sondrix7SleepMsEi(int) {}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (chdir(fuzz::WorkDir().c_str()) != 0) std::abort();
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);  // a run to "stdout" writes here
  close(null);
  // A run may legitimately ask for hours of output: a file size limit turns
  // that into a write failure instead of a full disk.
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit = {32u << 20, 32u << 20};
  setrlimit(RLIMIT_FSIZE, &limit);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  ClearWorkDir();
  const uint8_t names = in.Byte();
  const uint8_t wav_flags = in.Peek();
  const std::string wav = MakeWav(in);
  fuzz::WriteFileBytes("in.wav", wav);
  fuzz::WriteFileBytes("mix.wav", MakeWav(in));
  fuzz::WriteFileBytes("names.txt", "first.wav\nsecond.wav\n%Y-third.wav\n");

  std::vector<std::string> args = {"sondrix"};
  std::vector<std::string> options;
  bool nosignal = false;
  while (!in.Empty() && args.size() < 48) {
    const OptionSpec* o = Options()[in.Byte() % Options().size()];
    args.push_back(o->name);
    options.push_back(o->name);
    nosignal = nosignal || std::strcmp(o->name, "-nosignal") == 0;
    if (o->args == kListArgs) {
      args.push_back(std::to_string(in.Byte() % 6));
      const int n = in.Byte() % 14;
      for (int k = 0; k < n; ++k) args.push_back(Value(in));
    } else {
      for (int k = 0; k < o->args; ++k) args.push_back(Value(in));
    }
  }
  // Now and then the adaptive filter's training pass under a split: the
  // pass must end whatever the split does inside it.
  if ((names & 0xC0) == 0x40) {
    static const char* const kSplits[][5] = {
        {"-splitkbyte", "4"},
        {"-split", "1"},
        {"-split3", "3", "0.01", "0.02", "0.05"},
        {"-splitbm", "3", "3", "1000", "4097"},
        {"-nosound_detail", "2", "0.01", "200", "100"},
        {"-headcut", "2"},
    };
    const auto& split = kSplits[in.Byte() % (sizeof kSplits / sizeof kSplits[0])];
    std::vector<const char*> words = {"-adp", "-adptrain", "-adpln", "31", "-adplate", "100"};
    for (const char* word : split) {
      if (word != nullptr) words.push_back(word);
    }
    for (const char* word : words) {
      args.push_back(word);
      if (word[0] == '-' && word[1] > '9') options.push_back(word);  // names, not values
    }
  }
  const bool from_stdin = (names & 3) == 1;
  // The generated silence never ends in endless mode: such a run goes on
  // for as long as it is let, by design.
  bool endless = false;
  for (const std::string& o : options) endless = endless || o == "-endless";
  const bool silence = nosignal && !endless && (names & 3) == 2;
  const char* input = from_stdin ? "stdin" : silence ? "nosignal" : "in.wav";
  const bool to_stdout = names & 4;
  args.push_back(input);
  args.push_back(to_stdout ? "stdout" : "out.wav");
  // Now and then an information run instead: -info takes the input name as
  // its one argument, and the level analysis reads the whole input.
  if ((names & 0x38) == 0x38) args = {"sondrix", "-info", input};

  // Standard input carries the same file as a stream.
  int fd = open("in.wav", O_RDONLY);
  dup2(fd, 0);
  close(fd);

  // SONDRIX_FUZZ_SHOW=1 prints the command line of each run (for reproducing).
  static const bool show = std::getenv("SONDRIX_FUZZ_SHOW") != nullptr;
  if (show) {
    std::string line;
    for (const std::string& a : args) line += "'" + a + "' ";
    std::fprintf(stderr, "run: %s\n", line.c_str());
  }

  ResetRunSettings();
  ResetOutputNameList();
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int status = RunProgram(static_cast<int>(args.size()), argv.data());
  FUZZ_CHECK(status == 0 || status == 1);

  const RunSettings& s = g_Settings;
  // A text dump writes lines, not WAV data.
  std::vector<std::string> pictures;
  for (size_t k = 1; k + 1 < args.size(); ++k) {
    if (args[k] == "-levelplot") pictures.push_back(args[k + 1]);
  }
  if (!s.bText) CheckFilesLeft(pictures);
  if (status != 0) {
    // A failed run never damages or deletes its input.
    if (!from_stdin && std::strcmp(input, "in.wav") == 0) FUZZ_CHECK(ReadAll("in.wav") == wav);
    return 0;
  }
  // A completed run into one plain file (its header checked above) lost
  // nothing on the way when the generated file's size field is true.
  const RunPath path = ChoosePath(s);
  if (!to_stdout && !s.bText && !s.bSplit && s.nSilenceMode == 0 &&
      (path == RunPath::kPlainCopy || path == RunPath::kFilterEngine)) {
    const std::string out = ReadAll("out.wav");
    uint32_t data_size = 0;
    uint16_t out_align = 0;
    if (DataChunkOf(out, &data_size, &out_align)) {
      const bool same_format = s.InFormat.nChannels == s.OutFormat.nChannels &&
                               s.InFormat.nSamplesPerSec == s.OutFormat.nSamplesPerSec &&
                               s.InFormat.wBitsPerSample == s.OutFormat.wBitsPerSample;
      if (!from_stdin && !(wav_flags & 0x80) && KeepsLength(options) && same_format) {
        const uint32_t align = s.InFormat.nBlockAlign;
        FUZZ_CHECK(data_size == (wav.size() - 44) / align * align);
      }
    }
  }
  return 0;
}
