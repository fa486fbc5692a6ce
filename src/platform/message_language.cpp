// The language of the messages and the lookup of their English forms. The
// choice reads the variables' text, so it holds whether or not the locale is
// installed (minimal systems have only C and POSIX). On POSIX the messages
// are English unless Japanese is asked for: a container or a fresh system
// runs under C, C.UTF-8 or no locale at all, and its user rarely reads
// Japanese. The Windows program reads the same variables by the gettext rules
// (MSYS2 and Cygwin set them); with none set, as in cmd.exe, it keeps the
// Japanese its users know.
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/message.h"
#include "platform/message_catalog.h"

namespace sondrix {
namespace {

std::atomic<int> g_language{-1};  // -1: not decided yet

// The language part of a locale or LANGUAGE entry, lower case: "ja" of
// "ja_JP.UTF-8", "c" of "C.UTF-8".
std::string LanguageOf(std::string_view name) {
  std::string language;
  for (char c : name) {
    if (c == '_' || c == '.' || c == '@') break;
    language += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return language;
}

const char* NonEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// The first "ja" or "en" entry of the LANGUAGE list; 0 when it names neither.
int LanguageListChoice() {
  const char* list = NonEmpty("LANGUAGE");
  if (!list) return 0;
  std::string_view rest(list);
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string entry = LanguageOf(rest.substr(0, colon));
    if (entry == "ja") return 1;
    if (entry == "en") return 2;
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return -1;  // a list that names neither
}

// The language part of the locale of the messages, as gettext finds it
// ("c" when none is set).
std::string MessagesLocaleLanguage() {
  const char* locale = NonEmpty("LC_ALL");
  if (!locale) locale = NonEmpty("LC_MESSAGES");
  if (!locale) locale = NonEmpty("LANG");
  return locale ? LanguageOf(locale) : "c";
}

Language ChooseLanguage() {
  if (const char* forced = NonEmpty("SONDRIX_LANG")) {
    const std::string language = LanguageOf(forced);
    if (language == "ja") return Language::Japanese;
    if (language == "en") return Language::English;
  }
  const std::string language = MessagesLocaleLanguage();
  const int listed = LanguageListChoice();
#ifdef _WIN32
  // gettext: the C locale keeps the program's own texts, and LANGUAGE is not
  // read then; otherwise the list comes first.
  if (language == "c" || language == "posix") return Language::Japanese;
  if (listed != 0) return listed == 1 ? Language::Japanese : Language::English;
#else
  // LANGUAGE is a user's plain request, so it counts under C too.
  if (listed > 0) return listed == 1 ? Language::Japanese : Language::English;
#endif
  return language == "ja" ? Language::Japanese : Language::English;
}

// The English form of each Japanese text, built on first use.
const std::unordered_map<std::string_view, const char*>& EnglishForms() {
  static const auto forms = [] {
    std::unordered_map<std::string_view, const char*> map;
    for (size_t i = 0; i < kEnglishCatalogSize; ++i) {
      map.emplace(kEnglishCatalog[i].japanese, kEnglishCatalog[i].english);
    }
    return map;
  }();
  return forms;
}

}  // namespace

Language MessageLanguage() {
  int language = g_language.load();
  if (language < 0) {
    language = static_cast<int>(ChooseLanguage());
    g_language.store(language);
  }
  return static_cast<Language>(language);
}

void ResetMessageLanguageForTest() { g_language.store(-1); }

const char* Translate(const char* japanese) {
  if (japanese == nullptr || MessageLanguage() == Language::Japanese) return japanese;
  const auto& forms = EnglishForms();
  const auto found = forms.find(japanese);
  return found == forms.end() ? japanese : found->second;
}

}  // namespace sondrix
