/*
 * Prints split records as a table, turning frame counts into clock times at the one rate passed in
 * and each end cause into a translated word.
 */
#include "segment/piece_log.h"

#include <cinttypes>
#include <cstdio>

#include "platform/message.h"

namespace sondrix {
namespace {

const char* EndText(PieceEnd end) {
  switch (end) {
    case PieceEnd::kSilence:
      return Translate(N_("無音"));
    case PieceEnd::kSize:
      return Translate(N_("サイズ"));
    case PieceEnd::kTime:
      return Translate(N_("時間"));
    case PieceEnd::kList:
      return Translate(N_("リスト"));
    case PieceEnd::kEndOfInput:
      break;
  }
  // Reached by kEndOfInput and by a value outside the enum, so there is text for either.
  return Translate(N_("入力の終わり"));
}

}  // namespace

std::string ClockText(uint64_t frames, uint32_t rate) {
  // Half the rate is added to round: 23 frames at 44100 give 45050 / 44100 = 1 ms. Rate 0 yields
  // zero time instead of a division by zero.
  const uint64_t ms = rate ? (frames * 1000 + rate / 2) / rate : 0;
  char text[48];
  // Hours don't wrap at a day: 90061001 ms prints as 25:01:01.001.
  std::snprintf(text, sizeof text, "%" PRIu64 ":%02u:%02u.%03u", ms / 3600000,
                static_cast<unsigned>(ms / 60000 % 60), static_cast<unsigned>(ms / 1000 % 60),
                static_cast<unsigned>(ms % 1000));
  return text;
}

void PrintPieceList(const std::vector<PieceRecord>& pieces, uint32_t rate) {
  // The list is what a dry run is for: it shows under -q too.
  const bool quiet = QuietMessages();
  SetQuietMessages(false);
  int kept = 0;
  // Removed pieces are left out of the count but still get a row below.
  for (const PieceRecord& p : pieces) kept += p.removed ? 0 : 1;
  Message("\n試行: 次の %d 個のファイルができます (書き込みはしていません)\n", kept);
  Message("番号 出力ファイル 開始 終了 長さ 切れ目\n");
  for (const PieceRecord& p : pieces) {
    const std::string start = ClockText(p.start, rate);
    // The end is the frame just past the piece. Each time is rounded by itself, so start plus
    // length can differ from it by a millisecond.
    const std::string end = ClockText(p.start + p.frames, rate);
    const std::string length = ClockText(p.frames, rate);
    if (p.removed) {
      Message("[%03d] %s %s %s %s 無音だけのため残しません\n", p.index, p.name.c_str(),
              start.c_str(), end.c_str(), length.c_str());
    } else {
      Message("[%03d] %s %s %s %s %s\n", p.index, p.name.c_str(), start.c_str(), end.c_str(),
              length.c_str(), EndText(p.end));
    }
  }
  SetQuietMessages(quiet);
}

}  // namespace sondrix
