/*
 * Runs CheckSettings against small WAV files made on the spot and compares what it leaves in
 * g_Settings and what it prints to stderr with expected values. The usual path is to reset the
 * global settings, write an input and set the names, change a few fields, call Run, then look at
 * the captured text and at the same settings object. That order matters, because the check
 * rewrites the settings in place and a reset discards whatever was set before it. Report text is
 * matched as CP932 bytes, so a wrong encoding fails just like a wrong word. The tests go from
 * report wording through refusals to values derived for filters, silence, splitting and sizes, and
 * end with cases where the output collides with the input or the disk.
 */
#include "settings/check_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <span>
#include <string>

#include "platform/message.h"
#include "settings/run_settings.h"
#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"
#include "wav/wav_format.h"

namespace sondrix {
namespace {

using test::Cp932;

// One second of 44100 Hz stereo 16-bit silence: 176400 data bytes.
constexpr uint32_t kSecond44k = 176400;

// One change to the settings of a plain file run, and the text it prints.
struct SettingsCase {
  const char* name;
  // Runs after FileRun has set the names and written in.wav, so it may override anything that a
  // plain run sets up.
  std::function<void(RunSettings&)> set;
  // Written in UTF-8 and converted to CP932 before the comparison. Including a neighbouring line
  // in the text also proves that nothing is printed in between.
  std::string text;
};

// Googletest builds a new fixture object for each test, so dir_ and err_ start fresh, but
// g_Settings is global and outlives it. Tests that call Run more than once therefore reset the
// settings themselves between runs.
class CheckSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunSettings();
    // Fixes the message encoding whatever locale the tests run under. Printed and ExpectRefused
    // convert their expected text to CP932, so with another charset their comparisons would fail.
    setenv("SONDRIX_CHARSET", "cp932", 1);
  }

  // Writes a WAV file whose data is all zero bytes and returns its path. The count covers the data
  // alone; the 44-byte header comes on top. Zero is silence for 16-bit samples, but for 8-bit
  // ones, which are unsigned, it is the lowest value, -128.
  std::string Input(const std::string& name, const test::WavSpec& layout, uint32_t bytes) {
    dir_.Write(name, test::BuildWav(layout, std::string(bytes, '\0')));
    return dir_.File(name);
  }

  // A plain file-to-file run: the input in.wav of the given format and length.
  void FileRun(const test::WavSpec& layout = {}, uint32_t bytes = kSecond44k) {
    UseNames(Input("in.wav", layout, bytes), dir_.File("out.wav"));
  }

  // Sets the names only and touches no file, so a test can also name an input that does not exist.
  // The three output fields get the same text, as in a run with one plain output file.
  void UseNames(const std::string& in, const std::string& out) {
    g_Settings.szInName = in;
    g_Settings.szOutArg = out;
    g_Settings.szOutName = out;
    g_Settings.szOutFileName = out;
  }

  // Runs the check once and replaces err_ with what it printed. The settings are left as the check
  // changed them, which is how the tests read derived values. A second call without a reset would
  // start from those changed values.
  bool Run() {
    testing::internal::CaptureStderr();
    // Done before and after the check, so that neither an encoding chosen earlier nor the one
    // chosen here carries over into other output.
    ResetMessageCharsetForTest();
    bool ok = CheckSettings();
    err_ = testing::internal::GetCapturedStderr();
    ResetMessageCharsetForTest();
    return ok;
  }

  // Searches the raw bytes and not the decoded text, so a message in the wrong encoding is not
  // found.
  bool Printed(const std::string& utf8) const { return err_.find(Cp932(utf8)) != std::string::npos; }
  std::string Readable() const { return test::FromCp932(err_); }

  // Each case passes the check and prints its text as one contiguous piece.
  void ExpectPrinted(std::span<const SettingsCase> cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // The reset must come first: it clears what the previous case set, and FileRun then fills in
      // the names again. in.wav is rewritten under the same name for every case.
      ResetRunSettings();
      FileRun();
      c.set(g_Settings);
      EXPECT_TRUE(Run()) << Readable();
      EXPECT_TRUE(Printed(c.text)) << Readable();
    }
  }

  // Each case (on top of base) is refused, its text the last thing printed.
  void ExpectRefused(std::span<const SettingsCase> cases,
                     const std::function<void(RunSettings&)>& base = [](RunSettings&) {}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ResetRunSettings();
      FileRun();
      // The base goes before the case, so a case can override what the base switched on.
      base(g_Settings);
      c.set(g_Settings);
      EXPECT_FALSE(Run()) << Readable();
      std::string want = Cp932(c.text);
      // Guards the subtraction below, which would wrap around if less was printed than expected. A
      // failure here leaves the whole function, so the remaining cases are not run.
      ASSERT_GE(err_.size(), want.size());
      // Comparing the end of the output, not searching in it, proves that the check stopped there
      // and printed no further report lines.
      EXPECT_EQ(err_.substr(err_.size() - want.size()), want) << Readable();
    }
  }

  test::TempDir dir_;
  std::string err_;
};

TEST_F(CheckSettingsTest, PlainFileRunPrintsTheWholeReport) {
  FileRun();
  ASSERT_TRUE(Run()) << Readable();
  const RunSettings& s = g_Settings;
  // The numbers follow from one second of input: 44100 frames x 4 bytes = 176400 bytes, which is
  // 0.17 Mbyte when divided by 1048576 and 172 k when divided by 1024. The copy starts at byte 44,
  // directly behind the header.
  std::string expected = "入力ファイル -> " + s.szInName + "\n" + "出力ファイル -> " + s.szOutName +
                         "\n"
                         "\n入力ファイル情報\n"
                         "チャンネル -> 2\n"
                         "レート -> 44100 Hz\n"
                         "ビット -> 16 bit\n"
                         "データサイズ -> 176400 byte (0.17 Mbyte)\n"
                         "再生時間 -> 1.00 秒 \n"
                         "ヘッダサイズ -> 44 byte\n"
                         "バッファサイズ -> 256k\n"
                         "[block 1]\n"
                         "コピー開始位置 -> 44 byte (0 秒)\n"
                         "コピーサイズ -> 176400 byte (172 k byte , 1 秒)\n";
  // The decoded comparison gives a legible difference on failure; the byte comparison after it
  // pins the encoding itself.
  EXPECT_EQ(Readable(), expected);
  EXPECT_EQ(err_, Cp932(expected));
  EXPECT_EQ(s.nTotalBytes, kSecond44k);
  EXPECT_EQ(s.OutFormat.nChannels, 2);
  EXPECT_EQ(s.OutFormat.nSamplesPerSec, 44100u);
  EXPECT_EQ(s.OutFormat.nBlockAlign, 4);
}

// Report lines of single features, each as one contiguous piece of stderr.
TEST_F(CheckSettingsTest, FeatureLinesInTheirWording) {
  // Values that a case does not set are those of ResetRunSettings, such as the equaliser length of
  // 127 or the FIR length of 63. Some texts reach into the next line on purpose: the automatic
  // offset ends in "\n[", so the block header must follow at once and the manual offset, although
  // set to 5, gets no line.
  const SettingsCase cases[] = {
      {"exec", [](RunSettings& s) { s.bExec = true; s.szExecCmd = "lame %f"; },
       "録音後実行コマンド -> lame %f\n"},
      {"tarvok", [](RunSettings& s) { s.hTarvokWnd = 4000000000u; },
       "タルボクのウィンドウハンドル -> 4000000000\n入力ファイル情報"},
      {"endless and buffers",
       [](RunSettings& s) { s.bEndless = true; s.nBufferSize = 65536; },
       "エンドレスモード\nバッファサイズ -> 64k\n"},
      {"volume", [](RunSettings& s) { s.dVolume = 2.5; }, "音量微調整レベル -> 2.500000\n"},
      {"mix", [](RunSettings& s) { s.bMix = true; s.nMixLevel = 30; }, "\nミキシング実行 レベル 30%\n"},
      {"list file", [](RunSettings& s) { s.bOutList = true; s.szOutListFile = "names.txt"; },
       "出力ファイル設定 -> names.txt\n"},
      {"list mapping",
       [](RunSettings& s) { s.bOutList = true; s.szOutListFile = "x"; s.hOutListMap = 7; },
       "出力ファイル設定 -> ファイルマッピング使用\n"},
      {"auto offset", [](RunSettings& s) { s.bAutoOffset = true; s.bOffset = true; s.nOffsetLeft = 5; },
       "オフセット自動補正実行\n["},
      {"offset", [](RunSettings& s) { s.bOffset = true; s.nOffsetLeft = -32768; s.nOffsetRight = 7; },
       "オフセット補正  左 -> -32768 右 -> 7\n"},
      {"compressor", [](RunSettings& s) { s.bDyn = true; s.dDynX = 0.5; s.dDynY = 0.8; s.dDynMax = 0.8; },
       "コンプレッサ作動\nしきい値入力 x -> 0.500000 \nしきい値出力 y -> 0.800000 \n"
       "最大出力レベル -> 0.800000 \n"},
      {"adaptive", [](RunSettings& s) { s.bAdp = true; s.nAdpLength = 31; s.nAdpLate = 100; },
       "適応フィルタ作動\n適応フィルタ長 -> 31\n適応フィルタ遅延レベル -> 100\n"},
      {"median", [](RunSettings& s) { s.bMedian = true; s.nMedLength = 7; },
       "メジアンフィルタ作動\nメジアンフィルタ長 -> 7\n"},
      {"equaliser",
       [](RunSettings& s) {
         s.bEq = true; s.bEqLog = true; s.nEqBands = 2; s.dEqLevel[0] = -3; s.dEqLevel[1] = 1.5;
       },
       "イコライザ作動\nイコライザフィルタ長 -> 127\n帯域分割数 -> 2\n対数軸\n"
       "レベル -> -3.000000 1.500000 \n"},
      {"dwt", [](RunSettings& s) { s.bTf = true; s.nTfType = 0; s.dTfThreshold = 50; },
       "DWT フィルタ作動\nフィルタ長 -> 2048\nしきい値 -> 50.000000\n"},
      {"mdct", [](RunSettings& s) { s.bTf = true; s.nTfType = 2; s.dTfLevel = 0.25; },
       "MDCT フィルタ作動\nレベル -> 0.250000\nフィルタ長 -> 2048\nしきい値 -> 0.000000\n"},
      // 44100 x 0.1 x 0.5 = 2205, 44100 x 1.0 x 0.5 = 22050
      {"fft", [](RunSettings& s) { s.bTf = true; s.nTfType = 1; s.nTfLength = 512; },
       "FFT フィルタ作動\n適用範囲 2205 hz - 22050 hz\nフィルタ長 -> 512\n"},
      {"fir low pass", [](RunSettings& s) { s.bFir = true; s.nCutoff = 8000; },
       "FIR フィルタ作動 (ローパス)\nFIR フィルタ長 -> 63\n群遅延量 -> 31\n減衰量 -> -150 db\n"
       "遮断周波数 -> 8000 hz\n"},
      {"iir band pass",
       [](RunSettings& s) { s.bIir = true; s.nFilterType = 2; s.nCutoffLow = 300; s.nCutoff = 3000; },
       "IIR フィルタ作動 (バンドパス)\n遮断周波数(低) -> 300 hz\n遮断周波数(高) -> 3000 hz\n"},
      {"de-emphasis", [](RunSettings& s) { s.bIir = true; s.nFilterType = 4; },
       "IIR フィルタ作動 (ディエンファシス)\n"},
      {"sines",
       [](RunSettings& s) {
         // The phase of the first tone is left alone and must be reported as 0 degrees.
         s.nSines = 2; s.nSineFreq[0] = 440; s.nSineDb[0] = 6; s.nSineFreq[1] = 1000;
         s.nSineDb[1] = 20; s.nSinePhase[1] = 90;
       },
       "サイン波合成\n[ 0] 440 hz 6 db 0 度\n[ 1] 1000 hz 20 db 90 度\n"},
      {"fades", [](RunSettings& s) { s.dFadeIn = 0.5; s.dFadeOut = 0.25; },
       "フェードイン時間-> 0.500000 秒\nフェードアウト時間-> 0.250000 秒\n"},
      {"added silence", [](RunSettings& s) { s.dAddSpcHead = 0.1; },
       "無音部付加: (前) 0.100000 秒 (後) 0.000000 秒\n"},
      {"tail lines",
       [](RunSettings& s) { s.bPhaseInvert = true; s.szUdef1 = "a"; s.szUdef3 = "%d"; },
       "位相逆転\nudef1: %1 = a\nudef3: %3 = %d\n"},
  };
  ExpectPrinted(cases);
}

TEST_F(CheckSettingsTest, StageLinesComeInReportOrder) {
  FileRun();
  RunSettings& s = g_Settings;
  s.bDyn = true; s.dDynX = 0.5; s.dDynY = 0.5; s.dDynMax = 1;
  s.bMedian = true;
  s.bFir = true; s.nCutoff = 1000;
  s.nSines = 1; s.nSineFreq[0] = 100; s.nSineDb[0] = 10;
  s.bPhaseInvert = true;
  ASSERT_TRUE(Run()) << Readable();
  std::string text = Readable();
  // Each position must be greater than the previous one, so the lines have to appear in the order
  // of the list. Starting from 0 is enough for the first, because the report opens with the input
  // name and not with the block header.
  size_t last = 0;
  for (const char* line : {"[block 1]", "コンプレッサ作動", "メジアンフィルタ作動", "FIR フィルタ作動",
                           "サイン波合成", "位相逆転"}) {
    size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_GT(at, last) << line;
    last = at;
  }
}

TEST_F(CheckSettingsTest, OutputLines) {
  // The device and pipe cases set bStdout as well, and the more specific flag decides the wording:
  // bStdout alone prints the plain standard output line. The pipe buffer of 102400 bytes is shown
  // as 100k, separately from the 256k main buffer.
  const SettingsCase cases[] = {
      {"pipe", [](RunSettings& s) { s.bStdout = s.bPipeOut = true; s.szPipeCmd = "flac -"; },
       "パイプ出力 -> flac -\n"},
      {"pipe buffer", [](RunSettings& s) { s.bStdout = s.bPipeOut = true; s.nPipeBufferSize = 102400; },
       "バッファサイズ -> 256k\nパイプバッファサイズ -> 100k\n"},
      {"device", [](RunSettings& s) { s.bStdout = s.bWaveOut = true; }, "サウンドデバイス出力\n"},
      {"stdout", [](RunSettings& s) { s.bStdout = true; }, "標準出力\n"},
      {"text", [](RunSettings& s) { s.bText = true; }, "out.wav\nテキスト出力\n"},
  };
  ExpectPrinted(cases);
}

TEST_F(CheckSettingsTest, TextOutputSwitchesStagesOff) {
  FileRun();
  RunSettings& s = g_Settings;
  s.bText = true;
  // Everything that text output must drop is switched on first, so a flag that survives shows up
  // below. Mixing is among them, and the two output channels at the end show that it was dropped
  // before the output format was worked out.
  s.bMix = s.bDyn = s.bOffset = s.bAdp = s.bTf = s.bFir = s.bIir = s.bEq = s.bMedian = true;
  s.bPhaseInvert = s.bSplit = true;
  s.nSilenceMode = 2;
  s.dDynX = 0;    // would be refused if the compressor stayed on
  s.nEqLength = 8;  // likewise the equaliser
  ASSERT_TRUE(Run()) << Readable();
  EXPECT_FALSE(s.bMix || s.bDyn || s.bOffset || s.bAdp || s.bTf || s.bFir || s.bIir || s.bEq ||
               s.bMedian || s.bPhaseInvert || s.bSplit);
  EXPECT_EQ(s.nSilenceMode, 0);
  EXPECT_EQ(s.OutFormat.nChannels, 2) << "no mix-down once mixing is off";
}

TEST_F(CheckSettingsTest, StdinToAStreamDropsNormalisation) {
  // -headofs on stdin: nothing is read but the given header bytes.
  int saved = dup(0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Ten bytes fit in the pipe's own buffer, so the write cannot block although nobody is reading
  // yet.
  ASSERT_EQ(write(fds[1], "0123456789", 10), 10);
  // With the write end closed, a read past the ten bytes reports the end of input instead of
  // waiting for ever.
  close(fds[1]);
  dup2(fds[0], 0);
  close(fds[0]);

  RunSettings& s = g_Settings;
  s.bStdin = s.bEndless = s.bHeadOfs = true;
  s.szInName = "stdin";
  s.InFormat = MakeWavFormat(2, 44100, 16);
  // Four of the ten bytes count as header. The check must take exactly those from descriptor 0, so
  // "456789" is left over.
  s.nHeaderSize = 4;
  s.nDataSize = 2147483647u - 4;
  s.bStdout = true;
  s.szOutArg = s.szOutName = "stdout";
  s.nNormalMode = 1;
  s.dNormalLevel = 0.9;
  bool ok = Run();
  char rest[16] = {};
  // Reads the descriptor directly. Had the check taken more than the header, for instance through
  // a buffered stream, the extra bytes would be missing here.
  int64_t got = read(0, rest, sizeof rest);
  // Standard input is put back before the first assertion, because a failing ASSERT returns from
  // the test and would leave the pipe in place for the tests that follow.
  dup2(saved, 0);
  close(saved);

  ASSERT_TRUE(ok) << Readable();
  EXPECT_EQ(s.nNormalMode, 0);
  EXPECT_EQ(s.dNormalLevel, 0.0);
  EXPECT_TRUE(Printed("標準入力\n標準出力\n")) << Readable();
  EXPECT_EQ(std::string(rest, static_cast<size_t>(got)), "456789") << "the header bytes are dropped";
  // Standard input ignores cutting: one block from the header on.
  EXPECT_EQ(s.nCutBlocks, 1);
  EXPECT_EQ(s.nCutStartByte[0], 4u);
}

// The counterpart to the test above: the output is again a stream, but the input is a file, and
// the normalisation mode must survive.
TEST_F(CheckSettingsTest, AFileInputToAStreamKeepsNormalisation) {
  FileRun();
  g_Settings.nNormalMode = 1;
  g_Settings.dNormalLevel = 0.9;
  g_Settings.bStdout = true;
  ASSERT_TRUE(Run());
  EXPECT_EQ(g_Settings.nNormalMode, 1);
}

// Refusals: each stops the check with its message as the last thing printed.
TEST_F(CheckSettingsTest, Refusals) {
  // Several cases sit just past a limit. An offset of -32769 is refused while -32768 passes in the
  // feature test, and the compressor input threshold may be neither 0 nor 1. The transform length
  // of 1000 is refused although that filter is off. In the mixed case a fade of 1.01 s needs 44541
  // frames x 2 = 89082 bytes; the output has only 88200, while the input's 176400 would have let
  // it pass.
  const SettingsCase cases[] = {
      {"text to stdout", [](RunSettings& s) { s.bText = s.bStdout = true; },
       "\n標準(またはサウンド)出力とテキスト出力は同時に指定できません\n"},
      {"text to device", [](RunSettings& s) { s.bText = s.bStdout = s.bWaveOut = true; },
       "\n標準(またはサウンド)出力とテキスト出力は同時に指定できません\n"},
      {"even adaptive length", [](RunSettings& s) { s.bAdp = true; s.nAdpLength = 128; },
       "線形適応フィルタ長は奇数にして下さい\n"},
      {"offset beyond 16 bits", [](RunSettings& s) { s.bOffset = true; s.nOffsetRight = -32769; },
       "オフセット修正値の範囲を越えています\n"},
      {"compressor x zero", [](RunSettings& s) { s.bDyn = true; s.dDynX = 0; s.dDynY = 0.5; },
       "しきい値入力 x  は 0 より大きくして下さい。\n"},
      {"compressor x one", [](RunSettings& s) { s.bDyn = true; s.dDynX = 1; s.dDynY = 0.5; },
       "しきい値入力 x  は 1 より小さくして下さい。\n"},
      {"compressor y above m",
       [](RunSettings& s) { s.bDyn = true; s.dDynX = 0.5; s.dDynY = 0.9; s.dDynMax = 0.8; },
       "最大出力レベルはしきい値出力 y より大きくして下さい。\n"},
      {"even equaliser length", [](RunSettings& s) { s.bEq = true; s.nEqLength = 126; },
       "フィルタ長は奇数にして下さい\n"},
      {"transform length, filter off", [](RunSettings& s) { s.nTfLength = 1000; },
       "フィルタ長は 2^x に合わせて下さい\n"},
      {"fir and iir", [](RunSettings& s) { s.bFir = s.bIir = true; s.nCutoff = 1000; },
       "FIR フィルタと IIR フィルタは同時に使用できません\n"},
      {"fade in", [](RunSettings& s) { s.dFadeIn = 1.5; }, "フェードインの時間が演奏時間を越えています\n"},
      {"fade out", [](RunSettings& s) { s.dFadeOut = 1.01; },
       "フェードアウトの時間が演奏時間を越えています\n"},
      // With -mix the output holds half the input's bytes.
      {"fade against mixed size", [](RunSettings& s) { s.bMix = true; s.dFadeIn = 1.01; },
       "フェードインの時間が演奏時間を越えています\n"},
  };
  ExpectRefused(cases);
}

TEST_F(CheckSettingsTest, RefusalsThatDependOnTheInput) {
  // Mixing needs two channels.
  FileRun({.channels = 1});
  g_Settings.bMix = true;
  EXPECT_FALSE(Run());
  EXPECT_TRUE(Printed("\nミキシング実行 レベル 50%\nモノラルサウンドはミキシングできません\n")) << Readable();

  // The offset limit is 128 for 8-bit output, 32768 otherwise.
  ResetRunSettings();
  // One second of 8-bit stereo, 44100 x 2 bytes. The same offset of 200 is beyond 128 here but
  // well within the 16-bit limit, so the third run has to accept it.
  FileRun({.bits = 8}, 88200);
  g_Settings.bOffset = true;
  g_Settings.nOffsetLeft = 200;
  EXPECT_FALSE(Run());
  EXPECT_TRUE(Printed("オフセット修正値の範囲を越えています\n"));
  ResetRunSettings();
  FileRun();
  g_Settings.bOffset = true;
  g_Settings.nOffsetLeft = 200;
  EXPECT_TRUE(Run()) << Readable();

  // The header reader's own message is printed as it stands.
  ResetRunSettings();
  UseNames(dir_.File("missing.wav"), dir_.File("out.wav"));
  EXPECT_FALSE(Run());
  EXPECT_EQ(Readable(), "入力ファイル -> " + dir_.File("missing.wav") + "\n出力ファイル -> " +
                            dir_.File("out.wav") + "\nファイルをオープン出来ません\n" + dir_.File("missing.wav") +
                            ": No such file or directory\n");
}

// Frequencies reach half the input's rate, and at least the 24000 Hz of the
// lower rates: a high pass and a tone of 30000 Hz stay on 96 kHz, and at
// 44.1 kHz they become 24000 Hz as they always did.
TEST_F(CheckSettingsTest, FrequenciesReachHalfTheRate) {
  struct Case {
    uint32_t rate;
    int asked, cutoff;
  };
  // The upper limit is the larger of 24000 and half the rate. At 44100 Hz half is 22050, so 30000
  // becomes 24000; at 96000 Hz the limit is 48000, which keeps 30000 and lowers 60000; at 384000
  // Hz the full 192000 is allowed.
  for (const Case& c : {Case{44100, 30000, 24000}, Case{96000, 30000, 30000},
                        Case{96000, 60000, 48000}, Case{384000, 192000, 192000}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " " << c.asked);
    ResetRunSettings();
    test::WavSpec layout;
    layout.rate = c.rate;
    // Rate x 4 bytes is one second of 16-bit stereo at any of the rates.
    FileRun(layout, c.rate * 4);
    RunSettings& s = g_Settings;
    s.bFir = true;
    // A high pass is kept even with its cutoff at or above half the rate, whereas a low pass would
    // be switched off there, as the next test shows.
    s.nFilterType = 1;  // high pass
    s.nCutoff = c.asked;
    s.nSines = 1;
    s.nSineFreq[0] = c.asked;
    ASSERT_TRUE(Run()) << Readable();
    EXPECT_EQ(s.nCutoff, c.cutoff);
    EXPECT_EQ(s.nSineFreq[0], c.cutoff);
  }
}

TEST_F(CheckSettingsTest, FiltersAgainstHalfTheRate) {
  // low and high are the two edges of a band filter; types 0 and 1 use high alone as their cutoff.
  // When a band filter turns into a plain one, its low edge moves into nCutoff, so a band pass of
  // 1000-24000 ends as type 1 at 1000.
  struct Case {
    int type, low, high;
    bool on;
    int new_type, new_cutoff;
  };
  // On 44100 Hz: half is 22050.
  const Case cases[] = {
      {0, 0, 24000, false, 0, 24000},  // low pass at or above half disappears
      {0, 0, 22050, false, 0, 22050},
      {0, 0, 22049, true, 0, 22049},
      {2, 1000, 24000, true, 1, 1000},  // band pass becomes a high pass at its low edge
      {2, 1000, 22049, true, 2, 22049},
      {3, 1000, 23000, true, 0, 1000},  // band stop becomes a low pass
      {3, 1000, 22050, true, 3, 22050},  // only above half
      {3, 23000, 24000, false, 3, 24000},
      {1, 0, 24000, true, 1, 24000},  // high pass stays
  };
  for (const auto& c : cases) {
    // FIR and IIR share the type and cutoff fields, so both must be adjusted alike.
    for (bool fir : {true, false}) {
      SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.low << "-" << c.high
                                      << (fir ? " fir" : " iir"));
      ResetRunSettings();
      FileRun();
      RunSettings& s = g_Settings;
      (fir ? s.bFir : s.bIir) = true;
      s.nFilterType = static_cast<int16_t>(c.type);
      s.nCutoffLow = c.low;
      s.nCutoff = c.high;
      ASSERT_TRUE(Run()) << Readable();
      // Only one of the flags was set, so the combined test tells whether that filter is still on.
      EXPECT_EQ(s.bFir || s.bIir, c.on);
      EXPECT_EQ(s.nFilterType, c.new_type);
      EXPECT_EQ(s.nCutoff, c.new_cutoff);
      // This piece of text is common to the FIR and IIR report lines, so a filter that was
      // switched off must leave neither.
      EXPECT_EQ(Printed("フィルタ作動"), c.on) << Readable();
    }
  }
  // Switched off silently, the second filter flag with it: no FIR+IIR refusal.
  ResetRunSettings();
  FileRun();
  g_Settings.bFir = g_Settings.bIir = true;
  // The type is still the low pass that a reset leaves, and 24000 is above half of 44100, so the
  // filter goes away before the two flags could clash.
  g_Settings.nCutoff = 24000;
  EXPECT_TRUE(Run()) << Readable();
}

TEST_F(CheckSettingsTest, SilenceHandling) {
  // 16-bit input without the 16-bit scale: levels x 128; times become frames.
  FileRun({.rate = 22050}, 88200);
  // The reference stays bound to the global object, so it remains valid across the resets further
  // down.
  RunSettings& s = g_Settings;
  s.nSilenceMode = 2;
  s.dSilenceTime = 0.5;
  s.dSoundLevel = 3;
  s.dSilenceLevel = 2;
  s.nSuspendTime = 2;
  s.nModeSwitchTime = 10;
  s.nStopTime = 60;
  s.hTarvokWnd = 99;
  ASSERT_TRUE(Run()) << Readable();
  // The report shows the times in seconds as they were given, while the settings hold frames
  // afterwards. The levels, in contrast, are shown converted: 3 x 128 = 384 and 2 x 128 = 256.
  EXPECT_TRUE(Printed("無音部検知分割実行(モード 1)\n無音時間 -> 0.500000 秒\n有音レベル -> 384\n"
                      "無音レベル -> 256\nサスペンド時間-> 2\nモード1 → モード2 切り替え時間-> 10\n"
                      "無音録音停止時間 -> 60\n"))
      << Readable();
  // Times are multiplied by the input rate of 22050: 0.5 s gives 11025 frames, 2 s gives 44100, 10
  // s gives 220500 and 60 s gives 1323000.
  EXPECT_EQ(s.nSilenceFrames, 11025u);
  EXPECT_EQ(s.nSuspendTime, 44100);
  EXPECT_EQ(s.nModeSwitchTime, 220500);
  EXPECT_EQ(s.nStopTime, 1323000);

  // 8-bit input with 16-bit levels: divided by 128, at least 1.
  ResetRunSettings();
  FileRun({.channels = 1, .bits = 8}, 44100);
  s.nSilenceMode = 4;
  s.bLevel16 = true;
  s.dSoundLevel = 300;
  s.dSilenceLevel = 100;
  ASSERT_TRUE(Run()) << Readable();
  // 300 / 128 = 2.34375 is kept as a fraction and only the report shows 2. 100 / 128 is about 0.78
  // and is raised to 1.
  EXPECT_DOUBLE_EQ(s.dSoundLevel, 300.0 / 128);
  EXPECT_EQ(s.dSilenceLevel, 1.0);
  EXPECT_TRUE(Printed("先頭無音部削除 レベル -> 2\n")) << Readable();

  // Stop on silence with a recorder: its own line.
  ResetRunSettings();
  FileRun();
  s.nSilenceMode = 5;
  s.bLevel16 = true;
  s.dSoundLevel = 500;
  s.hTarvokWnd = 1;
  ASSERT_TRUE(Run()) << Readable();
  EXPECT_TRUE(Printed("無音録音停止 レベル -> 500\n")) << Readable();

  // Plain stdout: switched off with one line in place of the mode lines,
  // times still converted.
  ResetRunSettings();
  FileRun();
  s.bStdout = true;
  s.nSilenceMode = 3;
  s.nStopTime = 2;
  ASSERT_TRUE(Run()) << Readable();
  EXPECT_EQ(s.nSilenceMode, 0);
  // The text runs from the buffer line to the block header, which proves that no mode line was
  // printed besides the notice.
  EXPECT_TRUE(Printed("バッファサイズ -> 256k\n出力がファイルでもパイプでもないため、無音部検知分割を行いません\n[block 1]"))
      << Readable();
  EXPECT_EQ(s.nStopTime, 88200);

  // Through a pipe it stays.
  ResetRunSettings();
  FileRun();
  s.bStdout = s.bPipeOut = true;
  s.nSilenceMode = 3;
  ASSERT_TRUE(Run()) << Readable();
  EXPECT_EQ(s.nSilenceMode, 3);
  EXPECT_TRUE(Printed("無音部検知分割実行(モード 2)\n")) << Readable();
}

TEST_F(CheckSettingsTest, SplitFirstPieceAndReport) {
  RunSettings& s = g_Settings;
  struct Case {
    const char* name;
    std::function<void(RunSettings&)> set;
    std::string lines;
    // The size in bytes of the first piece, which the check must place in nSplitBytes whichever
    // way the split was given.
    uint32_t first;
  };
  // Times become whole frames and then bytes: 0.5 s is 22050 frames x 4 = 88200 bytes, shown as 86
  // k, and 0.25 s is 44100 bytes, shown as 43 k. A size of 102400 bytes is reported as 102400 /
  // 176400 = 0.580499 s.
  const Case cases[] = {
      {"times",
       [](RunSettings& r) { r.dSplitTime[0] = 0.5; r.dSplitTime[1] = 0.25; },
       "時間指定ファイル分割\n[000] 0.500000 秒 (86 k byte)\n[001] 0.250000 秒 (43 k byte)\n", 88200},
      {"real size to a file is a plain size split",
       [](RunSettings& r) { r.bSplitRealSize = true; r.nSplitBytes = 102400; },
       "出力データサイズ指定ファイル分割 -> 0.580499 秒 (100 k byte)\n", 102400},
      {"byte list", [](RunSettings& r) { r.nSplitByteList[0] = 4000; r.nSplitByteList[1] = 8; },
       "バイト指定ファイル分割\n[000] 4000 byte\n[001] 8 byte\n", 4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRunSettings();
    FileRun();
    s.bSplit = true;
    // A leftover index that the check has to set back to 0, so that splitting begins with the
    // first piece.
    s.nSplitIndex = 5;
    c.set(s);
    ASSERT_TRUE(Run()) << Readable();
    EXPECT_TRUE(Printed(c.lines)) << Readable();
    EXPECT_EQ(s.nSplitBytes, c.first);
    EXPECT_EQ(s.nSplitIndex, 0);
    EXPECT_FALSE(s.bSplitRealSize);
  }

  // A pipe keeps the real-size mode.
  ResetRunSettings();
  FileRun();
  // Real-size splitting survives here because the output goes through a pipe; in the file case
  // above the flag is cleared and the size is treated as a plain one.
  s.bSplit = s.bSplitRealSize = s.bStdout = s.bPipeOut = true;
  s.nSplitBytes = 2048;
  ASSERT_TRUE(Run());
  EXPECT_TRUE(Printed("実ファイルサイズ指定ファイル分割 -> 2 k byte\n")) << Readable();
  EXPECT_TRUE(s.bSplitRealSize);

  // The sound device cannot be split.
  ResetRunSettings();
  FileRun();
  s.bSplit = s.bStdout = s.bWaveOut = true;
  s.dSplitTime[0] = 0.5;
  ASSERT_TRUE(Run());
  EXPECT_FALSE(s.bSplit);
  EXPECT_TRUE(Printed("バッファサイズ -> 256k\n出力がファイルでもパイプでもないため、ファイル分割を行いません\n[block 1]"))
      << Readable();
}

TEST_F(CheckSettingsTest, SplitSizesThatCannotWork) {
  // The number in brackets is the index, from 0, of the entry that is refused. A time of 1e-6 s is
  // about 0.04 of a frame, and 3 bytes are less than the 4-byte frame. The -8 is stored unsigned
  // as 4294967288 and must still be recognised as negative. In the case beyond any size the first
  // entry, 10 s, lies past the one-second input and is still accepted; only the infinite second
  // one is refused.
  const SettingsCase cases[] = {
      {"zero time (clock form)", [](RunSettings&) {},
       "[000] 分割サイズが 1 サンプルに満たないため分割できません\n"},
      {"a time below one frame", [](RunSettings& r) { r.dSplitTime[0] = 1e-6; },
       "[000] 分割サイズが 1 サンプルに満たないため分割できません\n"},
      {"non-increasing absolute times",
       [](RunSettings& r) { r.dSplitTime[0] = 0.5; r.dSplitTime[1] = -0.25; r.dSplitTime[2] = 0.5; },
       "[001] 分割サイズが 1 サンプルに満たないため分割できません\n"},
      {"equal absolute times inside the list",
       [](RunSettings& r) { r.dSplitTime[0] = 0.5; r.dSplitTime[2] = 0.5; },
       "[001] 分割サイズが 1 サンプルに満たないため分割できません\n"},
      {"beyond any size", [](RunSettings& r) { r.dSplitTime[0] = 10; r.dSplitTime[1] = HUGE_VAL; },
       "[001] 分割サイズが大きすぎるため分割できません\n"},
      {"negative byte entry",
       [](RunSettings& r) { r.nSplitByteList[0] = 4000; r.nSplitByteList[1] = static_cast<uint32_t>(-8); },
       "[001] 分割サイズに負の値が指定されています\n"},
      {"byte entry below one frame", [](RunSettings& r) { r.nSplitByteList[0] = 3; },
       "[000] 分割サイズが 1 サンプルに満たないため分割できません\n"},
  };
  ExpectRefused(cases, [](RunSettings& s) { s.bSplit = true; });
}

TEST_F(CheckSettingsTest, DerivedOutputSizes) {
  RunSettings& s = g_Settings;
  // 0.1 s of added silence on 11025 Hz mono 16-bit: 1102 frames.
  FileRun({.channels = 1, .rate = 11025}, 22050);
  s.dAddSpcHead = 0.1;
  s.dAddSpcTail = 0.5;
  s.dFadeIn = 0.1;
  ASSERT_TRUE(Run()) << Readable();
  EXPECT_EQ(s.nAddSpcHeadBytes, 2204u);
  // 0.5 s x 11025 is 5512.5 frames; the half frame is dropped, which leaves 5512 x 2 = 11024
  // bytes, so added silence never ends inside a sample.
  EXPECT_EQ(s.nAddSpcTailBytes, 11024u);
  EXPECT_EQ(s.nFadeInBytes, 2204u);
  EXPECT_EQ(s.nFadeOutBytes, 0u);

  // Mix-down halves the frame; fades count in output frames.
  ResetRunSettings();
  FileRun();
  s.bMix = true;
  s.dFadeOut = 0.5;
  ASSERT_TRUE(Run()) << Readable();
  EXPECT_EQ(s.OutFormat.nChannels, 1);
  EXPECT_EQ(s.OutFormat.nAvgBytesPerSec, 88200u);
  // 0.5 s is 22050 output frames of 2 bytes each; counted in the 4-byte input frames it would be
  // twice as much.
  EXPECT_EQ(s.nFadeOutBytes, 44100u);

  // No fade bytes for a stream, and no refusal however long the fade.
  ResetRunSettings();
  FileRun();
  s.bStdout = true;
  // Ten seconds on a one-second input would be refused for a file, as the refusal cases show for
  // much shorter fades.
  s.dFadeIn = s.dFadeOut = 10;
  ASSERT_TRUE(Run()) << Readable();
  EXPECT_EQ(s.nFadeInBytes, 0u);
  EXPECT_EQ(s.nFadeOutBytes, 0u);
}

TEST_F(CheckSettingsTest, ResamplingSetsRatesAndOutputFormat) {
  FileRun({.rate = 48000}, 192000);
  RunSettings& s = g_Settings;
  // Only the flag is set, so the 44100 Hz target is the value that a reset leaves.
  s.bResample = true;
  s.bMix = true;
  s.dAddSpcHead = 1;
  ASSERT_TRUE(Run()) << Readable();
  EXPECT_TRUE(Printed("リサンプリング 48000 -> 44100\n")) << Readable();
  EXPECT_EQ(s.nResampleSourceRate, 48000u);
  EXPECT_EQ(s.nResampleTargetRate, 44100u);
  EXPECT_EQ(s.dResampleRatio, 44100.0 / 48000.0);
  EXPECT_EQ(s.OutFormat.nSamplesPerSec, 44100u);
  EXPECT_EQ(s.OutFormat.nChannels, 1);
  EXPECT_EQ(s.OutFormat.nAvgBytesPerSec, 88200u);
  // One second of mono 16-bit at 44100 Hz is 88200 bytes; at the source rate it would have been
  // 96000.
  EXPECT_EQ(s.nAddSpcHeadBytes, 88200u) << "added silence is counted at the new rate";
}

TEST_F(CheckSettingsTest, AdaptiveTrainingNeedsTheFilterAndAFile) {
  FileRun();
  g_Settings.bAdpTrain = true;
  ASSERT_TRUE(Run());
  // Without the adaptive filter the training flag is cleared quietly and the run goes on; it is
  // not a refusal.
  EXPECT_FALSE(g_Settings.bAdpTrain);
  ResetRunSettings();
  FileRun();
  g_Settings.bAdp = g_Settings.bAdpTrain = true;
  ASSERT_TRUE(Run());
  EXPECT_TRUE(g_Settings.bAdpTrain);
}

TEST_F(CheckSettingsTest, InformationRunPrintsNothingAboutTheOutput) {
  FileRun({.channels = 1, .rate = 8000, .bits = 8}, 16000);
  g_Settings.bInfoOnly = true;
  g_Settings.szOutArg = g_Settings.szOutName = "";
  g_Settings.bText = g_Settings.bStdout = true;  // would be refused in a normal run
  ASSERT_TRUE(Run()) << Readable();
  // The whole text is compared, so any line about the output would fail the test. 16000 bytes at
  // 8000 bytes a second are 2.00 s, and a peak of 127 against a full scale of 128 gives 20
  // log10(127 / 128) = -0.068 dB.
  EXPECT_EQ(Readable(), "入力ファイル -> " + g_Settings.szInName +
                            "\n"
                            "\n入力ファイル情報\n"
                            "チャンネル -> 1\n"
                            "レート -> 8000 Hz\n"
                            "ビット -> 8 bit\n"
                            "データサイズ -> 16000 byte (0.02 Mbyte)\n"
                            "再生時間 -> 2.00 秒 \n"
                            "ヘッダサイズ -> 44 byte\n"
                            // The data bytes are 0, i.e. -128: full scale, 128 on average.
                            "ピーク値取得中…ピーク値: 127  (100.00 % , -0.068 dB)\n"
                            "平均音量取得中…平均音量: 0.000 dB\n"
                            "RMS 取得中…RMS: 0.000 dB\n"
                            // The step from silence to -1 at the start is all
                            // the K-weighting lets through, and it rings above
                            // the samples; 2 s hold no 3 s window.
                            "\nラウドネス\n"
                            "統合ラウドネス -> -26.09 LUFS\n"
                            "ラウドネスレンジ -> 0.00 LU\n"
                            "最大モーメンタリラウドネス -> -26.09 LUFS\n"
                            "最大ショートタームラウドネス -> -inf LUFS\n"
                            "トゥルーピーク -> 1.03 dBTP\n"
                            // A constant -128 is all floor, above every level
                            // in units; without its offset nothing is left.
                            "\n無音の検出\n"
                            "ノイズフロア -> 0.1 dBFS (16 bit 単位 16384)\n"
                            "音のレベル -> 0.1 dBFS (16 bit 単位 16384)\n"
                            "直流成分のずれでフロアが上がっています -> -autoofs で -100.0 dBFS\n"
                            "分割の例 -> なし (音とフロアの差が 6 dB 未満です)\n"
                            "\nフォーマット\n"
                            "サンプル形式 -> 8 bit 整数\n"
                            "コンテナ -> RIFF\n"
                            "フォーマットタグ -> 0x0001 PCM\n"
                            // Every sample is -128, full scale of 8 bits.
                            "\nチャンネル別レベル\n"
                            "ピーク -> 0.000 dBFS\n"
                            "RMS -> 0.000 dBFS\n");
}

// -headofs and -nosignal give a format no header vouches for: it gets the
// header reader's checks and messages.
TEST_F(CheckSettingsTest, GivenFormatsAreChecked) {
  struct Case {
    const char* name;
    bool headofs;
    uint32_t channels, rate, bits;
    // Holds the header size when headofs is set and the duration in seconds otherwise. It is
    // signed so that the table can carry the -1 cases.
    int32_t header_or_seconds;
    std::string message;  // empty: accepted
  };
  const Case cases[] = {
      {"three channels", true, 3, 44100, 16, 0, "指定されたフォーマット(3 channel,16 bit)には対応していません。\n"},
      {"12 bits", false, 2, 44100, 12, 1, "指定されたフォーマット(2 channel,12 bit)には対応していません。\n"},
      {"24 bits", false, 2, 96000, 24, 1, ""},
      {"rate 0", true, 2, 0, 16, 0,
       "指定されたサンプリング周波数(0 hz)には対応していません。\n対応するサンプリング周波数は 8000 から 384000 hz です。\n"},
      {"rate above 384000", false, 1, 384001, 16, 1,
       "指定されたサンプリング周波数(384001 hz)には対応していません。\n対応するサンプリング周波数は 8000 から 384000 hz です。\n"},
      {"odd rate", false, 1, 44000, 16, 1, ""},
      {"negative header", true, 2, 44100, 16, -1, "-headofs のヘッダサイズに負の値が指定されています\n"},
      {"negative duration", false, 2, 44100, 16, -1, "-nosignal の時間に負の値が指定されています\n"},
      // 192000 bytes a second: 22369 s are the most that fit in 32 bits;
      // the generated input goes on past them.
      {"duration beyond 32 bits", false, 2, 48000, 16, 22370, ""},
      {"duration at 32 bits", false, 2, 48000, 16, 22369, ""},
      {"raw file", true, 1, 8000, 8, 100, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRunSettings();
    RunSettings& s = g_Settings;
    s.InFormat = MakeWavFormat(c.channels, c.rate, c.bits);
    if (c.headofs) {
      s.bHeadOfs = true;
      // A header size of -1 arrives in this field as 4294967295, and the check must still report
      // it as negative.
      s.nHeaderSize = static_cast<uint32_t>(c.header_or_seconds);
      // The subtraction is done in 64 bits, because 2147483647 - (-1) would overflow an int.
      s.nDataSize = static_cast<uint64_t>(2147483647 - int64_t{c.header_or_seconds});
      dir_.Write("raw.pcm", std::string(1000, '\0'));
      UseNames(dir_.File("raw.pcm"), dir_.File("out.wav"));
    } else {
      s.bNoSignal = true;
      s.nNoSignalTime = c.header_or_seconds;
      // Multiplied in 64 bits: 22370 s x 192000 is 4295040000, just past the 32-bit maximum of
      // 4294967295, while 22369 s gives 4294848000 and still fits.
      s.nDataSize = uint64_t{s.InFormat.nAvgBytesPerSec} * static_cast<uint32_t>(c.header_or_seconds);
      s.bNoChkHdd = true;  // gigabytes of silence need not fit this disk
      UseNames("nosignal", dir_.File("out.wav"));
    }
    bool ok = Run();
    if (c.message.empty()) {
      EXPECT_TRUE(ok) << Readable();
      if (c.headofs) {
        EXPECT_FALSE(Printed("HDD")) << "no free-space check for raw input";
      }
    } else {
      EXPECT_FALSE(ok);
      std::string want = Cp932(c.message);
      ASSERT_GE(err_.size(), want.size());
      EXPECT_EQ(err_.substr(err_.size() - want.size()), want) << Readable();
    }
  }
}

TEST_F(CheckSettingsTest, SameNameMovesTheInputToItsBackup) {
  std::string in = Input("take.wav", {}, kSecond44k);
  // Ten bytes of old text, so the size checked below tells which of the two files ended up under
  // the backup name.
  dir_.Write("take.bkp", "old backup");
  UseNames(in, in);
  ASSERT_TRUE(Run()) << Readable();
  EXPECT_EQ(g_Settings.szInName, dir_.File("take.bkp"));
  EXPECT_FALSE(dir_.Exists("take.wav"));
  EXPECT_EQ(dir_.Read("take.bkp").size(), 44u + kSecond44k) << "the input, not the old backup";
  EXPECT_TRUE(Printed("出力ファイル -> " + in + "\n\n入力ファイル名と出力ファイル名が同じです。"
                      "\n入力ファイルを " + dir_.File("take.bkp") + " に変更しました。\n入力ファイル情報"))
      << Readable();
  EXPECT_TRUE(Printed("データサイズ -> 176400 byte")) << "the header is read from the backup";

  // A refusal later in the check leaves the input under its backup name.
  ResetRunSettings();
  std::string mono = Input("m.wav", {.channels = 1}, 100);
  UseNames(mono, mono);
  g_Settings.bMix = true;
  // Refused because a mono input cannot be mixed. That check needs the header, which is read only
  // after the rename, so the file has already been moved by then.
  EXPECT_FALSE(Run());
  EXPECT_TRUE(dir_.Exists("m.bkp"));
  EXPECT_FALSE(dir_.Exists("m.wav"));
}

TEST_F(CheckSettingsTest, BackupFailures) {
  // An input that already has the backup name is never deleted.
  std::string in = Input("x.bkp", {}, 400);
  // The backup name of x.bkp is x.bkp itself. Clearing an old backup out of the way first would
  // destroy the input, so the size of 444 bytes, 400 of data and 44 of header, must be unchanged
  // afterwards.
  UseNames(in, in);
  EXPECT_FALSE(Run());
  EXPECT_EQ(err_.substr(err_.size() - Cp932("\nファイル名の変更に失敗しました。\n").size()),
            Cp932("\nファイル名の変更に失敗しました。\n"))
      << Readable();
  EXPECT_EQ(dir_.Read("x.bkp").size(), 444u);

  // An input that cannot be moved.
  ResetRunSettings();
  // This file was never written, so the rename has nothing to move.
  UseNames(dir_.File("gone.wav"), dir_.File("gone.wav"));
  EXPECT_FALSE(Run());
  EXPECT_TRUE(Printed("\n入力ファイル名と出力ファイル名が同じです。\nファイル名の変更に失敗しました。\n"))
      << Readable();
}

TEST_F(CheckSettingsTest, OutputThatIsTheInputUnderAnotherName) {
  std::string in = Input("in.wav", {}, 400);
  struct Case {
    const char* name;
    std::string out;
    std::string mix;
  };
  // A hard link is the same file under an unrelated name, so comparing the path texts cannot
  // detect it.
  ASSERT_EQ(link(in.c_str(), dir_.File("hard.wav").c_str()), 0);
  Input("mix.wav", {}, 400);
  const Case cases[] = {
      {"spelt differently", dir_.path() + "/./in.wav", ""},
      {"hard link", dir_.File("hard.wav"), ""},
      {"mixing file", dir_.File("mix.wav"), dir_.File("mix.wav")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRunSettings();
    UseNames(in, c.out);
    if (!c.mix.empty()) {
      g_Settings.bMixFile = true;
      g_Settings.szMixFile = c.mix;
    }
    EXPECT_FALSE(Run());
    // The whole output is compared: the refusal comes right after the two names, before anything
    // about the input is reported, and no rename to a backup is announced.
    EXPECT_EQ(Readable(), "入力ファイル -> " + in + "\n出力ファイル -> " + c.out + "\nファイル " + c.out +
                              " を作成出来ません\n");
  }
  // The sizes are still header plus data, so neither input was emptied or moved by the refused
  // runs.
  EXPECT_EQ(dir_.Read("in.wav").size(), 444u);
  EXPECT_EQ(dir_.Read("mix.wav").size(), 444u);
}

TEST_F(CheckSettingsTest, FreeSpace) {
  EXPECT_GT(GetFreeDiskSpace(dir_.File("out.wav")), 0u);
  // A directory that does not exist (yet) is measured on the file system that
  // would hold it; creating the file reports it later.
  EXPECT_GT(GetFreeDiskSpace(dir_.File("no/such/dir/out.wav")), 0u);
  EXPECT_GT(GetFreeDiskSpace("/nonexistent-dir/x/out.wav"), 0u);
  // A directory that cannot be looked at (a link to itself) cannot be asked.
  ASSERT_EQ(symlink("loop", dir_.File("loop").c_str()), 0);
  const std::string unaskable = dir_.File("loop/out.wav");
  EXPECT_EQ(GetFreeDiskSpace(unaskable), 0u);

  // A file system that cannot be asked counts as full.
  FileRun();
  // Keeps the input that FileRun has just written and changes only the output path.
  UseNames(g_Settings.szInName, unaskable);
  EXPECT_FALSE(Run());
  // 176400 data bytes plus the 44-byte header are 176444, or 172 k when divided by 1024 and cut to
  // a whole number.
  EXPECT_TRUE(Printed("HDD 空き容量 = 0 k Byte\n必要な容量 = 172 k Byte\nハードディスクの容量が足りません。\n"))
      << Readable();
  // ... unless the check is off, or the output is a stream.
  ResetRunSettings();
  FileRun();
  UseNames(g_Settings.szInName, unaskable);
  g_Settings.bNoChkHdd = true;
  EXPECT_TRUE(Run()) << Readable();
  // With -mix the file holds half the bytes: 88200 + 44 = 86 k.
  ResetRunSettings();
  FileRun();
  UseNames(g_Settings.szInName, unaskable);
  g_Settings.bMix = true;
  EXPECT_FALSE(Run());
  EXPECT_TRUE(Printed("必要な容量 = 86 k Byte\n")) << Readable();
}

}  // namespace
}  // namespace sondrix
