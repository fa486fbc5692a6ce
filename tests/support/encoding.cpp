/*
 * Converts text between UTF-8 and CP932 through iconv, putting a question mark in place of each
 * byte it can't convert.
 */
#include "support/encoding.h"

#include <iconv.h>

#include <stdexcept>

namespace sondrix::test {
namespace {

std::string Convert(const std::string& in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  // Four output bytes per input byte leave room for growth: a one-byte half-width katakana in
  // CP932 takes three in UTF-8.
  std::string out(in.size() * 4 + 16, '\0');
  char* in_p = const_cast<char*>(in.data());
  size_t in_left = in.size();
  char* out_p = out.data();
  size_t out_left = out.size();
  while (in_left > 0) {
    if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1)) {
      // Keep going past what cannot be converted, as the program does.
      *out_p++ = '?';
      // Skipping a single byte means an unconvertible three-byte UTF-8 character comes out as
      // three question marks.
      --out_left;
      ++in_p;
      --in_left;
    }
  }
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace

std::string Cp932(const std::string& utf8) { return Convert(utf8, "CP932", "UTF-8"); }
std::string FromCp932(const std::string& cp932) { return Convert(cp932, "UTF-8", "CP932"); }

}  // namespace sondrix::test
