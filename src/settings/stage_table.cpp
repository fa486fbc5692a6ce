/*
 * Holds one constant row per processing stage and answers questions about a run by calling the
 * row's function pointers on the settings. The rows keep no state: whether a stage is on is worked
 * out anew from the RunSettings at each call, so an answer can change once the settings do.
 * Lookups by Stage index the table directly, while the scans walk it in chain order, which makes
 * the row order matter to both. Optional pointers are tested before use; `on` is called untested,
 * so a row must supply it.
 */
#include "settings/stage_table.h"

#include <array>

namespace sondrix {
namespace {

// Converts each length before it is added or halved, so the arithmetic is unsigned: the default
// -adp lengths give a reach of 127 + 2048 = 2175 frames. A negative setting would wrap to a huge
// count.
uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

// Names for the changes_samples column, which tell it apart from the two bare booleans that follow
// it in a row. Splitting is the one row that uses kKeeps.
constexpr bool kChanges = true;
constexpr bool kKeeps = false;

// clang-format off
const std::array<StageInfo, kStageCount> kStages = {{
    {Stage::kOffset, "-ofs", StagePlace::kInputChannels,
     [](const RunSettings& s) { return s.bOffset; }, nullptr, nullptr, kChanges, false, false,
     [](RunSettings& s) { s.bOffset = false; }},
    {Stage::kAutoOffset, "-autoofs", StagePlace::kInputChannels,
     [](const RunSettings& s) { return s.bAutoOffset; }, nullptr, nullptr, kChanges, false, false},
    // Drops silences and ends a piece at them.
    {Stage::kSilence, "-nosound -nosound_detail -nosound_stop -headcutting", StagePlace::kInputChannels,
     [](const RunSettings& s) { return s.nSilenceMode != 0; }, nullptr, nullptr, kChanges, true, false,
     [](RunSettings& s) { s.nSilenceMode = 0; }},
    {Stage::kMix, "-mix", StagePlace::kFillSlot,
     [](const RunSettings& s) { return s.bMix; }, nullptr, nullptr, kChanges, false, false,
     [](RunSettings& s) { s.bMix = false; }},
    {Stage::kMixFile, "-mixfile", StagePlace::kFillSlot,
     [](const RunSettings& s) { return s.bMixFile; }, nullptr, nullptr, kChanges, false, true},
    {Stage::kSines, "-addsin", StagePlace::kFillSlot,
     [](const RunSettings& s) { return s.nSines != 0; }, nullptr, nullptr, kChanges, false, false},
    {Stage::kSplit, "-split -split2 -split3 -splitkbyte -splitkbr", StagePlace::kFillSlot,
     [](const RunSettings& s) { return s.bSplit; }, nullptr, nullptr, kKeeps, true, false,
     [](RunSettings& s) { s.bSplit = false; }},
    // It writes its prediction n + delay frames ahead of its offset.
    {Stage::kAdaptive, "-adp", StagePlace::kFillAndWork,
     [](const RunSettings& s) { return s.bAdp; }, [](const RunSettings&) { return 0u; },
     [](const RunSettings& s) { return U(s.nAdpLength) + U(s.nAdpLate); }, kChanges, false, false,
     [](RunSettings& s) { s.bAdp = false; }, nullptr,
     [](const RunSettings& s) { return s.bAdpOut; }},
    // -eq 0 lays no band: no stage.
    {Stage::kEqualiser, "-eq", StagePlace::kWorkSlot,
     [](const RunSettings& s) { return s.bEq && s.nEqBands != 0; },
     [](const RunSettings& s) { return U(s.nEqLength); },
     [](const RunSettings& s) { return U(s.nEqLength); }, kChanges, false, false,
     [](RunSettings& s) { s.bEq = false; }, [](const RunSettings& s) { return s.bEq; },
     [](const RunSettings& s) { return s.bEqOut; }},
    // Half a frame behind; a frame starts at any position of a short block,
    // so the whole frame counts for its reach.
    {Stage::kTransform, "-mdct -fft -dwt", StagePlace::kWorkSlot,
     [](const RunSettings& s) { return s.bTf; },
     [](const RunSettings& s) { return U(s.nTfLength) / 2; },
     [](const RunSettings& s) { return U(s.nTfLength); }, kChanges, false, false,
     [](RunSettings& s) { s.bTf = false; }},
    {Stage::kFir, "-lpf -hpf -bpf -bsf", StagePlace::kWorkSlot,
     [](const RunSettings& s) { return s.bFir; },
     [](const RunSettings& s) { return U(s.nFirLength); },
     [](const RunSettings& s) { return U(s.nFirLength); }, kChanges, false, false,
     [](RunSettings& s) { s.bFir = false; }, nullptr,
     [](const RunSettings& s) { return s.bFilterOut; }},
    {Stage::kIir, "-iir_lpf -iir_hpf -iir_bpf -demp", StagePlace::kWorkSlot,
     [](const RunSettings& s) { return s.bIir; }, nullptr, nullptr, kChanges, false, false,
     [](RunSettings& s) { s.bIir = false; }, nullptr,
     [](const RunSettings& s) { return s.bFilterOut; }},
    {Stage::kMedian, "-med", StagePlace::kWorkSlot,
     [](const RunSettings& s) { return s.bMedian; }, nullptr, nullptr, kChanges, false, false,
     [](RunSettings& s) { s.bMedian = false; }},
    {Stage::kPhaseInvert, "-phinv", StagePlace::kWorkSlot,
     [](const RunSettings& s) { return s.bPhaseInvert; }, nullptr, nullptr, kChanges, false, false,
     [](RunSettings& s) { s.bPhaseInvert = false; }},
    {Stage::kResampler, "-rsmp -rate", StagePlace::kWorkSlot,
     [](const RunSettings& s) { return s.bResample; }, nullptr, nullptr, kChanges, false, false},
    {Stage::kCompressor, "-dyn", StagePlace::kWorkSlot,
     [](const RunSettings& s) { return s.bDyn; }, nullptr, nullptr, kChanges, false, false,
     [](RunSettings& s) { s.bDyn = false; }, nullptr,
     [](const RunSettings& s) { return s.bDynOut; }},
    // Exactly 1.0 is the only volume a plain copy keeps.
    {Stage::kVolume, "-vol", StagePlace::kConversion,
     [](const RunSettings& s) { return s.dVolume != 1.0; }, nullptr, nullptr, kChanges, false, false},
}};
// clang-format on

}  // namespace

std::span<const StageInfo> Stages() { return kStages; }

// A row put in at another place than its enumerator would hand out a different stage's functions,
// without any compile error. The index is not range-checked.
const StageInfo& StageOf(Stage stage) {
  // The rows stand in the order of the enumeration.
  return kStages[static_cast<size_t>(stage)];
}

// The two answers part for the equaliser: with bEq set and nEqBands 0, `on` is false but set_up is
// true, so it is still designed.
bool StageSetUp(Stage stage, const RunSettings& s) {
  const StageInfo& info = StageOf(stage);
  return info.set_up ? info.set_up(s) : info.on(s);
}

// The set-up test is needed because the flag alone can belong to several stages: bFilterOut is
// read by both the FIR and the IIR row, and only the one that is set up may claim the file.
bool StageFileAsked(Stage stage, const RunSettings& s) {
  const StageInfo& info = StageOf(stage);
  return info.file_asked && info.file_asked(s) && StageSetUp(stage, s);
}

// The list sets the priority and deliberately isn't the table's order, where the equaliser stands
// before the FIR filter. With -lpf and -eq both set up and both files asked for, the FIR row is
// returned.
const StageInfo* FirstResponseFileStage(const RunSettings& s) {
  for (Stage stage : {Stage::kFir, Stage::kIir, Stage::kEqualiser, Stage::kCompressor}) {
    if (StageFileAsked(stage, s)) return &StageOf(stage);
  }
  return nullptr;
}

// The caller picks the column by a pointer to member, such as &StageInfo::ends_files, which is
// true here when silence handling or splitting is on. It goes by `on`, not by set_up, so a stage
// that is only designed doesn't count.
bool AnyStageOn(const RunSettings& s, bool StageInfo::*member) {
  for (const StageInfo& info : kStages) {
    if (info.*member && info.on(s)) return true;
  }
  return false;
}

// Changes the caller's settings for good, so questions asked of the table before and after this
// call can differ. The functions run whether or not their stage is on, since clearing a cleared
// flag does nothing. For the equaliser, bEq goes false, which ends its set-up and its file request
// as well.
void SwitchOffStagesForText(RunSettings& s) {
  for (const StageInfo& info : kStages) {
    if (info.switch_off_for_text) info.switch_off_for_text(s);
  }
}

// First means first in the chain, not first typed. Default settings give null, as dVolume is then
// exactly 1.0 and the other switches are off. The pointer refers to the constant table and stays
// valid for the whole run.
const StageInfo* FirstStageOn(const RunSettings& s) {
  for (const StageInfo& info : kStages) {
    if (info.on(s)) return &info;
  }
  return nullptr;
}

}  // namespace sondrix
