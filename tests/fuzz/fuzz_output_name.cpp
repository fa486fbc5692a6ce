// Names of the output files: numbered from the given name, or taken from a
// list file or a list handed over through a descriptor.
#include <sys/mman.h>

#include "fuzz_support.h"
#include "settings/run_settings.h"
#include "settings/settings_text.h"

using namespace sondrix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t mode = in.Byte() % 3;
  const int count = 1 + in.Byte() % 140;
  const std::string given = in.Text(400);
  const std::string list = in.Rest();

  ResetRunSettings();
  ResetOutputNameList();
  int fd = -1;
  if (mode == 1) {
    g_Settings.bOutList = true;
    g_Settings.szOutListFile = fuzz::WorkDir() + "/names.txt";
    fuzz::WriteFileBytes(g_Settings.szOutListFile, list);
  } else if (mode == 2) {
    fd = memfd_create("names", 0);
    FUZZ_CHECK(fd > 2);
    if (!list.empty()) FUZZ_CHECK(write(fd, list.data(), list.size()) == static_cast<ssize_t>(list.size()));
    g_Settings.bOutList = true;
    g_Settings.hOutListMap = static_cast<uint32_t>(fd);
  }
  for (int number = 0; number < count; ++number) {
    std::string name = "untouched";
    if (MakeOutputName(given, number, name)) {
      FUZZ_CHECK(name.size() <= 259);
    } else {
      FUZZ_CHECK(name == "untouched");
    }
  }
  // The reader owns the descriptor it was handed; one left open would leak.
  if (fd >= 0) FUZZ_CHECK(fcntl(fd, F_GETFD) == -1);
  ResetOutputNameList();
  return 0;
}
