#include "settings/text_files.h"

#include <cstring>

#include "platform/file.h"
#include "platform/message.h"
#include "platform/system_error.h"

namespace sondrix {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Settings and list files keep at most 4095 characters of text (and 128
// names); what is read of them is capped far above that, so a device that
// never ends (-f /dev/zero) or a huge file is refused instead of filling
// the memory.
constexpr size_t kMaxTextFileBytes = 1 << 20;

enum class WholeFile { kRead, kUnreadable, kTooLarge };

// The whole content of a file; kUnreadable when it cannot be opened or read
// (a directory opens on POSIX but cannot be read).
WholeFile ReadWholeFile(const std::string& name, std::string& data) {
  data.clear();
  FileHandle file = OpenFile(name, OpenMode::kRead);
  if (file == kNoFile) return WholeFile::kUnreadable;
  char chunk[65536];
  WholeFile result = WholeFile::kRead;
  for (;;) {
    int64_t n = ReadFull(file, chunk, sizeof chunk);
    if (n < 0) result = WholeFile::kUnreadable;
    if (n <= 0) break;
    if (data.size() + static_cast<size_t>(n) > kMaxTextFileBytes) {
      result = WholeFile::kTooLarge;
      break;
    }
    data.append(chunk, static_cast<size_t>(n));
  }
  CloseFile(file);
  if (result != WholeFile::kRead) data.clear();
  return result;
}

}  // namespace

NameParts SplitName(const std::string& name) {
  NameParts parts;
  size_t pos = 0;
  if (name.size() >= 2 && name[1] == ':') {
    parts.drive = name.substr(0, 2);
    pos = 2;
  }
  size_t dir_end = pos;  // one past the last separator
  for (size_t i = pos; i < name.size(); ++i) {
    if (IsSeparator(name[i])) dir_end = i + 1;
  }
  // For "C:dir/a.b.txt" pos is 2 and dir_end 6: the directory is "dir/", the base "a.b" and the
  // extension ".txt".
  parts.directory = name.substr(pos, dir_end - pos);
  std::string rest = name.substr(dir_end);
  // Searching only behind the last separator keeps a dot in a directory name from starting an
  // extension.
  size_t dot = rest.rfind('.');
  if (dot == std::string::npos) {
    parts.base = rest;
  } else {
    parts.base = rest.substr(0, dot);
    parts.extension = rest.substr(dot);
  }
  return parts;
}

bool ReadTextLines(const std::string& name, std::vector<std::string>& lines, std::string* failure) {
  lines.clear();
  std::string data;
  const WholeFile read = ReadWholeFile(name, data);
  if (read == WholeFile::kTooLarge) {
    if (failure) *failure = name + ": " + Translate("ファイルが大きすぎます(1048576 バイトまで)");
    return false;
  }
  if (read != WholeFile::kRead) {
    if (failure) *failure = NameWithSystemReason(name);
    std::string program = ExecutablePath();
    if (program.empty()) return false;
    NameParts own = SplitName(program);
    NameParts given = SplitName(name);
    if (ReadWholeFile(own.drive + own.directory + given.base + given.extension, data) !=
        WholeFile::kRead) {
      return false;
    }
  }

  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    size_t stop = end == std::string::npos ? data.size() : end;
    std::string line = data.substr(start, stop - start);
    size_t nul = line.find('\0');
    if (nul != std::string::npos) line.resize(nul);
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

}  // namespace sondrix
