/*
 * Finds option arguments whose text holds more than the number taken from it, or whose number was
 * replaced, and tells the user which value is used. The Note functions only append records to the
 * settings; PrintNumberWarnings later turns them into lines in the order they were added. Where a
 * number ends is decided by IntegerEnd and RealEnd, which follow the same syntax as the
 * conversions, so the check and the value agree.
 */
#include "settings/number_warnings.h"

#include <algorithm>
#include <cmath>

#include "platform/message.h"
#include "settings/option_table.h"
#include "settings/settings_text.h"

namespace sondrix {
namespace {

bool BlanksFrom(const std::string& text, size_t p) {
  return text.find_first_not_of(" \t\n\v\f\r", p) == std::string::npos;
}

// npos means no number was found and has to be tested first: a search that starts at npos finds
// nothing, so BlanksFrom would call such text whole.
bool Whole(const std::string& text, size_t end) { return end != std::string::npos && BlanksFrom(text, end); }

// A clock part may be empty (it reads 0, as "0::30" means); otherwise it is a
// whole real.
bool ClockPartWhole(const std::string& part) { return BlanksFrom(part, 0) || Whole(part, RealEnd(part)); }

bool ClockTimeWhole(const std::string& text) {
  size_t start = 0;
  for (;;) {
    size_t colon = text.find(':', start);
    if (!ClockPartWhole(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start))) {
      return false;
    }
    if (colon == std::string::npos) return true;
    start = colon + 1;
  }
}

bool OneColon(const std::string& text) { return std::count(text.begin(), text.end(), ':') == 1; }

}  // namespace

bool NumberReadsAsTyped(const std::string& text, NumberKind kind) {
  switch (kind) {
    case NumberKind::kInteger:
      return Whole(text, IntegerEnd(text));
    case NumberKind::kReal:
      return Whole(text, RealEnd(text));
    case NumberKind::kTime: {
      double seconds = 0.0;
      // The clock form is tried first, as in ReadTime, so the text is judged by the form that gave
      // the value. "1:30" falls through: the real ends after the 1 and ":30" is left over, so it
      // does not read as typed.
      if (ParseClockTime(text, seconds)) return ClockTimeWhole(text);
      return Whole(text, RealEnd(text));
    }
  }
  return true;
}

void NoteNumber(RunSettings& s, const std::string& option, const std::string& text, double value,
                NumberKind kind) {
  if (NumberReadsAsTyped(text, kind)) return;
  s.NumberWarnings.push_back({option, text, value, kind == NumberKind::kTime});
}

void NoteClamp(RunSettings& s, const std::string& option, double read, double used, double lo, double hi,
               NumberKind kind) {
  // Exact comparison is enough, because the clamps hand back an in-range value unchanged.
  if (read == used) return;
  NumberWarning w{option, "", used, kind == NumberKind::kTime};
  w.bClamped = true;
  w.dRead = read;
  w.dLow = lo;
  w.dHigh = hi;
  s.NumberWarnings.push_back(w);
}

void NoteNotPowerOfTwo(RunSettings& s, const std::string& option, double read, double used) {
  NumberWarning w{option, "", used, false};
  w.bNotPowerOfTwo = true;
  w.dRead = read;
  s.NumberWarnings.push_back(w);
}

namespace {

void PrintClamp(const NumberWarning& w) {
  const char* o = w.szOption.c_str();
  if (w.bNotPowerOfTwo) {
    Warning("[警告] %s の値 %.10g は 2 のべき乗ではないため %.10g を使います\n", o, w.dRead, w.dValue);
  } else if (std::isinf(w.dHigh)) {
    // An infinite upper bound cannot be exceeded, so the value was below the lower bound and only
    // that one is shown.
    if (w.bTime) {
      Warning("[警告] %s の値 %.10g 秒は %.10g 秒より小さいため %.10g 秒を使います\n", o, w.dRead, w.dLow, w.dValue);
    } else {
      Warning("[警告] %s の値 %.10g は %.10g より小さいため %.10g を使います\n", o, w.dRead, w.dLow, w.dValue);
    }
  } else if (w.bTime) {
    Warning("[警告] %s の値 %.10g 秒は範囲 %.10g から %.10g 秒の外のため %.10g 秒を使います\n", o, w.dRead, w.dLow,
            w.dHigh, w.dValue);
  } else {
    Warning("[警告] %s の値 %.10g は範囲 %.10g から %.10g の外のため %.10g を使います\n", o, w.dRead, w.dLow, w.dHigh,
            w.dValue);
  }
}

}  // namespace

void PrintNumberWarnings(const RunSettings& s) {
  for (const NumberWarning& w : s.NumberWarnings) {
    if (w.bClamped || w.bNotPowerOfTwo) {
      PrintClamp(w);
      continue;
    }
    if (!w.bTime) {
      Warning("[警告] %s の値 \"%s\" を %.10g として扱います\n", w.szOption.c_str(), w.szText.c_str(), w.dValue);
      continue;
    }
    // With "0:" in front, "1:30" becomes 0:1:30, or 90 seconds, shown beside the 1 second really
    // used.
    double meant = 0.0;
    // "1:30" is most likely minutes and seconds: the clock form needs the hours too.
    if (OneColon(w.szText) && ParseClockTime("0:" + w.szText, meant)) {
      Warning("[警告] %s の値 \"%s\" を %.10g 秒として扱います (0:%s なら %.10g 秒)\n", w.szOption.c_str(),
              w.szText.c_str(), w.dValue, w.szText.c_str(), meant);
    } else {
      Warning("[警告] %s の値 \"%s\" を %.10g 秒として扱います\n", w.szOption.c_str(), w.szText.c_str(),
              w.dValue);
    }
  }
}

}  // namespace sondrix
