/*
 * Checks how the charset and language of messages are chosen from environment variables, and how
 * text is converted and translated once they are chosen. A choice is remembered after it is made,
 * so a test has to change the environment first, then reset the choice, then ask for it. ScopedEnv
 * does the first two steps and undoes them at the end of its scope; the last test does them by
 * hand. The environment belongs to the whole process, so whatever a test leaves set is seen by the
 * tests after it.
 */
#include "platform/message.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <optional>

#include "support/encoding.h"

namespace sondrix {
namespace {

// Sets environment variables (nullptr: unset) for as long as it lives, then
// puts back what was there; the message choices are made afresh both ways.
class ScopedEnv {
 public:
  // Keyed by name, so a variable is saved once and the saved value is the one from before this
  // object. Objects may follow one another but must end in reverse order of creation, or an older
  // value is put back over a newer one.
  explicit ScopedEnv(const std::map<std::string, const char*>& vars) {
    for (const auto& [name, value] : vars) {
      const char* old = getenv(name.c_str());
      // The old text is copied before the variable is changed, because the pointer from getenv may
      // not survive setenv. An unset variable is stored as nullopt and an empty one as "", so the
      // two are told apart later.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      value ? setenv(name.c_str(), value, 1) : unsetenv(name.c_str());
    }
    // The resets come after the loop: a choice made earlier would otherwise outlive the change and
    // the test would see the old answer.
    ResetMessageCharsetForTest();
    ResetMessageLanguageForTest();
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    // Without these a choice made inside the scope would stay in force after the variables are
    // back.
    ResetMessageCharsetForTest();
    ResetMessageLanguageForTest();
  }

 private:
  // The value before the change; nullopt makes the destructor unset the variable again.
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(Message, ConvertsToCp932AndKeepsUtf8) {
  const std::string text = "終了しました(sondrix)\n";
  EXPECT_EQ(ConvertForConsole(text, Charset::Cp932), test::Cp932(text));
  EXPECT_EQ(ConvertForConsole(text, Charset::Utf8), text);
  // "終" is 0x8F 0x49 in CP932.
  EXPECT_EQ(ConvertForConsole("終", Charset::Cp932), std::string("\x8F\x49"));
}

// The first literal is split before the b because b is a hex digit and would be read as part of
// the \xE9 escape.
TEST(Message, UnconvertibleBytesBecomeQuestionMarks) {
  // A stray Latin-1 byte inside a file name, and a character CP932 lacks.
  EXPECT_EQ(ConvertForConsole("a\xE9" "b", Charset::Cp932), "a?b");
  // The four bytes are one UTF-8 character, so they give one question mark and not four.
  EXPECT_EQ(ConvertForConsole("x\xF0\x9F\x8E\xB5y", Charset::Cp932), "x?y");
}

// Without SONDRIX_CHARSET the locale decides, whether or not it is installed:
// only a Shift-JIS codeset gives CP932.
TEST(Message, CharsetFollowsTheLocale) {
  // nullptr leaves a variable unset, "" sets it empty. LC_ALL goes before LC_CTYPE and that before
  // LANG, and an empty one is passed over: "C" in LC_ALL hides ja_JP.SJIS in LANG, "" does not.
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    Charset want;
  } cases[] = {
      {nullptr, nullptr, nullptr, Charset::Utf8},
      {nullptr, nullptr, "C", Charset::Utf8},
      {"POSIX", nullptr, nullptr, Charset::Utf8},
      {nullptr, nullptr, "C.UTF-8", Charset::Utf8},
      {nullptr, nullptr, "ja_JP.UTF-8", Charset::Utf8},
      {nullptr, nullptr, "en_US.ISO-8859-1", Charset::Utf8},
      {nullptr, nullptr, "ja_JP.SJIS", Charset::Cp932},
      {nullptr, nullptr, "ja_JP.Shift_JIS@x", Charset::Cp932},
      {nullptr, "ja_JP.CP932", "C", Charset::Cp932},
      {"C", nullptr, "ja_JP.SJIS", Charset::Utf8},
      {"", "", "ja_JP.sjis", Charset::Cp932},
      {nullptr, nullptr, "ja_JP", Charset::Utf8},
  };
  for (const Case& c : cases) {
    // SONDRIX_CHARSET has to go, as the test program starts with it set to cp932 and it would
    // decide in place of the locale.
    ScopedEnv env({{"SONDRIX_CHARSET", nullptr}, {"LC_ALL", c.lc_all}, {"LC_CTYPE", c.lc_ctype},
                   {"LANG", c.lang}});
    EXPECT_EQ(MessageCharset(), c.want) << (c.lc_all ? c.lc_all : "-") << " "
                                        << (c.lc_ctype ? c.lc_ctype : "-") << " "
                                        << (c.lang ? c.lang : "-");
  }
}

// The variables are read as text, installed or not: LANGUAGE's first ja or
// en entry decides, in any locale; else a ja locale gives Japanese and every
// other (C, C.UTF-8, POSIX, none included) English.
TEST(Message, LanguageIsEnglishUnlessJapaneseIsAskedFor) {
  constexpr Language ja = Language::Japanese, en = Language::English;
  // The fields stand in order of precedence. A SONDRIX_LANG that is neither language, such as
  // "xx", is passed over and the locale decides.
  struct Case {
    const char* sondrix_lang;
    const char* language;
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    Language want;
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, nullptr, en},
      {nullptr, nullptr, nullptr, nullptr, "C", en},
      {nullptr, nullptr, nullptr, nullptr, "C.UTF-8", en},
      {nullptr, nullptr, "POSIX", nullptr, "ja_JP.UTF-8", en},
      {nullptr, nullptr, nullptr, nullptr, "ja_JP.UTF-8", ja},
      {nullptr, nullptr, nullptr, nullptr, "ja", ja},
      {nullptr, nullptr, nullptr, nullptr, "en_US.UTF-8", en},
      {nullptr, nullptr, nullptr, nullptr, "de_DE.UTF-8", en},
      {nullptr, nullptr, nullptr, "en_GB.UTF-8", "ja_JP.UTF-8", en},
      {nullptr, nullptr, "ja_JP.UTF-8", "en_GB.UTF-8", "en_US.UTF-8", ja},
      {nullptr, nullptr, "", "", "ja_JP.UTF-8", ja},
      {nullptr, "ja", nullptr, nullptr, "en_US.UTF-8", ja},
      {nullptr, "en", nullptr, nullptr, "ja_JP.UTF-8", en},
      {nullptr, "fr:ja:en", nullptr, nullptr, "en_US.UTF-8", ja},
      {nullptr, "ja:en", nullptr, nullptr, "C", ja},
      {nullptr, "ja", nullptr, nullptr, nullptr, ja},
      {nullptr, "fr:de", nullptr, nullptr, "ja_JP.UTF-8", ja},
      {nullptr, "fr:de", nullptr, nullptr, "C", en},
      {"en", nullptr, nullptr, nullptr, "ja_JP.UTF-8", en},
      {"ja", "en", nullptr, nullptr, "en_US.UTF-8", ja},
      {"EN", nullptr, nullptr, nullptr, nullptr, en},
      {"xx", nullptr, nullptr, nullptr, "ja_JP.UTF-8", ja},
  };
  for (const Case& c : cases) {
    ScopedEnv env({{"SONDRIX_LANG", c.sondrix_lang},
                   {"LANGUAGE", c.language},
                   {"LC_ALL", c.lc_all},
                   {"LC_MESSAGES", c.lc_messages},
                   {"LANG", c.lang}});
    auto text = [](const char* v) { return v ? v : "-"; };
    EXPECT_EQ(MessageLanguage(), c.want) << text(c.sondrix_lang) << " " << text(c.language) << " "
                                         << text(c.lc_all) << " " << text(c.lc_messages) << " "
                                         << text(c.lang);
  }
}

TEST(Message, TranslateGivesTheEnglishFormOnlyWhenEnglishIsChosen) {
  // The line breaks at both ends are part of the text handed in and come back in the English form
  // too.
  const char* text = "\n終了しました(sondrix)\n";
  {
    // The inner block ends this environment before the next one is set up, so the second object
    // saves the original values.
    ScopedEnv env({{"SONDRIX_LANG", "en"}, {"LANG", nullptr}});
    EXPECT_STREQ(Translate(text), "\ndone (sondrix)\n");
    EXPECT_STREQ(Translate("no such text"), "no such text");
  }
  ScopedEnv env({{"SONDRIX_LANG", "ja"}, {"LANG", nullptr}});
  // Both sides are char pointers, so this compares addresses: in Japanese the argument itself must
  // come back, not an equal copy.
  EXPECT_EQ(Translate(text), text);
}

// Sets the variable without ScopedEnv, so the value set last stays for later tests; it is cp932,
// the one the test program starts with.
TEST(Message, CharsetOverride) {
  setenv("SONDRIX_CHARSET", "utf-8", 1);
  ResetMessageCharsetForTest();
  EXPECT_EQ(MessageCharset(), Charset::Utf8);
  setenv("SONDRIX_CHARSET", "cp932", 1);
  ResetMessageCharsetForTest();
  EXPECT_EQ(MessageCharset(), Charset::Cp932);
  ResetMessageCharsetForTest();
}

}  // namespace
}  // namespace sondrix
