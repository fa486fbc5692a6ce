// The language and charset of the messages, as a user sets them: a run of
// each engine, each family of refusals and the usage, under the locales and
// overrides people use. English runs print no Japanese byte at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

// Where a scenario applies. The test loop drops those meant for the other platform, and kBoth is
// never dropped.
enum class Platform { kBoth, kPosix, kWindows };

// One command line and what it must print. args is split into words, so an empty string runs the
// program without arguments. Each piece is searched for on its own: their order in the output is
// not checked.
struct Scenario {
  const char* name;
  const char* args;
  int exit_status;
  std::vector<std::string> japanese;  // pieces of the Japanese output
  std::vector<std::string> english;   // the same pieces in English
  Platform platform = Platform::kBoth;
};

// All scenarios run in one directory, in this order, once per setting. They may write out.wav and
// out.txt, but must leave in.wav and bad.wav alone and never create missing.wav, because later
// runs rely on them. The figures follow from in.wav: 22050 frames of 4 bytes are 88200 bytes, or
// 0.08 MiB. The unknown option appears twice because its message differs by platform.
const Scenario kScenarios[] = {
    {"copy", "in.wav out.wav", 0,
     {"入力ファイル情報\n", "フィルタ処理: 無\n", "コピーを開始します\n", "\n終了しました(sondrix)\n"},
     {"input file information\n", "processing: plain copy\n", "copying\n", "\ndone (sondrix)\n"}},
    {"filter", "-lpf 8000 in.wav out.wav", 0,
     {"FIR フィルタ作動 (ローパス)\n", "遮断周波数 -> 8000 hz\n", "\n変換を開始します[block 1 : 88200 byte]\n"},
     {"FIR filter on (low-pass)\n", "cut-off -> 8000 Hz\n", "\nconverting [block 1 : 88200 bytes]\n"}},
    {"info", "-info in.wav", 0,
     {"データサイズ -> 88200 byte (0.08 Mbyte)\n", "ピーク値取得中…ピーク値: ", "RMS 取得中…RMS: "},
     {"data size -> 88200 bytes (0.08 MiB)\n", "measuring the peak...peak: ", "measuring the RMS...RMS: "}},
    {"text dump", "-text in.wav out.txt", 0,
     {"テキスト出力\n", "コピーを開始します\n"},
     {"text output\n", "copying\n"}},
    {"no such input", "missing.wav out.wav", 1,
     {"入力ファイル -> missing.wav\n", "ファイルをオープン出来ません\n"},
     {"input file -> missing.wav\n", "cannot open the file\n"}},
    {"not a WAV file", "bad.wav out.wav", 1,
     {"識別子(RIFF)が見つかりません。WAVE ファイルではありません。\n"},
     {"no RIFF identifier: not a WAVE file\n"}},
    {"settings refused", "-lpf 100 -iir_lpf 100 in.wav out.wav", 1,
     {"FIR フィルタと IIR フィルタは同時に使用できません\n"},
     {"FIR and IIR filters cannot be used together\n"}},
    {"cut refused", "-cut 0.4 0.2 in.wav out.wav", 1,
     {"コピー開始位置 -> 0.400000 秒\n", "コピー開始位置は終了位置より早くして下さい\n"},
     {"copy start -> 0.400000 s\n", "the copy start must be before its end\n"}},
    {"filter design refused", "-bpf 5000 1000 in.wav out.wav", 1,
     {"低域遮断周波数は高域遮断周波数より低くして下さい\n"},
     {"the low cut-off frequency must be below the high one\n"}},
    {"unknown option", "-zz in.wav out.wav", 1,
     {"sondrix: '-zz' は不明なオプションです\n", "詳しくは 'sondrix --help' を見て下さい\n"},
     {"sondrix: unknown option '-zz'\n", "Try 'sondrix --help' for more information.\n"}, Platform::kPosix},
    {"unknown option in the console", "-zz in.wav out.wav", 1,
     {"sondrix:[-zz] は不正なオプションです\n", "\n--エンターキーを押して下さい--\n"},
     {"sondrix: invalid option [-zz]\n", "\n--press Enter--\n"}, Platform::kWindows},
    {"usage", "", 1,
     {"書式 : sondrix [option] input.wav out.wav\n", "-silent : 経過非表示\n", "WAV 音声ファイル処理プログラム"},
     {"Usage: sondrix [option] input.wav out.wav\n", "-silent : no progress line\n", "WAV audio file processor"}},
};

// The encoding the output must have; expected pieces are converted to it before the search.
enum class Charset { kUtf8, kCp932 };

// An environment and the language and charset it must lead to. Language and charset are separate
// fields because either can be set without the other.
struct Setting {
  const char* name;
  std::vector<std::string> env;
  bool english;
  Charset charset;
  bool english_on_windows;  // the Windows program keeps Japanese under C and with no locale
};

// Every run starts from a clean slate: no override, no other locale variable.
std::vector<std::string> Locale(std::vector<std::string> extra) {
  // The extras come after the blank entries, so a row that sets LANG counts on the later of two
  // entries for one name taking effect.
  std::vector<std::string> env = {"SONDRIX_CHARSET=", "SONDRIX_LANG=", "LANGUAGE=", "LC_ALL=",
                                  "LC_MESSAGES=",     "LC_CTYPE=",     "LANG="};
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// Several rows pit one variable against another: LANGUAGE, LC_MESSAGES and SONDRIX_LANG each
// override LANG, and SONDRIX_CHARSET changes the bytes but not the language. SONDRIX_LANG=en under
// LANG=C looks redundant on POSIX, but there it is what turns the Windows program to English.
const Setting kSettings[] = {
    {"LANG=ja_JP.UTF-8", Locale({"LANG=ja_JP.UTF-8"}), false, Charset::kUtf8, false},
    {"LANG=C", Locale({"LANG=C"}), true, Charset::kUtf8, false},
    {"LANG=C.UTF-8", Locale({"LANG=C.UTF-8"}), true, Charset::kUtf8, false},
    {"no locale", Locale({}), true, Charset::kUtf8, false},
    {"LANG=C LANGUAGE=ja:en", Locale({"LANG=C", "LANGUAGE=ja:en"}), false, Charset::kUtf8, false},
    {"LANG=ja_JP.SJIS", Locale({"LANG=ja_JP.SJIS"}), false, Charset::kCp932, false},
    {"LANG=C SONDRIX_CHARSET=cp932", Locale({"LANG=C", "SONDRIX_CHARSET=cp932"}), true, Charset::kCp932,
     false},
    {"LANG=en_US.UTF-8", Locale({"LANG=en_US.UTF-8"}), true, Charset::kUtf8, true},
    {"LANG=de_DE.UTF-8 SONDRIX_CHARSET=cp932", Locale({"LANG=de_DE.UTF-8", "SONDRIX_CHARSET=cp932"}), true,
     Charset::kCp932, true},
    {"LANG=ja_JP.UTF-8 LC_MESSAGES=en_GB.UTF-8", Locale({"LANG=ja_JP.UTF-8", "LC_MESSAGES=en_GB.UTF-8"}),
     true, Charset::kUtf8, true},
    {"LANG=C SONDRIX_LANG=en", Locale({"LANG=C", "SONDRIX_LANG=en"}), true, Charset::kUtf8, true},
    {"LANG=en_US.UTF-8 SONDRIX_LANG=ja", Locale({"LANG=en_US.UTF-8", "SONDRIX_LANG=ja"}), false,
     Charset::kUtf8, false},
};

// Entries are compared whole, so the blank SONDRIX_CHARSET= that Locale puts in every row does not
// count as forced. A row using another spelling of the value would have to be added here.
bool Forced(const Setting& setting) {
  for (const std::string& e : setting.env) {
    if (e == "SONDRIX_CHARSET=cp932" || e == "SONDRIX_CHARSET=utf-8") return true;
  }
  return false;
}

// Twelve settings times the eleven scenarios left on either platform make 132 runs; the trace
// names the pair that failed.
TEST(MessageLanguage, EveryKindOfRunSpeaksTheChosenLanguageInTheChosenCharset) {
  TempDir dir;
  WavSpec layout;  // 44100 Hz stereo 16-bit, half a second: 88200 data bytes
  dir.Write("in.wav", BuildWav(layout, Pcm16(Sine16(440.0, 20000.0, 44100, 22050, 2))));
  dir.Write("bad.wav", "this is no WAV file\n");
  for (const Setting& setting : kSettings) {
    // The Windows console keeps its code page (CP932) unless it is forced.
    const Charset charset = UnderWrapper() && !Forced(setting) ? Charset::kCp932 : setting.charset;
    // Under LANG=C, for example, English is expected on POSIX and Japanese from the Windows
    // program.
    const bool english = UnderWrapper() ? setting.english_on_windows : setting.english;
    for (const Scenario& scenario : kScenarios) {
      if (scenario.platform == (UnderWrapper() ? Platform::kPosix : Platform::kWindows)) continue;
      SCOPED_TRACE(std::string(setting.name) + ", " + scenario.name);
      const RunResult r = RunSondrix(dir, Words(scenario.args), {.env = setting.env});
      EXPECT_EQ(r.exit_status, scenario.exit_status);
      // Decoded only for the failure messages; the search below works on the raw bytes.
      const std::string readable = charset == Charset::kCp932 ? FromCp932(r.err) : r.err;
      for (const std::string& piece : english ? scenario.english : scenario.japanese) {
        // Encoding the piece instead of decoding the output makes the charset part of the check:
        // Japanese text in UTF-8 fails where CP932 is due. ASCII pieces have the same bytes in
        // both.
        const std::string bytes = charset == Charset::kCp932 ? Cp932(piece) : piece;
        EXPECT_NE(r.err.find(bytes), std::string::npos) << "missing: " << piece << "\nin:\n" << readable;
      }
      if (english) {
        // Finding the English pieces does not show that nothing else stayed Japanese; this does,
        // since Japanese text has bytes of 0x80 and above in either charset. The cast is needed
        // where char is signed: 0xE3 would otherwise be negative and pass as ASCII. File names and
        // options in the scenarios must stay ASCII too, as messages repeat them.
        const bool ascii = std::all_of(r.err.begin(), r.err.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        EXPECT_TRUE(ascii) << "untranslated text in:\n" << readable;
      }
    }
  }
}

}  // namespace
}  // namespace sondrix::test
