#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>


#include "support/cli_runner.h"
#include "support/encoding.h"

namespace sondrix::test {
namespace {

// The line breaks at both ends belong to the prompt. Erasing the whole string therefore joins the
// option lines around it with no blank line left between them.
const std::string kPrompt = "\n--エンターキーを押して下さい--\n";
// SONDRIX_VERSION is joined to its neighbours as a literal, so it has to be defined as a quoted
// string. The banner's date is compared literally, unlike the one in the --version line, where
// only the form is checked.
const std::string kBanner = "\nsondrix " SONDRIX_VERSION " (2026-12-22)\nWAV 音声ファイル処理プログラム\n\n";

// The whole help as the user sees it, the three key prompts included.
std::string ExpectedUsage();

// The help asked for with --help: the same text without the prompts.
std::string ExpectedHelp() {
  std::string text = ExpectedUsage();
  // The search starts again from the front after each erase and ends when no prompt is left: three
  // erasures, then a fourth find that returns npos.
  for (size_t at; (at = text.find(kPrompt)) != std::string::npos;) text.erase(at, kPrompt.size());
  return text;
}

std::string ExpectedUsage() {
  return kBanner +
    "書式 : sondrix [option] input.wav out.wav\n\n" +
    "input.wav : 入力ファイル(標準入力 stdin,無音ファイル nosignal)\n" +
    "out.wav : 出力ファイル(標準出力 stdout,音声再生 waveout)\n\n" +
    "[オプション]\n" +
    "-f file : 設定ファイル使用 (file: ファイル)\n" +
    "-silent : 経過非表示\n" +
    "-q : 警告とエラーのみ表示\n" +
    "-buf n : バッファサイズ (4<= n <= 1024 かつ 2 のべき乗) default: 256\n" +
    "-cut n1 n2 : ファイル切り出し (n1 : 開始時間 n2 : 終了時間)\n" +
    "-cuttail n1 n2 : 切り出し(後削除) (n1 : 開始時間 n2 : 削除する時間)\n" +
    "-cutm n n11 n12 n21 n22 … : 多重切り出し (n : ブロック数)\n" +
    "-nsat : 飽和チェックをしない\n" +
    "-vol n : ボリューム調整 (0.1 <= n <= 100.0) default: 1\n" +
    "-normal n : ピークノーマライズ (n : 正規化レベル 0.1 <= n <= 1.0)\n" +
    "-normal_db db : ピークノーマライズ (db : 正規化レベル(デシベル))\n" +
    "-normal_avg avg : 平均値ノーマライズ \n" +
    "-normal_rms rms : RMS ノーマライズ \n" +
    "-normal_avg_limit avg max length: 平均値ノーマライズ + リミッタ設定\n" +
    kPrompt +
    "-normal_rms_limit rms max length: RMS ノーマライズ + リミッタ設定 \n" +
    "-normal_lufs lufs : ラウドネスノーマライズ (lufs : 統合ラウドネスの目標 -70 <= lufs <= 0)\n" +
    "-truepeak dbtp : -normal_lufs のトゥルーピーク上限 default: -1.0\n" +
    "-ofs n1 n2 : オフセット(直流成分)ずれ手動修正値  (n1:左  n2:右)\n" +
    "-autoofs: オフセット(直流成分)ずれ自動補正\n" +
    "-mix n : 左右ミキシング (0 <= n <= 100: 合成レベル)\n" +
    "-mixfile l1 l2 \"file\" : ファイルミキシング (l1 l2: 合成レベル)\n" +
    "-fin n : フェードイン (n : 時間 0.1 <= n <= 10)\n" +
    "-fout n : フェードアウト (n : 時間 0.1 <= n <= 10)\n" +
    "-adp : 適応フィルタ作動\n" +
    "-adptrain : 適応フィルタ初期学習作動\n" +
    "-adplate n : 遅延レベル  (1 <= n <= 10000) default: 100\n" +
    "-adpln n : 適応フィルタ長 (3 <= n <= 1023 かつ 奇数) default: 127\n" +
    "-adpout : 適応フィルタ特性出力\n" +
    "-lpf n : Low  Pass Filter (n : 遮断周波数)\n" +
    "-hpf n : High Pass Filter\n" +
    "-bpf n1 n2 : Band Pass Filter (n1,n2 : 遮断周波数(低),(高))\n" +
    "-bsf n1 n2 : Band Stop Filter\n" +
    "-firln n : FIR フィルタ長 (3 <= n <= 1023 かつ 奇数) default: 63\n" +
    "-db n : 阻止域での減衰量(db) default: 150\n" +
    "-firout : FIR フィルタ特性出力\n" +
    "-iir_lpf n : IIR 型 Low  Pass Filter (n : 遮断周波数)\n" +
    "-iir_hpf n : IIR 型 High  Pass Filter (n : 遮断周波数)\n" +
    "-iir_bpf n : IIR 型 Band  Pass Filter (n1,n2 : 遮断周波数)\n" +
    kPrompt +
    "-iirout : IIR フィルタ特性出力\n" +
    "-demp : ディエンファシス\n" +
    "-eq n l1 l2 ... : イコライザ作動(n: 帯域分割数 l1,l2..: レベル\n" +
    "-eqlog : 対数軸使用\n" +
    "-eqln n : イコライザフィルタ長 (3 <= n <= 1023 かつ 奇数) default: 63\n" +
    "-eqout : イコライザ特性出力\n" +
    "-dyn x y m : コンプレッサ作動(x,y,m: ダイナミック特性\n" +
    "-dynout : コンプレッサ特性出力\n" +
    "-med : メジアンフィルタ作動\n" +
    "-medln n : メジアンフィルタ長 (3 <= n <= 1023) default: 10\n" +
    "-mdct l a : MDCT フィルタ(l: 適用レベル a: しきい値)\n" +
    "-mdctln n : MDCT フィルタ長 (64 <= n <= 8192) default: 2048\n" +
    "-pipeout \"command\" : パイプ出力コマンド設定\n" +
    "-pipebuf n : パイプバッファサイズ default: 512\n" +
    "-device n : 再生サウンドデバイス\n" +
    "-headcutting n : 先頭の無音部カット n: レベル\n" +
    "-nosound t n : 無音部検知分割 t: 秒 n: レベル\n" +
    "-nosound_detail m t n1 n2 : 無音部検知詳細版 m: モード t: 秒 n1,n2: レベル\n" +
    "-nosound_detail2 m t n1 n2 tt1 tt2 tt3 : 無音部検知詳細版2\n" +
    "-nosound_stop t n : 無音録音停止 t: 秒 n: レベル\n" +
    "-dryrun : 分割の試行 (切れ目の一覧のみ、ファイルは書き込まない)\n" +
    "-levelplot file : レベルと切れ目の図 (SVG) 出力\n" +
    "-outfile \"file\" : 出力ファイル名設定\n" +
    "-split t: 時間指定分割 t: 時間\n" +
    kPrompt +
    "-split2 n t1 t2 ...: 時間指定分割 n: 分割数 t1,t2..: 時間\n" +
    "-split3 n t1 t2 ...: 時間指定分割 n: 分割数 t1,t2..: 時間\n" +
    "-splitkbyte n: 出力データサイズ指定分割 n: バイト\n" +
    "-splitkbr n: 実ファイルサイズ指定分割 n: バイト\n" +
    "-headofs n1 n2 n3 n4 : ヘッダオフセット : サイズ,hz,chn,bit\n" +
    "-phinv : 位相逆転\n" +
    "-rsmp: リサンプリング\n" +
    "-rate hz : 周波数変換 hz: 出力周波数\n" +
    "-text : テキスト出力\n" +
    "-bits f : 出力サンプル形式 f: 8 16 24 32 32f 64f (u8 s16 s24 s32 f32 f64)\n" +
    "-nodither : -bits で狭くする時のディザを行わない\n" +
    "-info : ファイル情報表示\n" +
    "-endless : エンドレスモード\n" +
    "-addspc t1 t2 : 無音部付加 t1,t2: 前/後時間\n" +
    "-addsin n f1 d1 p1 ... : サイン波合成 n: 数 f,d,p: hz,db,度\n" +
    "-nosignal t freq chn bit: 無音ファイル設定 t: 秒\n" +
    "-udef1 \"comment\" : ユーザー定義文字列1(%1)\n" +
    "-udef2 \"comment\" : ユーザー定義文字列2(%2)\n" +
    "-udef3 \"comment\" : ユーザー定義文字列3(%3)\n" +
    "-exec \"command\" : 処理後実行コマンド設定\n" +
    "-exec_nowin \"command\" : 処理後実行コマンド設定(同ウィンドウ)\n" +
    "-del : 処理後入力ファイル削除\n" +
    "-nochkhdd : ハードディスク空き容量チェック省略\n";
}

// The Windows console program pages the usage of a wrong command line; on
// Linux a wrong command line gets one line naming the fault and the pointer
// to the help, and nothing waits for a key.
bool PagedUsage() { return UnderWrapper(); }

const std::string kTryHelp = "詳しくは 'sondrix --help' を見て下さい\n";

TEST(Usage, NoArgumentsPrintsTheWholeHelpAndFails) {
  TempDir dir;
  RunResult r = RunSondrix(dir, {}, {.stdin_data = "\n\n\n"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(r.err, Cp932(PagedUsage() ? ExpectedUsage() : ExpectedHelp())) << FromCp932(r.err);
}

TEST(Usage, EndOfInputDoesNotHangThePauses) {
  TempDir dir;
  RunResult r = RunSondrix(dir, {}, {.close_stdin = true, .timeout_seconds = 20});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, Cp932(PagedUsage() ? ExpectedUsage() : ExpectedHelp()));
}

// Each wrong command line, and the one line that names what is wrong with it.
TEST(Usage, WrongCommandLineNamesItsFaultInOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string line;  // before kTryHelp
  } cases[] = {
      // The entry is printed as text, never used as a format.
      {{"-lpf", "8000", "-x%n%s", "in.wav", "out.wav"}, "sondrix: '-x%n%s' は不明なオプションです\n"},
      {{"-normal_lfus", "in.wav", "out.wav"}, "sondrix: '-normal_lfus' は不明なオプションです\n"},
      {{"-h", "in.wav", "out.wav"}, "sondrix: '-h' は不明なオプションです\n"},
      {{"in.wav"}, "sondrix: 出力ファイル名がありません\n"},
      {{"-vol", "in.wav", "out.wav"},
       "sondrix: オプション -vol は値を 1 個取り、その後に入力と出力のファイル名が必要です\n"},
      {{"-eq", "2", "1", "in.wav", "out.wav"},
       "sondrix: オプション -eq は値を 3 個取り、その後に入力と出力のファイル名が必要です\n"},
      {{"-bpf", "100", "in.wav", "out.wav"},
       "sondrix: オプション -bpf は値を 2 個取り、その後に入力と出力のファイル名が必要です\n"},
      {{"-info"}, "sondrix: -info の後に入力ファイル名がありません\n"},
      {{"-silent", "-info"}, "sondrix: -info の後に入力ファイル名がありません\n"},
      {{"a.wav", "b.wav", "c.wav"},
       "sondrix: 'a.wav' はオプションではありません(入力と出力のファイル名は最後の 2 語です)\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    RunResult r = RunSondrix(dir, c.args, {.stdin_data = "\n\n\n\n"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(r.out.empty());
    if (PagedUsage()) {
      EXPECT_TRUE(EndsWith(r, ExpectedUsage())) << FromCp932(r.err);
    } else {
      EXPECT_EQ(r.err, Cp932(c.line + kTryHelp)) << FromCp932(r.err);
    }
  }
}

TEST(Usage, ConsoleUnknownOptionShowsItsMessageAndPromptFirst) {
  if (!PagedUsage()) GTEST_SKIP() << "only the Windows console program pages the usage";
  TempDir dir;
  RunResult r = RunSondrix(dir, {"-lpf", "8000", "-x%n%s", "in.wav", "out.wav"}, {.stdin_data = "\n\n\n\n"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, Cp932("sondrix:[-x%n%s] は不正なオプションです\n" + kPrompt + ExpectedUsage()))
      << FromCp932(r.err);
  r = RunSondrix(dir, {"-vol", "in.wav", "out.wav"}, {.stdin_data = "\n\n\n"});
  EXPECT_EQ(r.err, Cp932(ExpectedUsage())) << FromCp932(r.err);
}

// A mistyped option on a terminal, where a key wait would block: the run
// ends by itself with its one line.
TEST(Usage, MistypedOptionOnATerminalReturnsAtOnce) {
  SONDRIX_SKIP_UNDER_WRAPPER("the Windows console program waits for Enter, as specified");
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  const int pid = StartSondrix({"-normal_lfus", "rec.wav", "out.wav"}, slave, slave, slave);
  close(slave);
  // A run that waits for a key is still there after ten seconds; then it is
  // killed so the test ends either way.
  int status = 0;
  bool ended = false;
  for (int k = 0; k < 1000 && !ended; ++k) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) usleep(10000);
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  std::string text;
  char buf[4096];
  for (ssize_t got; (got = read(master, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(got));
  close(master);
  ASSERT_TRUE(ended) << "still waiting after 10 s:\n" << FromCp932(text);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(Contains(text, "sondrix: '-normal_lfus' は不明なオプションです\r\n")) << FromCp932(text);
  EXPECT_FALSE(Contains(text, "エンターキー")) << FromCp932(text);
}

TEST(Usage, HelpAsTheOnlyArgumentGoesToStdoutWithoutPauses) {
  TempDir dir;
  for (const char* arg : {"--help", "-h"}) {
    // No input at all: a pause would read its end and go on, so the text
    // itself shows whether one was made.
    RunResult r = RunSondrix(dir, {arg}, {.close_stdin = true});
    EXPECT_EQ(r.exit_status, 0) << arg;
    EXPECT_EQ(r.err, "") << arg;
    EXPECT_EQ(r.out, Cp932(ExpectedHelp())) << arg << "\n" << FromCp932(r.out);
  }
}

// In English too: the same text as the usage of a wrong command line, less
// its prompts.
TEST(Usage, HelpFollowsTheMessageLanguage) {
  TempDir dir;
  const std::vector<std::string>& english = kEnglishEnv;
  RunResult help = RunSondrix(dir, {"--help"}, {.close_stdin = true, .env = english});
  RunResult usage = RunSondrix(dir, {}, {.stdin_data = "\n\n\n", .env = english});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.out.find("Usage: sondrix [option] input.wav out.wav"), std::string::npos) << help.out;
  const std::string prompt = "\n--press Enter--\n";
  std::string expected = usage.err;
  for (size_t at; (at = expected.find(prompt)) != std::string::npos;) expected.erase(at, prompt.size());
  EXPECT_EQ(help.out, expected);
  if (PagedUsage()) {
    EXPECT_NE(expected, usage.err);  // the prompts were there to take out
  }
}

// One line, with the date of the banner: the program shows one date.
TEST(Usage, VersionIsTheBannersLine) {
  TempDir dir;
  RunResult r = RunSondrix(dir, {"--version"}, {.close_stdin = true});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "sondrix " SONDRIX_VERSION " (2026-12-22)\n");
  EXPECT_EQ(kBanner.find(r.out), 1u);  // after the banner's empty line
}

// Among other words they are what they always were: an unknown option (in
// the cases above), or a file name.
TEST(Usage, VersionAmongOtherWordsIsAName) {
  TempDir dir;
  RunResult r = RunSondrix(dir, {"-silent", "--version"}, {.stdin_data = "\n\n\n"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_TRUE(Contains(r, "出力ファイル -> --version")) << FromCp932(r.err);
}

}  // namespace
}  // namespace sondrix::test
