#include <cstdio>
#include <vector>

#include "platform/file.h"
#include "platform/message.h"
#include "settings/run_settings.h"
#include "settings/settings_text.h"
#include "settings/text_files.h"

namespace sondrix {
namespace {

constexpr size_t kMaxOutputNames = 128;
constexpr size_t kMaxNameChars = 259;
// Enough for 128 names of the longest allowed length, each with its line end.
constexpr size_t kMaxMappedListChars = kMaxOutputNames * (kMaxNameChars + 2);

// Filled once per run, when the first output name is made.
struct OutputNameList {
  bool loaded = false;
  std::vector<std::string> names;
  // The mapped text was cut by the read limit inside this name: using it
  // would name another file.
  bool last_cut = false;
};
OutputNameList g_OutputNameList;

void LoadMappedList(uint32_t handle) {
  std::string text;
  if (!ReadInheritedText(handle, kMaxMappedListChars, text)) {
    Error("MapViewOfFileEx に失敗しました(継承ハンドル = %u)\n", handle);
    return;
  }
  auto& list = g_OutputNameList;
  size_t start = 0;
  while (start < text.size() && list.names.size() < kMaxOutputNames) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      list.names.push_back(text.substr(start));
      list.last_cut = text.size() >= kMaxMappedListChars;
      break;
    }
    list.names.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

void LoadListFile(const std::string& name) {
  std::vector<std::string> lines;
  std::string reason;
  if (!ReadTextLines(name, lines, &reason)) {
    Error("出力ファイル設定ファイルを開けません\n");
    Error("%s\n", reason.c_str());
    return;
  }
  auto& list = g_OutputNameList;
  for (const std::string& line : lines) {
    if (list.names.size() >= kMaxOutputNames) break;
    size_t begin = line.find_first_not_of(' ');
    if (begin == std::string::npos) continue;
    size_t end = line.find_last_not_of("\r\n ");
    if (end == std::string::npos || end < begin) continue;
    list.names.push_back(line.substr(begin, end + 1 - begin));
  }
}

bool TooLong(const std::string& name) {
  Error("出力ファイル名が長すぎます(%zu 文字まで): %s\n", kMaxNameChars, name.c_str());
  return false;
}

}  // namespace

const std::vector<std::string>& OutputListNames() { return g_OutputNameList.names; }

// ResetRunSettings leaves this list alone, so without this call a second run in the process would
// keep the old names.
void ResetOutputNameList() { g_OutputNameList = OutputNameList(); }

bool MakeOutputName(const std::string& given, int number, std::string& name) {
  if (g_Settings.bOutList) {
    auto& list = g_OutputNameList;
    if (number == 0 && !list.loaded) {
      // Set before reading, so a failed load is neither retried nor reported again.
      list.loaded = true;
      if (g_Settings.hOutListMap != 0) {
        LoadMappedList(g_Settings.hOutListMap);
      } else {
        LoadListFile(g_Settings.szOutListFile);
      }
    }
    if (number >= 0 && static_cast<size_t>(number) < list.names.size()) {
      const std::string& listed = list.names[static_cast<size_t>(number)];
      bool cut = list.last_cut && static_cast<size_t>(number) + 1 == list.names.size();
      if (cut || listed.size() > kMaxNameChars) return TooLong(listed);
      name = listed;
      return true;
    }
  }

  // Numbered name: the number goes in front of the extension.
  size_t dot = std::string::npos;
  // Stopping at a separator keeps a dot in a directory out of it: "out.d/take" with 3 becomes
  // "out.d/take-003".
  for (size_t i = given.size(); i-- > 0;) {
    if (given[i] == '\\' || given[i] == '/') break;
    if (given[i] == '.') {
      dot = i;
      break;
    }
  }
  std::string stem = dot == std::string::npos ? given : given.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : given.substr(dot);
  char digits[16];
  // Three digits is a minimum: 7 gives "-007", 65535 gives "-65535", the text NumberedOutputName
  // searches for.
  std::snprintf(digits, sizeof digits, "-%03d", number);
  std::string numbered = stem + digits + extension;
  if (numbered.size() > kMaxNameChars) return TooLong(numbered);
  name = numbered;
  return true;
}

}  // namespace sondrix
