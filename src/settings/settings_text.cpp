#include "settings/settings_text.h"

#include <cstring>
#include <vector>

#include "platform/file.h"
#include "platform/message.h"
#include "settings/option_table.h"
#include "settings/text_files.h"

namespace sondrix {
namespace {

// Handle numbers: leading blanks, digits up to the first other character;
// too large a number saturates (it names no open descriptor then).
uint32_t ReadHandleNumber(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '+') ++p;
  uint64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<uint32_t>(value);
}

// A clock part: blanks and tabs only, then a real as the option table reads
// one; no number reads 0.
double ReadClockPart(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return ReadRealAt(text, i);
}

}  // namespace

bool ReadSettingsFile(const std::string& name, std::string& text) {
  text.clear();
  std::vector<std::string> lines;
  std::string reason;
  if (!ReadTextLines(name, lines, &reason)) {
    Error("設定ファイルを開けません\n");
    Error("%s\n", reason.c_str());
    return false;
  }
  for (const std::string& line : lines) {
    size_t begin = line.find_first_not_of(' ');
    if (begin == std::string::npos) continue;  // empty or only blanks
    char first = line[begin];
    if (first == '#' || first == '\r' || first == '\n') continue;
    size_t end = line.find_last_not_of("\r\n ");
    text.append(line, begin, end + 1 - begin);
    text += ' ';
  }
  // The blank after the last line carries nothing and may be dropped to fit.
  if (text.size() > kMaxExpansionChars && text.back() == ' ') text.pop_back();
  if (text.size() > kMaxExpansionChars) {
    // Cutting the text could turn its last entries into other options or
    // names, so the run stops instead.
    Error("設定ファイルの内容が長すぎます(%zu 文字まで)\n", kMaxExpansionChars);
    text.clear();
    return false;
  }
  return true;
}

bool ReadMappedArguments(int argc, char** argv, std::string& text) {
  text.clear();
  if (argc < 1 || argv == nullptr || argv[argc - 1] == nullptr) return false;
  uint32_t handle = ReadHandleNumber(argv[argc - 1]);
  // 0 names no mapping (as a null handle would); it is never our stdin.
  if (handle == 0) return false;
  // One character more than fits tells a text that would have to be cut:
  // its last entries would become other options or names, so the run stops.
  std::string raw;
  if (!ReadInheritedText(handle, kMaxExpansionChars + 1, raw)) return false;
  if (raw.size() > kMaxExpansionChars) {
    Error("引き渡された引数が長すぎます(%zu 文字まで)\n", kMaxExpansionChars);
    return false;
  }
  text.reserve(raw.size());
  bool in_comment = false;
  for (char c : raw) {
    if (c == '\n') {
      in_comment = false;
      text += ' ';
    } else if (in_comment) {
      continue;
    } else if (c == '#') {
      in_comment = true;
    } else if (c == '\r') {
      text += ' ';
    } else {
      text += c;
    }
  }
  return true;
}

int ExpandArgumentText(const std::string& text, ArgumentTable& table, int first, bool* text_left) {
  if (text_left) *text_left = false;
  if (first < 0) first = 0;
  if (first > table.Count()) first = table.Count();
  table.Truncate(first);
  constexpr int kMaxFilled = 255;
  const size_t size = text.size();
  size_t pos = 0;
  int filled = 0;
  while (filled < kMaxFilled && !table.Full()) {
    while (pos < size && (text[pos] == ' ' || text[pos] == '\r' || text[pos] == '\n')) ++pos;
    if (pos >= size) break;
    std::string entry;
    if (text[pos] == '"') {
      size_t close = text.find('"', pos + 1);
      if (close == std::string::npos) {
        entry = text.substr(pos + 1);
        pos = size;
      } else {
        entry = text.substr(pos + 1, close - pos - 1);
        // The closing quote and the character after it, never past the end.
        pos = close + 2 < size ? close + 2 : size;
      }
    } else {
      size_t blank = text.find(' ', pos);
      if (blank == std::string::npos) {
        entry = text.substr(pos);
        pos = size;
      } else {
        entry = text.substr(pos, blank - pos);
        pos = blank + 1;
      }
    }
    if (entry.size() > kMaxEntryChars) {
      Error("引数が長すぎます(%zu 文字まで): %.40s...\n", kMaxEntryChars, entry.c_str());
      return -1;
    }
    table.Append(entry);
    ++filled;
  }
  if (text_left) *text_left = text.find_first_not_of(" \r\n", pos) != std::string::npos;
  return filled;
}

bool ParseClockTime(const std::string& text, double& seconds) {
  if (text.empty()) return false;
  size_t first = text.find(':');
  if (first == std::string::npos) return false;
  size_t second = text.find(':', first + 1);
  if (second == std::string::npos) return false;
  if (text.find(':', second + 1) != std::string::npos) return false;
  // Parts of any length are read whole.
  double h = ReadClockPart(text.substr(0, first));
  double m = ReadClockPart(text.substr(first + 1, second - first - 1));
  double s = ReadClockPart(text.substr(second + 1));
  seconds = h * 3600 + m * 60 + s;
  return true;
}

}  // namespace sondrix
