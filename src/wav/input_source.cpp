/*
 * Fills a buffer from a handle that may deliver its bytes in pieces, and supplies silence in the
 * same byte terms. ReadBlock runs the loop of ReadBlockQuietly and adds the printed message, so a
 * caller picks between them by who reports the failure.
 */
#include "wav/input_source.h"

#include <cstring>

#include "platform/message.h"
#include "platform/signals.h"
#include "platform/system_error.h"

namespace sondrix {

bool ReadBlockQuietly(FileHandle in, void* buffer, uint32_t count, uint32_t& got,
                      std::string& error, bool until_interrupt) {
  got = 0;
  char* p = static_cast<char*>(buffer);
  // A pipe hands over what it has: keep reading until the count is in or the
  // input is at its end.
  while (got < count) {
    const int64_t n = until_interrupt ? ReadSomeUnlessInterrupted(in, p + got, count - got)
                                      : ReadSome(in, p + got, count - got);
    if (n < 0) {
      // The text is fetched before any other call can replace the system's last error. Bytes of
      // earlier rounds still count: 1000 arrived before the failure leave got at 1000.
      error = LastSystemErrorText();
      return false;
    }
    if (n == 0) break;
    got += static_cast<uint32_t>(n);
  }
  return true;
}

void ReportReadFailure(const std::string& error) {
  Error("\n入力の読み込みに失敗しました(%s)\n", error.c_str());
}

bool ReadBlock(FileHandle in, void* buffer, uint32_t count, uint32_t& got, bool until_interrupt) {
  std::string error;
  if (ReadBlockQuietly(in, buffer, count, got, error, until_interrupt)) return true;
  ReportReadFailure(error);
  return false;
}

void WarnInputEndedEarly(const std::string& name, uint64_t missing) {
  Warning("\n[警告] 入力ファイル %s が途中で終わりました(%llu byte 足りません)\n", name.c_str(),
          static_cast<unsigned long long>(missing));
}

void FillSilence(void* buffer, uint32_t count, const WavFormat& format) {
  // Unsigned 8-bit samples rest at 128; signed integers and floats are zero when all their bytes
  // are.
  std::memset(buffer, format.wBitsPerSample == 8 ? 128 : 0, count);
}

}  // namespace sondrix
