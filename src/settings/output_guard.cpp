#include "settings/output_guard.h"

#include <cctype>
#include <vector>

#include "platform/file.h"
#include "platform/message.h"
#include "segment/split.h"
#include "settings/run_settings.h"
#include "settings/settings_text.h"
#include "settings/templates.h"

namespace sondrix {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAbsolute(const std::string& name) {
  return (!name.empty() && IsSeparator(name[0])) || (name.size() >= 2 && name[1] == ':');
}

bool NameIsAFile(const RunSettings& s) {
  if (!s.bStdout) return true;
  return s.bPipeOut && TemplateUsesCode(s.szPipeTemplate, 'a', true);
}

bool SplitRun(const RunSettings& s) {
  return s.bSplit || (s.nSilenceMode >= 1 && s.nSilenceMode <= 3);
}

// The files no output may be.
std::vector<std::string> KeptFiles(const RunSettings& s) {
  std::vector<std::string> files;
  if (!s.bStdin && !s.bNoSignal) files.push_back(s.szInName);
  if (s.bMixFile) files.push_back(s.szMixFile);
  return files;
}

bool OneFile(const std::string& a, const std::string& b) {
  return ComparableName(a) == ComparableName(b) || SameFile(a, b);
}

bool Refuse(const std::string& name) {
  Error("ファイル %s を作成出来ません\n", name.c_str());
  return false;
}

// An output name as it is opened: its own codes expanded.
std::string Expanded(const RunSettings& s, const std::string& name) {
  std::string out, too_long;
  // A name too long to expand fails when its output is made; compared as given.
  if (!ExpandTemplate(out, name, RunTemplateInputs(s, name), false, nullptr, &too_long)) return name;
  return out;
}

// When `name` is numbered output n of this run for some n at or past the end
// of the list (the pieces that get numbered names), that output's name.
bool NumberedOutputName(const RunSettings& s, const std::string& name, std::string& numbered) {
  // The numbered names all start like the name of output 0 before its number.
  const std::string first = Expanded(s, [&] {
    std::string n0;
    return MakeOutputName(s.szOutArg, kLastSplitIndex, n0) ? n0 : std::string();
  }());
  const std::string wanted = ComparableName(name);
  const std::string sample = ComparableName(first);
  // The sample holds "-65535" where any other number stands.
  const size_t at = sample.rfind("-65535");
  if (first.empty() || at == std::string::npos) return false;
  const std::string head = sample.substr(0, at + 1);
  const std::string tail = sample.substr(at + 6);
  if (wanted.size() <= head.size() + tail.size() || wanted.compare(0, head.size(), head) != 0 ||
      wanted.compare(wanted.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const std::string digits = wanted.substr(head.size(), wanted.size() - head.size() - tail.size());
  if (digits.size() > 5) return false;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  const int n = std::stoi(digits);
  const auto listed = static_cast<int>(s.bOutList ? OutputListNames().size() : 0);
  if (n < listed || n > kLastSplitIndex) return false;
  std::string candidate;
  if (!MakeOutputName(s.szOutArg, n, candidate)) return false;
  candidate = Expanded(s, candidate);
  if (ComparableName(candidate) != wanted) return false;
  numbered = candidate;
  return true;
}

// The names of the list from the second on (the first is the first output),
// checked against the kept files, the earlier names and the numbered names.
bool CheckListedNames(const RunSettings& s) {
  const std::vector<std::string>& list = OutputListNames();
  std::vector<std::string> earlier;
  for (const std::string& entry : list) {
    const std::string name = Expanded(s, entry);
    const std::string comparable = ComparableName(name);
    for (const std::string& kept : KeptFiles(s)) {
      if (OneFile(name, kept)) return Refuse(name);
    }
    for (const std::string& before : earlier) {
      if (before == comparable) return Refuse(name);
    }
    std::string numbered;
    if (NumberedOutputName(s, name, numbered)) return Refuse(name);
    earlier.push_back(comparable);
  }
  return true;
}

}  // namespace

std::string ComparableName(const std::string& name) {
  std::string full = IsAbsolute(name) ? name : CurrentDirectory() + kPathSeparator + name;
  std::string out;
  size_t i = 0;
  if (full.size() >= 2 && full[1] == ':') {
    out = full.substr(0, 2);
    i = 2;
  }
  while (i < full.size()) {
    while (i < full.size() && IsSeparator(full[i])) ++i;
    size_t end = i;
    while (end < full.size() && !IsSeparator(full[end])) ++end;
    const std::string step = full.substr(i, end - i);
    if (!step.empty() && step != ".") out += "/" + step;
    i = end;
  }
  if (kNamesIgnoreCase) {
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

bool ClaimCurrentOutput(const RunSettings& s, OutputClaims& claims, const std::string& name) {
  if (!NameIsAFile(s)) return true;
  for (const std::string& kept : KeptFiles(s)) {
    if (OneFile(name, kept)) return Refuse(name);
  }
  // Standard input redirected from the file the output would replace.
  FileId in_id, out_id;
  if (s.bStdin && IdentifyOpenFile(StdinHandle(), in_id) && IdentifyFile(name, out_id) &&
      in_id == out_id) {
    return Refuse(name);
  }
  // The output named before is on disk by now (unless its command moved it).
  FileId id;
  if (!claims.latest.empty() && IdentifyFile(claims.latest, id)) claims.files.insert(id);
  const std::string comparable = ComparableName(name);
  if (claims.names.count(comparable) || (IdentifyFile(name, id) && claims.files.count(id))) {
    return Refuse(name);
  }
  claims.names.insert(comparable);
  claims.latest = name;
  return true;
}

bool CheckOutputNames() {
  RunSettings& s = g_Settings;
  s.ClaimedOutputs = OutputClaims();
  if (!ClaimCurrentOutput(s, s.ClaimedOutputs, s.szOutFileName)) return false;
  if (!NameIsAFile(s) || !SplitRun(s)) return true;
  if (s.bOutList && !CheckListedNames(s)) return false;
  // A kept file named like a later piece.
  for (const std::string& kept : KeptFiles(s)) {
    std::string numbered;
    if (NumberedOutputName(s, kept, numbered)) return Refuse(numbered);
  }
  return true;
}

}  // namespace sondrix
