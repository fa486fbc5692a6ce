#include "settings/templates.h"

#include <gtest/gtest.h>

#include <vector>

#include "settings/run_settings.h"
#include "settings/settings_text.h"

namespace sondrix {
namespace {

using Strings = std::vector<std::string>;

// Thursday 7 March 2024, 09:05:03.
TemplateInputs Inputs(const std::string& out_file = "C:\\rec\\a.b.wav") {
  TemplateInputs in;
  in.out_file = out_file;
  in.udef[0] = "one";
  in.udef[1] = "two words";
  in.udef[2] = "";
  in.time.wYear = 2024;
  in.time.wMonth = 3;
  in.time.wDay = 7;
  in.time.wDayOfWeek = 4;
  in.time.wHour = 9;
  in.time.wMinute = 5;
  in.time.wSecond = 3;
  return in;
}

std::string Expand(const std::string& tmpl, bool rewrite = false,
                   const TemplateInputs& in = Inputs()) {
  std::string result = "stale";
  std::string error;
  EXPECT_TRUE(ExpandTemplate(result, tmpl, in, rewrite, nullptr, &error)) << tmpl;
  EXPECT_EQ(error, "");
  return result;
}

TEST(Templates, EveryCode) {
  struct Case {
    const char* tmpl;
    const char* result;
  } cases[] = {
      {"", ""},
      {"   plain text", "plain text"},
      {"rec_%Y%M%D.wav", "rec_240307.wav"},
      {"%H:%N:%S %W", "09:05:03 THU"},
      {"[%1][%2][%3]", "[one][two words][]"},
      {"%a|%d|%p|%f|%e", "C:\\rec\\a.b.wav|C:|\\rec\\|a.b|.wav"},
      {"%d%D", "C:07"},
      {"100%%^", "100%^"},
      {"%^quoted%^", "\"quoted\""},
      {"50%", "50%"},
      {"%x%%y", "%x%y"},
      {"%%%1", "%one"},
      {"a%", "a%"},
      {"%%", "%"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.tmpl), c.result) << c.tmpl;
}

TEST(Templates, NumberIsAddedBeforeExpansion) {
  ResetRunSettings();
  ResetOutputNameList();
  std::string numbered;
  ASSERT_TRUE(MakeOutputName("rec_%Y%M%D.wav", 0, numbered));
  // While the output name itself is expanded, the codes see its unexpanded text.
  EXPECT_EQ(Expand(numbered, false, Inputs(numbered)), "rec_240307-000.wav");
}

TEST(Templates, DatePartsAndWeekdays) {
  TemplateInputs in = Inputs();
  const char* days[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
  for (uint16_t d = 0; d < 7; ++d) {
    in.time.wDayOfWeek = d;
    EXPECT_EQ(Expand("%W", false, in), days[d]);
  }
  in.time.wYear = 2000;
  in.time.wMonth = 12;
  in.time.wDay = 31;
  in.time.wHour = 23;
  in.time.wMinute = 59;
  in.time.wSecond = 0;
  EXPECT_EQ(Expand("%Y%M%D-%H%N%S", false, in), "001231-235900");
}

TEST(Templates, NameParts) {
  struct Case {
    const char* name;
    const char* parts;  // %d|%p|%f|%e
  } cases[] = {
      {"take.wav", "||take|.wav"},
      {"/home/u/rec.d/take", "|/home/u/rec.d/|take|"},
      {"D:out", "D:||out|"},
      {"dir/.hidden", "|dir/||.hidden"},
      {"", "|||"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand("%d|%p|%f|%e", false, Inputs(c.name)), c.parts) << c.name;
}

TEST(Templates, KnownToolRewrite) {
  struct Case {
    const char* tmpl;
    const char* result;
  } cases[] = {
      {"kvorn stdin %f.out", "quorel -dos -hide -command \"kvorn dummy.dat a.b.out\""},
      {"drub in stdin out.wav", "quorel -dos -command \"drub in dummy.dat out.wav\""},
      {"  Tessaljo -q STDIN", "quorel -dos -v -command \"Tessaljo -q dummy.dat\""},
      {"plimbury stdin", "quorel -dos -adjwave \"C:\\rec\\a.b.wav\" -command \"plimbury dummy.dat\""},
      // %^ reaches the wrapper as the two characters.
      {"drub %^x%^", "quorel -dos -command \"drub %^x%^\""},
      // A longer name starting with a tool's name matches too.
      {"drubber -", "quorel -dos -command \"drubber -\""},
      // A path in front of the name, or another program: unchanged.
      {"C:\\tools\\kvorn stdin", "C:\\tools\\kvorn stdin"},
      {"lame - out.mp3", "lame - out.mp3"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.tmpl, true), c.result) << c.tmpl;
  // Only the pipe command is rewritten.
  EXPECT_EQ(Expand("kvorn stdin", false), "kvorn stdin");
}

TEST(Templates, ArgumentVector) {
  struct Case {
    std::string out_file;
    const char* tmpl;
    bool rewrite;
    Strings args;
  } cases[] = {
      {"a.wav", "lame  -  %f.mp3 ", false, {"lame", "-", "a.mp3"}},
      // Substituted text is literal: blanks and quotes in a name or a user
      // string neither split nor group.
      {"my \"take\" 1.wav", "flac -o %f.flac -", false, {"flac", "-o", "my \"take\" 1.flac", "-"}},
      {"a.wav", "echo %2", false, {"echo", "two words"}},
      {"x\" y", "cmd \"%a\" z", false, {"cmd", "x\" y", "z"}},
      // Quotes written in the template group words; "" is an empty argument.
      {"a.wav", "sh -c \"sox %a -n stat\"", false, {"sh", "-c", "sox a.wav -n stat"}},
      {"a.wav", "cmd %^two words%^ \"\" --t=\"a b\"", false, {"cmd", "two words", "", "--t=a b"}},
      {"a.wav", "echo %3 end", false, {"echo", "end"}},
      {"C:\\r\\n.wav", "kvorn stdin %f.out", true,
       {"quorel", "-dos", "-hide", "-command", "kvorn dummy.dat n.out"}},
      {"s p.wav", "plimbury stdin", true,
       {"quorel", "-dos", "-adjwave", "s p.wav", "-command", "plimbury dummy.dat"}},
      {"a.wav", "", false, {}},
  };
  for (const Case& c : cases) {
    std::string result;
    Strings args = {"stale"};
    ASSERT_TRUE(ExpandTemplate(result, c.tmpl, Inputs(c.out_file), c.rewrite, &args)) << c.tmpl;
    EXPECT_EQ(args, c.args) << c.tmpl;
  }
}

// Whether a command is given the whole output name, as its expansion reads
// the codes.
TEST(Templates, UsesCode) {
  struct Case {
    const char* tmpl;
    bool rewrite;
    bool uses;
  } cases[] = {
      {"flac -o %a -", false, true},
      {"lame - %f.mp3", false, false},
      {"echo 100%%a", false, false},   // %% is taken first
      {"echo %x%a", false, true},      // after a "%" that is no code
      {"echo %", false, false},
      {"plimbury stdin", true, true},  // the rewrite hands the wrapper the name
      {"plimbury stdin", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(TemplateUsesCode(c.tmpl, 'a', c.rewrite), c.uses) << c.tmpl;
}

TEST(Templates, ResultsLongerThan255AreRefused) {
  std::string result;
  std::string error;
  ASSERT_TRUE(ExpandTemplate(result, std::string(255, 'c'), Inputs(), false, nullptr, &error));
  EXPECT_EQ(result.size(), 255u);

  struct Case {
    std::string tmpl;
    bool rewrite;
  } cases[] = {
      {std::string(256, 'c'), false},
      // The code that crosses the limit is not cut either.
      {std::string(250, 'c') + "%a", false},
      // The rewrite itself makes the command too long.
      {"drub " + std::string(230, 'c'), true},
  };
  for (const Case& c : cases) {
    result = "stale";
    Strings args = {"stale"};
    EXPECT_FALSE(ExpandTemplate(result, c.tmpl, Inputs(), c.rewrite, &args, &error));
    EXPECT_EQ(result, "");
    EXPECT_TRUE(args.empty());
    EXPECT_NE(error.find("展開結果が長すぎます"), std::string::npos);
    EXPECT_EQ(error.back(), '\n');
  }
  // Codes that shrink the text may bring a long template within the limit.
  EXPECT_TRUE(ExpandTemplate(result, std::string(250, 'c') + "%3%3%3%3%%", Inputs(), false));
  EXPECT_EQ(result, std::string(250, 'c') + "%");
}

}  // namespace
}  // namespace sondrix
