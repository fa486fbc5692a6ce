// The English catalog against the texts of the source tree: every Japanese
// text has an English form that takes the same printf arguments and keeps the
// same line layout, every text is printed through the catalog, and no entry
// is left over from a text that is gone.
#include "platform/message_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace sondrix {
namespace {

// A string literal of the source (adjacent ones joined), as the compiler sees it.
struct SourceText {
  std::string where;    // file:line
  std::string value;    // the bytes after escape processing
  std::string callee;   // the function whose argument it is, or ""
  int argument = 0;     // which argument, from 0
};

size_t SkipSpaceAndComments(const std::string& s, size_t i) {
  while (i < s.size()) {
    if (std::isspace(static_cast<unsigned char>(s[i]))) {
      ++i;
    } else if (s.compare(i, 2, "//") == 0) {
      i = s.find('\n', i);
      if (i == std::string::npos) return s.size();
    } else if (s.compare(i, 2, "/*") == 0) {
      i = s.find("*/", i + 2);
      if (i == std::string::npos) return s.size();
      i += 2;
    } else {
      break;
    }
  }
  return i;
}

// Decodes the literal that starts at the quote s[i]; i ends past its closing quote.
std::string ReadLiteral(const std::string& s, size_t& i) {
  std::string value;
  for (++i; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] != '\\') {
      value += s[i];
      continue;
    }
    const char c = s[++i];
    switch (c) {
      case 'n': value += '\n'; break;
      case 't': value += '\t'; break;
      case 'r': value += '\r'; break;
      case 'a': value += '\a'; break;
      case 'b': value += '\b'; break;
      case 'f': value += '\f'; break;
      case 'v': value += '\v'; break;
      case 'x': {
        int v = 0;
        while (i + 1 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1]))) {
          v = v * 16 + std::stoi(std::string(1, s[++i]), nullptr, 16);
        }
        value += static_cast<char>(v);
        break;
      }
      default:
        if (c >= '0' && c <= '7') {
          int v = c - '0';
          for (int k = 0; k < 2 && s[i + 1] >= '0' && s[i + 1] <= '7'; ++k) v = v * 8 + (s[++i] - '0');
          value += static_cast<char>(v);
        } else {
          value += c;  // \" \\ \' \?
        }
    }
  }
  ++i;
  return value;
}

// Every string literal of one file, with the call it is the first argument of.
void ScanFile(const std::filesystem::path& path, const std::string& name, std::vector<SourceText>& out) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream buffer;
  buffer << f.rdbuf();
  const std::string s = buffer.str();
  std::string prev;  // the last token
  // The open parentheses: the name before each and the argument reached.
  std::vector<std::pair<std::string, int>> calls;
  size_t i = 0;
  while ((i = SkipSpaceAndComments(s, i)) < s.size()) {
    const char c = s[i];
    if (c == '"') {
      SourceText text;
      text.where = name + ":" + std::to_string(1 + std::count(s.begin(), s.begin() + static_cast<long>(i), '\n'));
      // Only a literal that is a whole argument counts ("a" as in f(x, "a")).
      if (!calls.empty() && (prev == "(" || prev == ",")) {
        text.callee = calls.back().first;
        text.argument = calls.back().second;
      }
      while (i < s.size() && s[i] == '"') {
        text.value += ReadLiteral(s, i);
        i = SkipSpaceAndComments(s, i);
      }
      if (i < s.size() && s[i] != ')' && s[i] != ',') text.callee.clear();
      out.push_back(text);
      prev = "\"";
    } else if (c == '\'') {
      for (++i; i < s.size() && s[i] != '\''; ++i) {
        if (s[i] == '\\') ++i;
      }
      ++i;
      prev = "'";
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      size_t end = i;
      while (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '_')) ++end;
      prev = s.substr(i, end - i);
      i = end;
    } else {
      if (c == '(') calls.emplace_back(prev, 0);
      if (c == ')' && !calls.empty()) calls.pop_back();
      if (c == ',' && !calls.empty()) ++calls.back().second;
      prev = std::string(1, c);
      ++i;
    }
  }
}

bool IsJapanese(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return true;
  }
  return false;
}

// The texts of src/, in the order of the files.
std::vector<SourceText> SourceTexts() {
  const std::filesystem::path root = std::filesystem::path(SONDRIX_SOURCE_DIR) / "src";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto ext = entry.path().extension();
    if (ext == ".cpp" || ext == ".h") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<SourceText> all;
  for (const auto& file : files) {
    ScanFile(file, "src/" + std::filesystem::relative(file, root).generic_string(), all);
  }
  return all;
}

// The Japanese texts of src/, in the order of the files.
std::vector<SourceText> JapaneseTexts() {
  std::vector<SourceText> japanese;
  for (const auto& text : SourceTexts()) {
    if (IsJapanese(text.value)) japanese.push_back(text);
  }
  return japanese;
}

// The text as a PO string, ready to paste into the catalog.
std::string PoString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

std::map<std::string, const CatalogEntry*> Catalog() {
  std::map<std::string, const CatalogEntry*> entries;
  for (size_t i = 0; i < kEnglishCatalogSize; ++i) entries[kEnglishCatalog[i].japanese] = &kEnglishCatalog[i];
  return entries;
}

TEST(MessageCatalog, EveryJapaneseTextHasAnEnglishForm) {
  const auto catalog = Catalog();
  std::set<std::string> reported;
  std::string missing;
  for (const auto& text : JapaneseTexts()) {
    if (catalog.count(text.value) || !reported.insert(text.value).second) continue;
    missing += text.where + "\n";
    if (text.value.find('%') != std::string::npos) missing += "#, c-format\n";
    missing += "msgid " + PoString(text.value) + "\nmsgstr \"\"\n\n";
  }
  if (!missing.empty()) {
    ADD_FAILURE() << "texts without an English form: add these entries to po/en.po, with the English "
                     "text in msgstr (plain and short, in the style of coreutils):\n\n"
                  << missing;
  }
}

TEST(MessageCatalog, EveryJapaneseTextGoesThroughTheCatalog) {
  std::string unmarked;
  for (const auto& text : JapaneseTexts()) {
    // The format of Message, Warning, Error and MessageTo, the text of
    // Translate and N_.
    const bool format =
        ((text.callee == "Message" || text.callee == "Warning" || text.callee == "Error") && text.argument == 0) ||
        (text.callee == "MessageTo" && text.argument == 1);
    const bool marked = (text.callee == "Translate" || text.callee == "N_") && text.argument == 0;
    if (format || marked) continue;
    unmarked += text.where + ": " + PoString(text.value) + "\n";
  }
  if (!unmarked.empty()) {
    ADD_FAILURE() << "these texts are never translated: print them with Message(\"...\") (or Warning, Error, MessageTo), wrap a text "
                     "that is built for a caller in Translate(\"...\"), and one stored in a table or "
                     "constant in N_(\"...\") (and Translate it where it is printed):\n"
                  << unmarked;
  }
}

TEST(MessageCatalog, NoEntryIsLeftFromATextThatIsGone) {
  // A text of plain ASCII may have an entry too, when its English form reads
  // better (a usage line).
  std::set<std::string> used;
  for (const auto& text : SourceTexts()) used.insert(text.value);
  std::string stale;
  for (size_t i = 0; i < kEnglishCatalogSize; ++i) {
    if (!used.count(kEnglishCatalog[i].japanese)) stale += PoString(kEnglishCatalog[i].japanese) + "\n";
  }
  if (!stale.empty()) {
    ADD_FAILURE() << "po/en.po has entries for texts no longer in src/: remove or update them:\n" << stale;
  }
}

// The conversions of a printf format, each as the arguments it takes: "*"
// for a width or precision argument, then the length and the conversion.
std::vector<std::string> Conversions(const std::string& format) {
  std::vector<std::string> out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (++i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::strchr("-+ #0", format[i])) ++i;
    std::string conversion;
    auto number = [&] {
      if (i < format.size() && format[i] == '*') {
        out.push_back("*");
        ++i;
      }
      while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
    };
    number();
    if (i < format.size() && format[i] == '.') {
      ++i;
      number();
    }
    while (i < format.size() && std::strchr("hlLqjzt", format[i])) conversion += format[i++];
    if (i < format.size()) conversion += format[i];
    out.push_back(conversion);
  }
  return out;
}

// The line feeds and carriage returns a text starts and ends with.
std::pair<std::string, std::string> LineEnds(const std::string& text) {
  const size_t first = text.find_first_not_of("\r\n");
  if (first == std::string::npos) return {text, ""};
  return {text.substr(0, first), text.substr(text.find_last_not_of("\r\n") + 1)};
}

TEST(MessageCatalog, EnglishFormsTakeTheSameArgumentsAndKeepTheLayout) {
  for (size_t i = 0; i < kEnglishCatalogSize; ++i) {
    const CatalogEntry& e = kEnglishCatalog[i];
    SCOPED_TRACE(PoString(e.japanese));
    const bool has_percent = std::string(e.japanese).find('%') != std::string::npos;
    // Marked, so that msgfmt --check compares the formats too.
    if (has_percent) {
      EXPECT_NE(e.format, CatalogFormat::kUnmarked) << "mark it #, c-format or #, no-c-format";
    }
    if (e.format != CatalogFormat::kNotC) {
      EXPECT_EQ(Conversions(e.english), Conversions(e.japanese));
    }
    // A progress line starts with "\r" and the next message with "\n".
    EXPECT_EQ(LineEnds(e.english), LineEnds(e.japanese));
  }
}

TEST(MessageCatalog, FormatConversionsAreReadAsPrintfTakesThem) {
  EXPECT_EQ(Conversions("a %d b %5.3lf c %% d %-*s %zu %llu %03d"),
            (std::vector<std::string>{"d", "lf", "*", "s", "zu", "llu", "d"}));
}

}  // namespace
}  // namespace sondrix
