// Command templates with their %-codes, the known-tool rewrite and the
// split into an argument vector.
#include "fuzz_support.h"
#include "settings/templates.h"

using namespace sondrix;

// Each check below is a promise of ExpandTemplate: success leaves a bounded result and no message,
// failure leaves a message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t flags = in.Byte();
  TemplateInputs inputs;
  // A clock gives fields in their ranges; the year is anything.
  inputs.time.wYear = static_cast<uint16_t>(in.Byte() | (in.Byte() << 8));
  inputs.time.wMonth = static_cast<uint16_t>(1 + in.Byte() % 12);
  inputs.time.wDayOfWeek = static_cast<uint16_t>(in.Byte() % 7);
  inputs.time.wDay = static_cast<uint16_t>(1 + in.Byte() % 31);
  inputs.time.wHour = static_cast<uint16_t>(in.Byte() % 24);
  inputs.time.wMinute = static_cast<uint16_t>(in.Byte() % 60);
  inputs.time.wSecond = static_cast<uint16_t>(in.Byte() % 60);
  // Two bytes give 0 to 65535, and the remainder keeps 0 to 999: 1500 becomes 500.
  inputs.time.wMilliseconds = static_cast<uint16_t>((in.Byte() | (in.Byte() << 8)) % 1000);
  inputs.out_file = in.Text(300);
  for (std::string& u : inputs.udef) u = in.Text(300);
  const std::string tmpl = in.Rest();

  std::string result = "untouched";
  std::vector<std::string> args;
  std::string error;
  const bool rewrite = flags & 1;
  // Bit 0 asks for the rewrite and bit 1 for the split, so flags of 2 splits without rewriting.
  // Without the split args stays empty, and the sum of 0 passes the size check.
  const bool ok = ExpandTemplate(result, tmpl, inputs, rewrite, (flags & 2) ? &args : nullptr,
                                 &error);
  if (ok) {
    FUZZ_CHECK(result.size() <= 255);
    FUZZ_CHECK(error.empty());
    size_t chars = 0;
    for (const std::string& a : args) chars += a.size();
    // Splitting may drop characters such as separators but must not add text.
    FUZZ_CHECK(chars <= result.size());
  } else {
    FUZZ_CHECK(!error.empty() && error.back() == '\n');
  }
  return 0;
}
