// Report lines of the processing stages and the values they refuse.
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "filters/equaliser.h"
#include "filters/fir.h"
#include "filters/transition_band.h"
#include "platform/message.h"
#include "settings/check_steps.h"
#include "settings/run_settings.h"
#include "settings/stage_table.h"

namespace sondrix {
namespace {

// Checks the processing stages against the input's rate and the output's sample size, prints a
// report line for each one in use, and adjusts or refuses their values. CheckStages drives most of
// it on the shared settings: frequencies are limited, the filter is fitted to the rate, and only
// then is the surviving filter reported. A false return ends the run after an error message, while
// the hints about filter length only warn. CheckOffsets is called before CheckStages, and
// PrintTailLines closes the report.
enum FilterType { kLowPass = 0, kHighPass = 1, kBandPass = 2, kBandStop = 3, kDeemphasis = 4 };

constexpr uint32_t kLowestAttenuation = 20;  // the least -db takes

// A power of two has a single bit set, so 4096 & 4095 is 0. Zero would pass the bit test too,
// hence the separate test for a positive value.
bool PowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

bool CheckCompressor(const RunSettings& s) {
  Message("コンプレッサ作動\n");
  Message("しきい値入力 x -> %lf \n", s.dDynX);
  Message("しきい値出力 y -> %lf \n", s.dDynY);
  Message("最大出力レベル -> %lf \n", s.dDynMax);
  if (s.dDynX <= 0) {
    Error("しきい値入力 x  は 0 より大きくして下さい。\n");
    return false;
  }
  if (s.dDynX >= 1) {
    Error("しきい値入力 x  は 1 より小さくして下さい。\n");
    return false;
  }
  if (s.dDynY > s.dDynMax) {
    Error("最大出力レベルはしきい値出力 y より大きくして下さい。\n");
    return false;
  }
  return true;
}

// The design cannot reach its response when its transition band is wider
// than the bands asked for leave room for: one line with the length that
// would reach it.
void HintFirLength(const RunSettings& s) {
  // The filter is judged at the input's rate, not at the resampler's target.
  const double fs = s.InFormat.nSamplesPerSec;
  const uint32_t n = static_cast<uint32_t>(s.nFirLength);
  const uint32_t a = static_cast<uint32_t>(s.nAttenuation);
  const uint32_t low = static_cast<uint32_t>(s.nCutoffLow), high = static_cast<uint32_t>(s.nCutoff);
  const bool band = s.nFilterType == kBandPass || s.nFilterType == kBandStop;
  // A design that fails at the start of the run gets its own message there.
  if (n % 2 == 0 || high >= fs / 2 || (band && low >= high)) return;
  // The widest transition band, in Hz, that the cut-offs and half the rate leave room for; the
  // design is fine when its own width does not exceed it.
  const double fit = WidestFittingTransition(FirEdges(s.nFilterType, low, high), fs / 2);
  const double width = KaiserTransitionWidth(n, a, fs);
  if (width <= fit) return;
  // The edges come from the cut-offs alone, so the room is the same for every length tried. The
  // equaliser's version below depends on the length.
  const auto fits = [&](uint32_t) { return fit; };
  // A result of 0 means that no allowed length fits, and the search goes on with the attenuation.
  if (uint32_t longer = SmallestFittingLength(n, a, fs, fits)) {
    Warning("遷移帯域 (約 %d hz) が指定の帯域より広いため、この特性になりません。-firln %u 以上にして下さい\n",
            static_cast<int>(width), longer);
    return;
  }
  // Even the longest filter is too short: a lower attenuation narrows the band.
  for (uint32_t lower = a; lower-- > kLowestAttenuation;) {
    // The loop lowers the value before the body sees it: from 60 it tries 59 first and 20 last.
    // The first hit is therefore the highest attenuation that fits at the maximum length.
    if (KaiserTransitionWidth(kMaxFirLength, lower, fs) <= fit) {
      Warning("遷移帯域 (約 %d hz) が指定の帯域より広いため、この特性になりません。-firln %u -db %u 以下にして下さい\n",
              static_cast<int>(width), kMaxFirLength, lower);
      return;
    }
  }
  Warning("遷移帯域 (約 %d hz) が指定の帯域より広いため、この特性になりません。FIR フィルタでは届きません\n",
          static_cast<int>(width));
}

void HintEqLength(const RunSettings& s) {
  const double fs = s.InFormat.nSamplesPerSec;
  const uint32_t n = static_cast<uint32_t>(s.nEqLength);
  // The equaliser's edges move with the filter length, so the room must be worked out again for
  // each candidate. The upper limit is the highest whole step of fs / length below half the rate:
  // 127 * 44100 / 255, about 21963 Hz, for length 255.
  const auto fits = [&](uint32_t length) {
    return WidestFittingTransition(EqualiserEdges(length, s.nEqBands, s.dEqLevel, s.bEqLog, fs),
                                   (length - 1) / 2 * fs / length);
  };
  const double width = KaiserTransitionWidth(n, kEqualiserAttenuation, fs);
  if (width <= fits(n)) return;
  if (uint32_t longer = SmallestFittingLength(n, kEqualiserAttenuation, fs, fits)) {
    Warning("イコライザの遷移帯域 (約 %d hz) が帯域の幅より広いため、この特性になりません。-eqln %u 以上にして下さい\n",
            static_cast<int>(width), longer);
  } else {
    Warning("イコライザの遷移帯域 (約 %d hz) が帯域の幅より広いため、この特性になりません。-eqln %u でも届きません\n",
            static_cast<int>(width), kMaxFirLength);
  }
}

bool CheckEqualiser(const RunSettings& s) {
  Message("イコライザ作動\n");
  Message("イコライザフィルタ長 -> %d\n", s.nEqLength);
  Message("帯域分割数 -> %d\n", s.nEqBands);
  if (s.bEqLog) Message("対数軸\n");
  Message("レベル -> ");
  // Bounded by the array as well as by the band count, so a larger count cannot read past the
  // levels.
  for (int i = 0; i < s.nEqBands && i < kMaxEqBands; ++i) Message("%lf ", s.dEqLevel[i]);
  Message("\n");
  // Even lengths are refused before the hint, which counts on an odd one.
  if (s.nEqLength % 2 == 0) {
    Error("フィルタ長は奇数にして下さい\n");
    return false;
  }
  HintEqLength(s);
  return true;
}

void PrintTransformFilter(const RunSettings& s) {
  if (s.nTfType == 0) {
    Message("DWT フィルタ作動\n");
  } else if (s.nTfType == 2) {
    Message("MDCT フィルタ作動\n");
    Message("レベル -> %lf\n", s.dTfLevel);
  } else if (s.nTfType == 1) {
    const double rate = s.InFormat.nSamplesPerSec;
    Message("FFT フィルタ作動\n");
    // Here dTfLevel and dTfUpper are fractions of half the rate: 0.5 at 44100 Hz prints 11025 hz.
    // For MDCT the same dTfLevel is printed as a plain level.
    Message("適用範囲 %d hz - %d hz\n", static_cast<int>(rate * s.dTfLevel * 0.5),
            static_cast<int>(rate * s.dTfUpper * 0.5));
  }
  Message("フィルタ長 -> %d\n", s.nTfLength);
  Message("しきい値 -> %lf\n", s.dTfThreshold);
}

// Frequencies go up to half the rate, and at least to the 24000 Hz they
// always reached.
void LimitFrequencies(RunSettings& s) {
  // At 44100 Hz the limit is 24000, above half the rate, so a cut-off can pass here and still need
  // FitFilterToRate. At 96000 Hz it is 48000.
  const int32_t limit = std::max<int32_t>(24000, static_cast<int32_t>(s.InFormat.nSamplesPerSec / 2));
  s.nCutoff = std::min(s.nCutoff, limit);
  s.nCutoffLow = std::min(s.nCutoffLow, limit);
  for (int i = 0; i < kMaxSines; ++i) {
    // Only sines in use are worth a warning, though every entry is limited.
    if (i < s.nSines && s.nSineFreq[i] > limit) {
      Warning("[警告] サイン波 %d の周波数 %d Hz は上限 %d Hz を越えるため %d Hz を使います\n", i, s.nSineFreq[i],
              limit, limit);
    }
    s.nSineFreq[i] = std::min(s.nSineFreq[i], limit);
  }
}

// A cut-off the filter goes on with, lowered to the limit.
void WarnLoweredCutoff(int32_t typed, int32_t used) {
  if (typed == used) return;
  Warning("[警告] 遮断周波数 %d Hz は上限 %d Hz を越えるため %d Hz を使います\n", typed, used, used);
}

// Cut-offs at or above half the rate cannot be designed: the filter loses
// that edge, or disappears. The user is told with the cut-offs as typed
// (low, high), before they were limited.
void FitFilterToRate(RunSettings& s, int32_t low, int32_t high) {
  const int32_t half = static_cast<int32_t>(s.InFormat.nSamplesPerSec / 2);
  switch (s.nFilterType) {
    case kLowPass:
      if (s.nCutoff >= half) {
        s.bFir = s.bIir = false;
        Warning("[警告] 遮断周波数 %d Hz がサンプリング周波数の半分 (%d Hz) 以上のため、フィルタを使いません\n",
                high, half);
      }
      break;
    case kBandPass:
      if (s.nCutoff >= half) {
        s.nFilterType = kHighPass;
        // Filters with a single edge read nCutoff, so the lower edge has to move there. At 44100
        // Hz a band-pass of 1000 to 23000 Hz becomes a high-pass at 1000 Hz.
        s.nCutoff = s.nCutoffLow;
        Warning("[警告] 高域遮断周波数 %d Hz がサンプリング周波数の半分 (%d Hz) 以上のため、%d Hz のハイパスフィルタを使います\n",
                high, half, s.nCutoff);
      }
      break;
    case kBandStop:
      if (s.nCutoffLow >= half) {
        s.bFir = s.bIir = false;
        Warning("[警告] 低域遮断周波数 %d Hz がサンプリング周波数の半分 (%d Hz) 以上のため、フィルタを使いません\n",
                low, half);
      } else if (s.nCutoff > half) {
        // With the upper edge past half the rate, nothing above the stop band remains to be
        // passed: 5000 to 23000 Hz at 44100 Hz becomes a low-pass at 5000 Hz. An upper edge of
        // exactly half the rate keeps the band-stop.
        s.nFilterType = kLowPass;
        s.nCutoff = s.nCutoffLow;
        Warning("[警告] 高域遮断周波数 %d Hz がサンプリング周波数の半分 (%d Hz) を越えるため、%d Hz のローパスフィルタを使います\n",
                high, half, s.nCutoff);
      }
      break;
    default:
      // A high-pass keeps its (limited) edge.
      WarnLoweredCutoff(high, s.nCutoff);
      break;
  }
}

bool CheckFirIir(const RunSettings& s) {
  if (s.bFir && s.bIir) {
    Error("FIR フィルタと IIR フィルタは同時に使用できません\n");
    return false;
  }
  if (s.bFir) {
    Message("FIR フィルタ作動 ");
  } else {
    Message("IIR フィルタ作動 ");
  }
  switch (s.nFilterType) {
    case kLowPass: Message("(ローパス)\n"); break;
    case kHighPass: Message("(ハイパス)\n"); break;
    case kBandPass: Message("(バンドパス)\n"); break;
    case kBandStop: Message("(バンドストップ)\n"); break;
    default: Message("(ディエンファシス)\n"); break;
  }
  if (s.bFir) {
    Message("FIR フィルタ長 -> %d\n", s.nFirLength);
    // A length of 255 gives a delay of 127 samples.
    Message("群遅延量 -> %d\n", (s.nFirLength - 1) / 2);
    Message("減衰量 -> -%d db\n", s.nAttenuation);
  }
  if (s.nFilterType == kBandPass || s.nFilterType == kBandStop) {
    Message("遮断周波数(低) -> %d hz\n", s.nCutoffLow);
    Message("遮断周波数(高) -> %d hz\n", s.nCutoff);
  } else if (s.nFilterType != kDeemphasis) {
    Message("遮断周波数 -> %d hz\n", s.nCutoff);
  }
  // Runs after the cut-offs were limited and the type possibly changed, so the hint is about the
  // filter that will be used.
  if (s.bFir) HintFirLength(s);
  return true;
}

// The first response output asked for is written in place of the run, so
// the later ones and -adpout (written after the run) never come.
void ReportUnwrittenResponses(const RunSettings& s) {
  const StageInfo* written = FirstResponseFileStage(s);
  if (written == nullptr) return;
  const Stage first = written->stage;
  const bool filter_first = first == Stage::kFir || first == Stage::kIir;
  const std::string unwritten = GivenOptionList(s, [&](const std::string& o) {
    // Only options whose stage is set up are listed. -eqout loses to a FIR or IIR response,
    // -dynout to any other stage's response, and -adpout to whichever comes first.
    return (o == "-eqout" && StageSetUp(Stage::kEqualiser, s) && filter_first) ||
           (o == "-dynout" && StageSetUp(Stage::kCompressor, s) && first != Stage::kCompressor) ||
           (o == "-adpout" && StageSetUp(Stage::kAdaptive, s));
  });
  if (!unwritten.empty()) {
    Warning("特性ファイルは一種類だけ出力するため、次の指定は働きません: %s\n", unwritten.c_str());
  }
}

}  // namespace

bool CheckOffsets() {
  RunSettings& s = g_Settings;
  if (s.bAutoOffset) {
    // Automatic correction wins over typed offsets: clearing the flag also skips the range check
    // below.
    s.bOffset = false;
    s.nOffsetLeft = 0;
    s.nOffsetRight = 0;
    Message("オフセット自動補正実行\n");
  }
  if (s.bOffset) {
    Message("オフセット補正  左 -> %d 右 -> %d\n", s.nOffsetLeft, s.nOffsetRight);
    // Offsets are on an 8-bit scale for 8-bit output and on a 16-bit scale for every other width,
    // 24-bit included.
    const int64_t limit = s.OutFormat.wBitsPerSample == 8 ? 128 : 32768;
    if (std::llabs(s.nOffsetLeft) > limit || std::llabs(s.nOffsetRight) > limit) {
      Error("オフセット修正値の範囲を越えています\n");
      return false;
    }
  }
  return true;
}

bool CheckStages() {
  RunSettings& s = g_Settings;
  if (s.bDyn && !CheckCompressor(s)) return false;
  if (s.bAdp) {
    Message("適応フィルタ作動\n");
    Message("適応フィルタ長 -> %d\n", s.nAdpLength);
    Message("適応フィルタ遅延レベル -> %d\n", s.nAdpLate);
  }
  if (s.bMedian) {
    Message("メジアンフィルタ作動\n");
    Message("メジアンフィルタ長 -> %d\n", s.nMedLength);
  }
  if (s.bEq && !CheckEqualiser(s)) return false;
  if (s.bTf) PrintTransformFilter(s);
  // Checked whether or not a transform filter is on.
  if (!PowerOfTwo(s.nTfLength)) {
    Error("フィルタ長は 2^x に合わせて下さい\n");
    return false;
  }
  // Kept from before the limiting, so that warnings can quote what the user typed.
  const int32_t typed_low = s.nCutoffLow, typed_high = s.nCutoff;
  // Called even without a filter, because the sine frequencies are limited here too.
  LimitFrequencies(s);
  if (s.bFir || s.bIir) {
    FitFilterToRate(s, typed_low, typed_high);
    // Asked again because fitting may have switched both filters off, and a dropped filter must
    // not be reported as running.
    if ((s.bFir || s.bIir) && !CheckFirIir(s)) return false;
  }
  if (s.nSines != 0) {
    Message("サイン波合成\n");
    for (int i = 0; i < s.nSines && i < kMaxSines; ++i) {
      Message("[%2d] %d hz %d db %d 度\n", i, s.nSineFreq[i], s.nSineDb[i], s.nSinePhase[i]);
    }
  }
  ReportUnwrittenResponses(s);
  return true;
}

void PrintTailLines() {
  const RunSettings& s = g_Settings;
  if (s.bPhaseInvert) Message("位相逆転\n");
  if (!s.szUdef1.empty()) Message("udef1: %%1 = %s\n", s.szUdef1.c_str());
  if (!s.szUdef2.empty()) Message("udef2: %%2 = %s\n", s.szUdef2.c_str());
  if (!s.szUdef3.empty()) Message("udef3: %%3 = %s\n", s.szUdef3.c_str());
}

}  // namespace sondrix
