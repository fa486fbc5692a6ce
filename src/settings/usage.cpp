#include "settings/usage.h"

#include "platform/console.h"
#include "platform/message.h"

namespace sondrix {
namespace {

constexpr const char* kReleaseDate = "2026-12-22";
#ifndef SONDRIX_BUILD_DATE
#define SONDRIX_BUILD_DATE "unknown"
#endif

// nullptr marks a pause. The lines are stored as they appear on the screen
// and written with MessageText, so "%1" needs no doubling here.
constexpr const char* kPause = nullptr;

constexpr const char* kUsageLines[] = {
    "書式 : sondrix [option] input.wav out.wav\n\n",
    "input.wav : 入力ファイル(標準入力 stdin,無音ファイル nosignal)\n",
    "out.wav : 出力ファイル(標準出力 stdout,音声再生 waveout)\n\n",
    "[オプション]\n",
    "-f file : 設定ファイル使用 (file: ファイル)\n",
    "-silent : 経過非表示\n",
    "-buf n : バッファサイズ (4<= n <= 1024 かつ 2 のべき乗) default: 256\n",
    "-cut n1 n2 : ファイル切り出し (n1 : 開始時間 n2 : 終了時間)\n",
    "-cuttail n1 n2 : 切り出し(後削除) (n1 : 開始時間 n2 : 削除する時間)\n",
    "-cutm n n11 n12 n21 n22 … : 多重切り出し (n : ブロック数)\n",
    "-nsat : 飽和チェックをしない\n",
    "-vol n : ボリューム調整 (0.1 <= n <= 100.0) default: 1\n",
    "-normal n : ピークノーマライズ (n : 正規化レベル 0.1 <= n <= 1.0)\n",
    "-normal_db db : ピークノーマライズ (db : 正規化レベル(デシベル))\n",
    "-normal_avg avg : 平均値ノーマライズ \n",
    "-normal_rms rms : RMS ノーマライズ \n",
    "-normal_avg_limit avg max length: 平均値ノーマライズ + リミッタ設定\n",
    kPause,
    "-normal_rms_limit rms max length: RMS ノーマライズ + リミッタ設定 \n",
    "-ofs n1 n2 : オフセット(直流成分)ずれ手動修正値  (n1:左  n2:右)\n",
    "-autoofs: オフセット(直流成分)ずれ自動補正\n",
    "-mix n : 左右ミキシング (0 <= n <= 100: 合成レベル)\n",
    "-mixfile l1 l2 \"file\" : ファイルミキシング (l1 l2: 合成レベル)\n",
    "-fin n : フェードイン (n : 時間 0.1 <= n <= 10)\n",
    "-fout n : フェードアウト (n : 時間 0.1 <= n <= 10)\n",
    "-adp : 適応フィルタ作動\n",
    "-adptrain : 適応フィルタ初期学習作動\n",
    "-adplate n : 遅延レベル  (1 <= n <= 10000) default: 100\n",
    "-adpln n : 適応フィルタ長 (3 <= n <= 1023 かつ 奇数) default: 127\n",
    "-adpout : 適応フィルタ特性出力\n",
    "-lpf n : Low  Pass Filter (n : 遮断周波数)\n",
    "-hpf n : High Pass Filter\n",
    "-bpf n1 n2 : Band Pass Filter (n1,n2 : 遮断周波数(低),(高))\n",
    "-bsf n1 n2 : Band Stop Filter\n",
    "-firln n : FIR フィルタ長 (3 <= n <= 1023 かつ 奇数) default: 63\n",
    "-db n : 阻止域での減衰量(db) default: 150\n",
    "-firout : FIR フィルタ特性出力\n",
    "-iir_lpf n : IIR 型 Low  Pass Filter (n : 遮断周波数)\n",
    "-iir_hpf n : IIR 型 High  Pass Filter (n : 遮断周波数)\n",
    "-iir_bpf n : IIR 型 Band  Pass Filter (n1,n2 : 遮断周波数)\n",
    kPause,
    "-iirout : IIR フィルタ特性出力\n",
    "-demp : ディエンファシス\n",
    "-eq n l1 l2 ... : イコライザ作動(n: 帯域分割数 l1,l2..: レベル\n",
    "-eqlog : 対数軸使用\n",
    "-eqln n : イコライザフィルタ長 (3 <= n <= 1023 かつ 奇数) default: 63\n",
    "-eqout : イコライザ特性出力\n",
    "-dyn x y m : コンプレッサ作動(x,y,m: ダイナミック特性\n",
    "-dynout : コンプレッサ特性出力\n",
    "-med : メジアンフィルタ作動\n",
    "-medln n : メジアンフィルタ長 (3 <= n <= 1023) default: 10\n",
    "-mdct l a : MDCT フィルタ(l: 適用レベル a: しきい値)\n",
    "-mdctln n : MDCT フィルタ長 (64 <= n <= 8192) default: 2048\n",
    "-pipeout \"command\" : パイプ出力コマンド設定\n",
    "-pipebuf n : パイプバッファサイズ default: 512\n",
    "-device n : 再生サウンドデバイス\n",
    "-headcutting n : 先頭の無音部カット n: レベル\n",
    "-nosound t n : 無音部検知分割 t: 秒 n: レベル\n",
    "-nosound_detail m t n1 n2 : 無音部検知詳細版 m: モード t: 秒 n1,n2: レベル\n",
    "-nosound_detail2 m t n1 n2 tt1 tt2 tt3 : 無音部検知詳細版2\n",
    "-nosound_stop t n : 無音録音停止 t: 秒 n: レベル\n",
    "-outfile \"file\" : 出力ファイル名設定\n",
    "-split t: 時間指定分割 t: 時間\n",
    kPause,
    "-split2 n t1 t2 ...: 時間指定分割 n: 分割数 t1,t2..: 時間\n",
    "-split3 n t1 t2 ...: 時間指定分割 n: 分割数 t1,t2..: 時間\n",
    "-splitkbyte n: 出力データサイズ指定分割 n: バイト\n",
    "-splitkbr n: 実ファイルサイズ指定分割 n: バイト\n",
    "-headofs n1 n2 n3 n4 : ヘッダオフセット : サイズ,hz,chn,bit\n",
    "-phinv : 位相逆転\n",
    "-rsmp: リサンプリング\n",
    "-text : テキスト出力\n",
    "-info : ファイル情報表示\n",
    "-endless : エンドレスモード\n",
    "-addspc t1 t2 : 無音部付加 t1,t2: 前/後時間\n",
    "-addsin n f1 d1 p1 ... : サイン波合成 n: 数 f,d,p: hz,db,度\n",
    "-nosignal t freq chn bit: 無音ファイル設定 t: 秒\n",
    "-udef1 \"comment\" : ユーザー定義文字列1(%1)\n",
    "-udef2 \"comment\" : ユーザー定義文字列2(%2)\n",
    "-udef3 \"comment\" : ユーザー定義文字列3(%3)\n",
    "-exec \"command\" : 処理後実行コマンド設定\n",
    "-exec_nowin \"command\" : 処理後実行コマンド設定(同ウィンドウ)\n",
    "-del : 処理後入力ファイル削除\n",
    "-nochkhdd : ハードディスク空き容量チェック省略\n",
};

void PrintBannerTo(MessageStream stream) {
  MessageTo(stream, "\nsondrix %s (%s)\nWAV 音声ファイル処理プログラム\n\n", SONDRIX_VERSION, kReleaseDate);
}

// The pauses page the text in a console window; the help asked for on
// standard output never waits (it may be going into a pager or a file).
void PrintUsageTo(MessageStream stream, bool pause) {
  PrintBannerTo(stream);
  for (const char* line : kUsageLines) {
    if (line != kPause) {
      MessageTextTo(stream, line);
    } else if (pause) {
      WaitForKey();
    }
  }
}

}  // namespace

void PrintBanner() { PrintBannerTo(MessageStream::kStderr); }

void WaitForKey() {
  Message("\n--エンターキーを押して下さい--\n");
  ReadStdinByte();
}

void PrintUsage() { PrintUsageTo(MessageStream::kStderr, true); }

bool AnswerHelpOrVersion(int argc, char** argv) {
  if (argc != 2) return false;
  const std::string_view arg = argv[1];
  if (arg == kVersionOption) {
    MessageTo(MessageStream::kStdout, "sondrix %s (ビルド %s)\n", SONDRIX_VERSION, SONDRIX_BUILD_DATE);
    return true;
  }
  for (std::string_view help : kHelpOptions) {
    if (arg == help) {
      PrintUsageTo(MessageStream::kStdout, false);
      return true;
    }
  }
  return false;
}

}  // namespace sondrix
