#include "settings/templates.h"

#include <cstdio>
#include <cstring>

#include "platform/message.h"
#include "settings/run_settings.h"
#include "settings/text_files.h"

namespace sondrix {
namespace {

constexpr size_t kMaxResultChars = 255;

const char* const kWeekdays[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(const std::string& text, size_t pos, const char* word) {
  for (size_t k = 0; word[k] != '\0'; ++k) {
    if (pos + k >= text.size() || Lower(text[pos + k]) != word[k]) return false;
  }
  return true;
}

// Commands of the known tools become a command of the wrapper program, which
// takes the piped audio and hands the tool a file instead of its stdin.
std::string RewriteKnownTool(const std::string& text) {
  const char* part = nullptr;
  if (StartsWithNoCase(text, 0, "kvorn")) {
    part = "-hide ";
  } else if (StartsWithNoCase(text, 0, "tessaljo")) {
    part = "-v ";
  } else if (StartsWithNoCase(text, 0, "plimbury")) {
    part = "-adjwave \"%a\" ";
  } else if (StartsWithNoCase(text, 0, "drub")) {
    part = "";
  } else {
    return text;
  }
  std::string out = "quorel -dos ";
  out += part;
  out += "-command \"";
  for (size_t i = 0; i < text.size();) {
    if (StartsWithNoCase(text, i, "stdin")) {
      out += "dummy.dat";
      i += 5;
    } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '^') {
      out += "%%^";  // reaches the wrapper as the two characters
      i += 2;
    } else {
      out += text[i++];
    }
  }
  out += '"';
  return out;
}

// The expanded text with, for every character, whether a %-code substituted
// it (such text is never split and never quotes).
struct Expansion {
  std::string text;
  std::vector<bool> literal;

  void Add(char c, bool from_code) {
    text += c;
    literal.push_back(from_code);
  }
  void AddCode(const std::string& s) {
    for (char c : s) Add(c, true);
  }
};

std::string TwoDigits(unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u", value);
  return buf;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Blanks of the template separate words; double quotes of the template group
// them (a quote toggles grouping anywhere in a word and is dropped).
std::vector<std::string> SplitArguments(const Expansion& e) {
  std::vector<std::string> args;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (size_t i = 0; i < e.text.size(); ++i) {
    char c = e.text[i];
    bool literal = e.literal[i];
    if (!literal && c == '"') {
      quoted = !quoted;
      in_word = true;  // "" gives an empty argument
    } else if (!literal && !quoted && IsBlank(c)) {
      if (in_word) args.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) args.push_back(word);
  return args;
}

// The characters that make a code after a "%".
constexpr const char* kCodes = "%123YMDHNSW^adpfe";

bool IsCode(char c) { return std::strchr(kCodes, c) != nullptr; }

// The template as the codes are read: without leading blanks, rewritten.
std::string Prepared(const std::string& tmpl, bool rewrite) {
  size_t start = 0;
  while (start < tmpl.size() && tmpl[start] == ' ') ++start;
  std::string text = tmpl.substr(start);
  return rewrite ? RewriteKnownTool(text) : text;
}

}  // namespace

bool TemplateUsesCode(const std::string& tmpl, char code, bool rewrite) {
  const std::string text = Prepared(tmpl, rewrite);
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%' || !IsCode(text[i + 1])) continue;
    if (text[i + 1] == code) return true;
    ++i;
  }
  return false;
}

bool ExpandTemplate(std::string& result, const std::string& tmpl, const TemplateInputs& in,
                    bool rewrite, std::vector<std::string>* args, std::string* error) {
  result.clear();
  if (args != nullptr) args->clear();
  if (error != nullptr) error->clear();

  const std::string text = Prepared(tmpl, rewrite);

  NameParts name = SplitName(in.out_file);
  const LocalTime& t = in.time;
  Expansion e;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '%' || i + 1 >= text.size()) {
      e.Add(c, false);
      continue;
    }
    char code = text[i + 1];
    switch (code) {
      case '%': e.Add('%', false); break;
      case '1': e.AddCode(in.udef[0]); break;
      case '2': e.AddCode(in.udef[1]); break;
      case '3': e.AddCode(in.udef[2]); break;
      case 'Y': e.AddCode(TwoDigits(t.wYear % 100u)); break;
      case 'M': e.AddCode(TwoDigits(t.wMonth)); break;
      case 'D': e.AddCode(TwoDigits(t.wDay)); break;
      case 'H': e.AddCode(TwoDigits(t.wHour)); break;
      case 'N': e.AddCode(TwoDigits(t.wMinute)); break;
      case 'S': e.AddCode(TwoDigits(t.wSecond)); break;
      case 'W': e.AddCode(t.wDayOfWeek < 7 ? kWeekdays[t.wDayOfWeek] : ""); break;
      case '^': e.Add('"', false); break;
      case 'a': e.AddCode(in.out_file); break;
      case 'd': e.AddCode(name.drive); break;
      case 'p': e.AddCode(name.directory); break;
      case 'f': e.AddCode(name.base); break;
      case 'e': e.AddCode(name.extension); break;
      default:
        // Not a code: the "%" stays, the next character is ordinary text.
        e.Add(c, false);
        continue;
    }
    ++i;
  }

  if (e.text.size() > kMaxResultChars) {
    // A cut name or command would be another file or another command.
    char head[128];
    std::snprintf(head, sizeof head, Translate("展開結果が長すぎます(%zu 文字まで): "), kMaxResultChars);
    const std::string message = head + tmpl + "\n";
    if (error != nullptr) {
      *error = message;
    } else {
      ErrorText(message);
    }
    return false;
  }
  result = e.text;
  if (args != nullptr) *args = SplitArguments(e);
  return true;
}

TemplateInputs RunTemplateInputs(const RunSettings& s, const std::string& out_file) {
  TemplateInputs in;
  in.out_file = out_file;
  in.udef[0] = s.szUdef1;
  in.udef[1] = s.szUdef2;
  in.udef[2] = s.szUdef3;
  in.time = s.StartTime;
  return in;
}

}  // namespace sondrix
