// The one table of the block loop's stages: what each is called, when it is
// on, where in the loop it runs and what it needs of the loop. The path
// choice, the stage chain, the write-behind rule and the block arithmetic all
// read it, so a new stage is one new row (and its call in the chain).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "settings/run_settings.h"

namespace sondrix {

enum class Stage {
  kOffset,
  kAutoOffset,
  kSilence,
  kMix,
  kMixFile,
  kSines,
  kSplit,
  kAdaptive,
  kEqualiser,
  kTransform,
  kFir,
  kIir,
  kMedian,
  kPhaseInvert,
  kResampler,
  kCompressor,
  kVolume,
};
constexpr size_t kStageCount = static_cast<size_t>(Stage::kVolume) + 1;

enum class StagePlace {
  kInputChannels,  // the fill slot, on the input's channels (before the mix-down)
  kFillSlot,       // the fill slot, on the frames that stay in the stream
  kFillAndWork,    // keeps the fill slot as read, then works on the work slot
  kWorkSlot,       // the work slot, reading on into the fill slot
  kConversion,     // where the samples become PCM
};

struct StageInfo {
  Stage stage;
  const char* options;  // the options that enable it
  StagePlace place;
  bool (*on)(const RunSettings& s);
  // A look-ahead stage on the work slot: `lag` frames it holds back, which
  // every stage before it in the chain runs ahead by, and `reach` frames past
  // its own offset that it reads or writes. Null for the others.
  uint32_t (*lag)(const RunSettings& s);
  uint32_t (*reach)(const RunSettings& s);
  bool changes_samples;  // anything but the median alone keeps them
  bool ends_files;       // may end an output file between two blocks
  bool reads_between_writes;  // its own reads (and their reports) come between writes
  // Switches it off for a text dump, which only cuts and normalises; null for
  // a stage whose settings the dump keeps (they act on nothing there).
  void (*switch_off_for_text)(RunSettings& s) = nullptr;
  // When its set-up runs, where that differs from `on` (a stage given that
  // lays nothing in the chain is still designed); null: when it is on.
  bool (*set_up)(const RunSettings& s) = nullptr;
  // Whether its characteristic file (-firout, -iirout, -eqout, -dynout,
  // -adpout) is asked for; null for a stage that has none.
  bool (*file_asked)(const RunSettings& s) = nullptr;
};

// Every stage, in the order of the chain.
std::span<const StageInfo> Stages();

const StageInfo& StageOf(Stage stage);
inline bool StageOn(Stage stage, const RunSettings& s) { return StageOf(stage).on(s); }

// Whether the stage is set up for the run.
bool StageSetUp(Stage stage, const RunSettings& s);

// Whether the characteristic file of a stage that is set up is asked for.
bool StageFileAsked(Stage stage, const RunSettings& s);

// The stage whose characteristic file is written in place of the run (the
// first asked for, in the order FIR, IIR, equaliser, compressor), or null.
// The adaptive filter's comes after a run instead.
const StageInfo* FirstResponseFileStage(const RunSettings& s);

// Whether any enabled stage has the property `member`.
bool AnyStageOn(const RunSettings& s, bool StageInfo::*member);

// What a text dump switches off (switch_off_for_text of every row).
void SwitchOffStagesForText(RunSettings& s);

// The first enabled stage, or null: the run then needs no stage.
const StageInfo* FirstStageOn(const RunSettings& s);

}  // namespace sondrix
