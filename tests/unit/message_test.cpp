#include "platform/message.h"

#include <gtest/gtest.h>

#include "support/encoding.h"

namespace sondrix {
namespace {

TEST(Message, ConvertsToCp932AndKeepsUtf8) {
  const std::string text = "終了しました(sondrix)\n";
  EXPECT_EQ(ConvertForConsole(text, Charset::Cp932), test::Cp932(text));
  EXPECT_EQ(ConvertForConsole(text, Charset::Utf8), text);
  // "終" is 0x8F 0x49 in CP932.
  EXPECT_EQ(ConvertForConsole("終", Charset::Cp932), std::string("\x8F\x49"));
}

TEST(Message, UnconvertibleBytesBecomeQuestionMarks) {
  // A stray Latin-1 byte inside a file name, and a character CP932 lacks.
  EXPECT_EQ(ConvertForConsole("a\xE9" "b", Charset::Cp932), "a?b");
  EXPECT_EQ(ConvertForConsole("x\xF0\x9F\x8E\xB5y", Charset::Cp932), "x?y");
}

TEST(Message, CharsetOverride) {
  setenv("SONDRIX_CHARSET", "utf-8", 1);
  ResetMessageCharsetForTest();
  EXPECT_EQ(MessageCharset(), Charset::Utf8);
  setenv("SONDRIX_CHARSET", "cp932", 1);
  ResetMessageCharsetForTest();
  EXPECT_EQ(MessageCharset(), Charset::Cp932);
  unsetenv("SONDRIX_CHARSET");
  ResetMessageCharsetForTest();
}

}  // namespace
}  // namespace sondrix
