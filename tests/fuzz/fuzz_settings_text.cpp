// Settings text: split into argument entries, then parsed as a settings file
// named with -f or as text handed over with -fmap, the ways it reaches the
// parser.
#include <sys/mman.h>

#include "fuzz_support.h"
#include "settings/parse_command_line.h"
#include "settings/run_settings.h"
#include "settings/settings_text.h"

using namespace sondrix;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StdinFromDevNull();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::Input in(data, size);
  const int prefilled = in.Byte() % 8;
  const int first = static_cast<int>(in.Byte() % 12) - 2;
  const std::string text = in.Rest();

  // The split on its own, behind a few entries already in the table.
  ArgumentTable table;
  for (int i = 0; i < prefilled; ++i) table.Append("x" + std::to_string(i));
  const int kept = first < 0 ? 0 : (first > prefilled ? prefilled : first);
  const int filled = ExpandArgumentText(text, table, first);
  if (filled >= 0) {
    FUZZ_CHECK(filled <= 255);
    FUZZ_CHECK(table.Count() == kept + filled);
    for (int i = 0; i < table.Count(); ++i) FUZZ_CHECK(table.At(i).size() <= kMaxEntryChars);
    for (int i = 0; i < kept; ++i) FUZZ_CHECK(table.At(i) == "x" + std::to_string(i));
  }

  // An output list named by descriptor is read and closed: it could take
  // one of the fuzzer's own descriptors.
  if (text.find("-outfile_fm") != std::string::npos) return 0;
  // As a settings file (-f), or handed over in a descriptor (-fmap), which
  // the parser reads and closes.
  const bool mapped = prefilled & 1;
  std::string program = "sondrix", option = mapped ? "-fmap" : "-f", name;
  if (mapped) {
    const int fd = memfd_create("arguments", 0);
    FUZZ_CHECK(fd > 2);
    if (!text.empty()) {
      FUZZ_CHECK(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
    }
    name = std::to_string(fd);
  } else {
    name = fuzz::WorkDir() + "/settings.txt";
    fuzz::WriteFileBytes(name, text);
  }
  ResetRunSettings();
  ResetOutputNameList();
  char* argv[] = {program.data(), option.data(), name.data(), nullptr};
  std::string unknown;
  const ParseResult result = ParseArguments(3, argv, &unknown);
  if (mapped) FUZZ_CHECK(fcntl(std::stoi(name), F_GETFD) == -1);  // not leaked
  if (result == ParseResult::kOk && !g_Settings.bInfoOnly) {
    FUZZ_CHECK(g_Settings.szOutName.size() <= 259);
  }
  return 0;
}
