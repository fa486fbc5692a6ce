/*
 * Prints the banner and the option help, and answers a command line that asks only for the help or
 * the version. PrintBannerTo and PrintUsageTo do the writing on a stream they are given; the
 * public functions choose that stream and whether to pause. PrintBanner and the two PrintUsage
 * functions use standard error, while AnswerHelpOrVersion uses standard output and returns true
 * once it has answered. The help is one table walked from top to bottom, in which null entries
 * mark the places to wait for a key. Nothing is remembered between calls.
 */
#include "settings/usage.h"

#include "platform/console.h"
#include "platform/message.h"

namespace sondrix {
namespace {

// The one date the program shows, in the banner and for --version.
constexpr const char* kReleaseDate = "2026-12-22";

// nullptr marks a pause. The lines are stored as they appear on the screen
// and written with MessageText (in the message language), so "%1" needs no
// doubling here.
constexpr const char* kPause = nullptr;

// The array holds the untranslated texts as constants; PrintUsageTo looks up each translation when
// it prints. Every text brings its own line feed, since none is added on output. Adding or
// removing a kPause changes how often PrintUsage waits, which usage.h states as three.
constexpr const char* kUsageLines[] = {
    N_("書式 : sondrix [option] input.wav out.wav\n\n"),
    N_("input.wav : 入力ファイル(標準入力 stdin,無音ファイル nosignal)\n"),
    N_("out.wav : 出力ファイル(標準出力 stdout,音声再生 waveout)\n\n"),
    N_("[オプション]\n"),
    N_("-f file : 設定ファイル使用 (file: ファイル)\n"),
    N_("-silent : 経過非表示\n"),
    N_("-q : 警告とエラーのみ表示\n"),
    N_("-buf n : バッファサイズ (4<= n <= 1024 かつ 2 のべき乗) default: 256\n"),
    N_("-cut n1 n2 : ファイル切り出し (n1 : 開始時間 n2 : 終了時間)\n"),
    N_("-cuttail n1 n2 : 切り出し(後削除) (n1 : 開始時間 n2 : 削除する時間)\n"),
    N_("-cutm n n11 n12 n21 n22 … : 多重切り出し (n : ブロック数)\n"),
    N_("-nsat : 飽和チェックをしない\n"),
    N_("-vol n : ボリューム調整 (0.1 <= n <= 100.0) default: 1\n"),
    N_("-normal n : ピークノーマライズ (n : 正規化レベル 0.1 <= n <= 1.0)\n"),
    N_("-normal_db db : ピークノーマライズ (db : 正規化レベル(デシベル))\n"),
    N_("-normal_avg avg : 平均値ノーマライズ \n"),
    N_("-normal_rms rms : RMS ノーマライズ \n"),
    N_("-normal_avg_limit avg max length: 平均値ノーマライズ + リミッタ設定\n"),
    kPause,
    N_("-normal_rms_limit rms max length: RMS ノーマライズ + リミッタ設定 \n"),
    N_("-normal_lufs lufs : ラウドネスノーマライズ (lufs : 統合ラウドネスの目標 -70 <= lufs <= 0)\n"),
    N_("-truepeak dbtp : -normal_lufs のトゥルーピーク上限 default: -1.0\n"),
    N_("-ofs n1 n2 : オフセット(直流成分)ずれ手動修正値  (n1:左  n2:右)\n"),
    N_("-autoofs: オフセット(直流成分)ずれ自動補正\n"),
    N_("-mix n : 左右ミキシング (0 <= n <= 100: 合成レベル)\n"),
    N_("-mixfile l1 l2 \"file\" : ファイルミキシング (l1 l2: 合成レベル)\n"),
    N_("-fin n : フェードイン (n : 時間 0.1 <= n <= 10)\n"),
    N_("-fout n : フェードアウト (n : 時間 0.1 <= n <= 10)\n"),
    N_("-adp : 適応フィルタ作動\n"),
    N_("-adptrain : 適応フィルタ初期学習作動\n"),
    N_("-adplate n : 遅延レベル  (1 <= n <= 10000) default: 100\n"),
    N_("-adpln n : 適応フィルタ長 (3 <= n <= 1023 かつ 奇数) default: 127\n"),
    N_("-adpout : 適応フィルタ特性出力\n"),
    N_("-lpf n : Low  Pass Filter (n : 遮断周波数)\n"),
    N_("-hpf n : High Pass Filter\n"),
    N_("-bpf n1 n2 : Band Pass Filter (n1,n2 : 遮断周波数(低),(高))\n"),
    N_("-bsf n1 n2 : Band Stop Filter\n"),
    N_("-firln n : FIR フィルタ長 (3 <= n <= 1023 かつ 奇数) default: 63\n"),
    N_("-db n : 阻止域での減衰量(db) default: 150\n"),
    N_("-firout : FIR フィルタ特性出力\n"),
    N_("-iir_lpf n : IIR 型 Low  Pass Filter (n : 遮断周波数)\n"),
    N_("-iir_hpf n : IIR 型 High  Pass Filter (n : 遮断周波数)\n"),
    N_("-iir_bpf n : IIR 型 Band  Pass Filter (n1,n2 : 遮断周波数)\n"),
    kPause,
    N_("-iirout : IIR フィルタ特性出力\n"),
    N_("-demp : ディエンファシス\n"),
    N_("-eq n l1 l2 ... : イコライザ作動(n: 帯域分割数 l1,l2..: レベル\n"),
    N_("-eqlog : 対数軸使用\n"),
    N_("-eqln n : イコライザフィルタ長 (3 <= n <= 1023 かつ 奇数) default: 63\n"),
    N_("-eqout : イコライザ特性出力\n"),
    N_("-dyn x y m : コンプレッサ作動(x,y,m: ダイナミック特性\n"),
    N_("-dynout : コンプレッサ特性出力\n"),
    N_("-med : メジアンフィルタ作動\n"),
    N_("-medln n : メジアンフィルタ長 (3 <= n <= 1023) default: 10\n"),
    N_("-mdct l a : MDCT フィルタ(l: 適用レベル a: しきい値)\n"),
    N_("-mdctln n : MDCT フィルタ長 (64 <= n <= 8192) default: 2048\n"),
    N_("-pipeout \"command\" : パイプ出力コマンド設定\n"),
    N_("-pipebuf n : パイプバッファサイズ default: 512\n"),
    N_("-device n : 再生サウンドデバイス\n"),
    N_("-headcutting n : 先頭の無音部カット n: レベル\n"),
    N_("-nosound t n : 無音部検知分割 t: 秒 n: レベル\n"),
    N_("-nosound_detail m t n1 n2 : 無音部検知詳細版 m: モード t: 秒 n1,n2: レベル\n"),
    N_("-nosound_detail2 m t n1 n2 tt1 tt2 tt3 : 無音部検知詳細版2\n"),
    N_("-nosound_stop t n : 無音録音停止 t: 秒 n: レベル\n"),
    N_("-dryrun : 分割の試行 (切れ目の一覧のみ、ファイルは書き込まない)\n"),
    N_("-levelplot file : レベルと切れ目の図 (SVG) 出力\n"),
    N_("-outfile \"file\" : 出力ファイル名設定\n"),
    N_("-split t: 時間指定分割 t: 時間\n"),
    kPause,
    N_("-split2 n t1 t2 ...: 時間指定分割 n: 分割数 t1,t2..: 時間\n"),
    N_("-split3 n t1 t2 ...: 時間指定分割 n: 分割数 t1,t2..: 時間\n"),
    N_("-splitkbyte n: 出力データサイズ指定分割 n: バイト\n"),
    N_("-splitkbr n: 実ファイルサイズ指定分割 n: バイト\n"),
    N_("-headofs n1 n2 n3 n4 : ヘッダオフセット : サイズ,hz,chn,bit\n"),
    N_("-phinv : 位相逆転\n"),
    N_("-rsmp: リサンプリング\n"),
    N_("-rate hz : 周波数変換 hz: 出力周波数\n"),
    N_("-text : テキスト出力\n"),
    N_("-bits f : 出力サンプル形式 f: 8 16 24 32 32f 64f (u8 s16 s24 s32 f32 f64)\n"),
    N_("-nodither : -bits で狭くする時のディザを行わない\n"),
    N_("-info : ファイル情報表示\n"),
    N_("-endless : エンドレスモード\n"),
    N_("-addspc t1 t2 : 無音部付加 t1,t2: 前/後時間\n"),
    N_("-addsin n f1 d1 p1 ... : サイン波合成 n: 数 f,d,p: hz,db,度\n"),
    N_("-nosignal t freq chn bit: 無音ファイル設定 t: 秒\n"),
    N_("-udef1 \"comment\" : ユーザー定義文字列1(%1)\n"),
    N_("-udef2 \"comment\" : ユーザー定義文字列2(%2)\n"),
    N_("-udef3 \"comment\" : ユーザー定義文字列3(%3)\n"),
    N_("-exec \"command\" : 処理後実行コマンド設定\n"),
    N_("-exec_nowin \"command\" : 処理後実行コマンド設定(同ウィンドウ)\n"),
    N_("-del : 処理後入力ファイル削除\n"),
    N_("-nochkhdd : ハードディスク空き容量チェック省略\n"),
};

void PrintBannerTo(MessageStream stream) {
  // Unlike the help lines, this text is a format with arguments, so a literal percent sign in it
  // would have to be doubled.
  MessageTo(stream, "\nsondrix %s (%s)\nWAV 音声ファイル処理プログラム\n\n", SONDRIX_VERSION, kReleaseDate);
}

// The pauses page the text in a console window; the help asked for on
// standard output never waits (it may be going into a pager or a file).
void PrintUsageTo(MessageStream stream, bool pause) {
  PrintBannerTo(stream);
  for (const char* line : kUsageLines) {
    // This compares pointers, not text: a null entry must be caught here, before it could reach
    // Translate. When pause is false such an entry matches neither branch and prints nothing.
    if (line != kPause) {
      MessageTextTo(stream, Translate(line));
    } else if (pause) {
      // The prompt does not follow the stream parameter; WaitForKey chooses its own output and
      // reads standard input.
      WaitForKey();
    }
  }
}

}  // namespace

// Standard output may carry the audio itself (output name stdout), so the banner on standard error
// stays out of that data.
void PrintBanner() { PrintBannerTo(MessageStream::kStderr); }

// Takes one byte from standard input and drops it, so it must not be called while the audio is
// being read from there. Further characters typed before Enter are not consumed by this call and
// can satisfy the next wait.
void WaitForKey() {
  Message("\n--エンターキーを押して下さい--\n");
  ReadStdinByte();
}

void PrintUsage() { PrintUsageTo(MessageStream::kStderr, true); }

// Standard input is left untouched here, because the kPause entries are passed over.
void PrintUsageUnpaged() { PrintUsageTo(MessageStream::kStderr, false); }

bool AnswerHelpOrVersion(int argc, char** argv) {
  // The program name counts as one, so exactly one argument is required, and argv[1] is known to
  // exist below. "sondrix -h" gives 2 and goes on; "sondrix -h out.wav" gives 3 and is left to the
  // option parser.
  if (argc != 2) return false;
  const std::string_view arg = argv[1];
  if (arg == kVersionOption) {
    MessageTo(MessageStream::kStdout, "sondrix %s (%s)\n", SONDRIX_VERSION, kReleaseDate);
    return true;
  }
  // A further spelling of the help option needs only an entry in kHelpOptions. The match is exact
  // and case-sensitive: "--HELP" is not answered.
  for (std::string_view help : kHelpOptions) {
    if (arg == help) {
      PrintUsageTo(MessageStream::kStdout, false);
      return true;
    }
  }
  // A single argument that is none of these, such as a lone file name, is left to the caller.
  return false;
}

}  // namespace sondrix
