/*
 * Maps a sample format word to its width and tag through one lookup table, and turns such a pair
 * back into report text.
 */
#include "settings/sample_format_names.h"

#include <cctype>

#include "wav/wav_format.h"

namespace sondrix {
namespace {

struct Name {
  const char* word;
  uint16_t bits;
  uint16_t tag;
};

constexpr Name kNames[] = {
    {"8", 8, kTagPcm},      {"16", 16, kTagPcm},    {"24", 24, kTagPcm},
    {"32", 32, kTagPcm},    {"32f", 32, kTagFloat}, {"64f", 64, kTagFloat},
    {"u8", 8, kTagPcm},     {"s16", 16, kTagPcm},   {"s24", 24, kTagPcm},
    {"s32", 32, kTagPcm},   {"f32", 32, kTagFloat}, {"f64", 64, kTagFloat},
    {"float", 32, kTagFloat}, {"double", 64, kTagFloat},
};

}  // namespace

// A linear search on a lowercased copy, so "S24" finds "s24" and yields 24 with kTagPcm; when no
// row matches, bits and tag keep the caller's values.
bool ReadSampleFormatName(const std::string& word, uint16_t& bits, uint16_t& tag) {
  std::string lower;
  for (char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Name& n : kNames) {
    if (lower == n.word) {
      bits = n.bits;
      tag = n.tag;
      return true;
    }
  }
  return false;
}

// Tags other than kTagFloat get the plain " bit" ending.
std::string SampleFormatText(uint16_t bits, uint16_t tag) {
  return std::to_string(bits) + (tag == kTagFloat ? " bit float" : " bit");
}

}  // namespace sondrix
