#include "driver/path_choice.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "settings/stage_table.h"
#include "support/parse_arguments.h"

namespace sondrix {
namespace {

RunSettings Parsed(std::vector<std::string> args, const char* in = "in.wav",
                   const char* out = "out.wav") {
  args.push_back(in);
  args.push_back(out);
  EXPECT_EQ(test::ParseFresh(args), ParseResult::kOk);
  return g_Settings;
}

TEST(PathChoice, DefaultsTakeThePlainCopy) {
  RunSettings s;
  EXPECT_EQ(FirstStageOn(s), nullptr);
  EXPECT_EQ(ChoosePath(s), RunPath::kPlainCopy);
}

// One command line per stage of the table: the stage it switches on is the
// first one on, and the run goes through the filter engine.
TEST(PathChoice, EveryStageOfTheTableTakesTheFilterEngine) {
  struct Case {
    std::vector<std::string> args;
    Stage stage;
  } cases[] = {
      {{"-ofs", "10", "-10"}, Stage::kOffset},
      {{"-autoofs"}, Stage::kAutoOffset},
      {{"-nosound", "1", "10"}, Stage::kSilence},
      {{"-headcutting", "10"}, Stage::kSilence},
      {{"-mix", "50"}, Stage::kMix},
      {{"-mixfile", "1", "1", "mix.wav"}, Stage::kMixFile},
      {{"-addsin", "1", "440", "40", "0"}, Stage::kSines},
      {{"-split", "10"}, Stage::kSplit},
      {{"-splitkbyte", "100"}, Stage::kSplit},
      {{"-adp"}, Stage::kAdaptive},
      {{"-eq", "3", "1", "0", "-1"}, Stage::kEqualiser},
      {{"-mdct", "0.1", "10"}, Stage::kTransform},
      {{"-dwt", "10"}, Stage::kTransform},
      {{"-lpf", "3000"}, Stage::kFir},
      {{"-bsf", "300", "3000"}, Stage::kFir},
      {{"-iir_lpf", "3000"}, Stage::kIir},
      {{"-demp"}, Stage::kIir},
      {{"-med"}, Stage::kMedian},
      {{"-phinv"}, Stage::kPhaseInvert},
      {{"-rsmp"}, Stage::kResampler},
      {{"-dyn", "0.3", "0.5", "1"}, Stage::kCompressor},
      {{"-vol", "0.5"}, Stage::kVolume},
      {{"-vol", "1.000001"}, Stage::kVolume},
  };
  std::set<Stage> seen;
  for (const Case& c : cases) {
    const RunSettings s = Parsed(c.args);
    const StageInfo* first = FirstStageOn(s);
    ASSERT_NE(first, nullptr) << c.args[0];
    EXPECT_EQ(first->stage, c.stage) << c.args[0];
    EXPECT_EQ(ChoosePath(s), RunPath::kFilterEngine) << c.args[0];
    seen.insert(c.stage);
  }
  // A row added to the table needs its command line here.
  EXPECT_EQ(seen.size(), Stages().size());
  for (const StageInfo& info : Stages()) EXPECT_EQ(&StageOf(info.stage), &info) << info.options;
}

TEST(PathChoice, SpecialInputsAndOutputsTakeTheFilterEngine) {
  EXPECT_EQ(ChoosePath(Parsed({}, "nosignal")), RunPath::kFilterEngine);
  EXPECT_EQ(ChoosePath(Parsed({}, "in.wav", "waveout")), RunPath::kFilterEngine);
  EXPECT_EQ(ChoosePath(Parsed({"-endless"})), RunPath::kFilterEngine);
  EXPECT_EQ(ChoosePath(Parsed({"-levelplot", "level.svg"})), RunPath::kFilterEngine);
  EXPECT_EQ(ChoosePath(Parsed({}, "stdin")), RunPath::kFilterEngine);  // read to its end
}

TEST(PathChoice, WhatNoStageChangesIsAPlainCopy) {
  const std::vector<std::string> copies[] = {
      {},
      {"-vol", "1"},
      {"-normal", "0.9"},
      {"-cut", "1", "2"},
      {"-fin", "1", "-fout", "1"},
      {"-addspc", "1", "1"},
      {"-silent", "-nsat"},
      {"-eq", "0"},  // no band: no stage
  };
  for (const auto& args : copies) {
    const RunSettings s = Parsed(args);
    EXPECT_EQ(FirstStageOn(s), nullptr) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(ChoosePath(s), RunPath::kPlainCopy) << (args.empty() ? "" : args[0]);
  }
  // The flat curve of -eq 0 is still written when asked for, by the engine.
  EXPECT_EQ(ChoosePath(Parsed({"-eq", "0", "-eqout"})), RunPath::kFilterEngine);
}

// A stage given that lays nothing in the chain is still set up; of the
// characteristic files asked for, the filter's comes first, then the
// equaliser's, then the compressor's, and -adpout is never the first.
TEST(StageTable, SetUpAndTheCharacteristicFileWrittenFirst) {
  const RunSettings flat = Parsed({"-eq", "0", "-eqout"});
  EXPECT_FALSE(StageOn(Stage::kEqualiser, flat));
  EXPECT_TRUE(StageSetUp(Stage::kEqualiser, flat));
  EXPECT_TRUE(StageFileAsked(Stage::kEqualiser, flat));
  EXPECT_FALSE(StageFileAsked(Stage::kEqualiser, Parsed({"-eqout"}))) << "no equaliser given";
  struct Case {
    std::vector<std::string> args;
    const StageInfo* first;
  };
  const Case cases[] = {
      {{"-lpf", "3000", "-eq", "3", "1", "0", "-1", "-dyn", "0.3", "0.5", "0.9", "-firout",
        "-eqout", "-dynout"},
       &StageOf(Stage::kFir)},
      {{"-iir_lpf", "3000", "-eq", "3", "1", "0", "-1", "-iirout", "-eqout"}, &StageOf(Stage::kIir)},
      {{"-lpf", "3000", "-eq", "3", "1", "0", "-1", "-dyn", "0.3", "0.5", "0.9", "-eqout",
        "-dynout"},
       &StageOf(Stage::kEqualiser)},
      {{"-eq", "3", "1", "0", "-1", "-dyn", "0.3", "0.5", "0.9", "-firout", "-dynout"},
       &StageOf(Stage::kCompressor)},
      {{"-adp", "-adpout"}, nullptr},
      {{"-firout", "-eqout", "-dynout"}, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstResponseFileStage(Parsed(c.args)), c.first) << c.args.back();
  }
  EXPECT_TRUE(StageFileAsked(Stage::kAdaptive, Parsed({"-adp", "-adpout"})));
}

TEST(PathChoice, InformationAndTextDumpComeBeforeTheEngines) {
  RunSettings s = Parsed({"-lpf", "3000", "-text"});
  EXPECT_EQ(ChoosePath(s), RunPath::kTextDump);
  s.bInfoOnly = true;
  EXPECT_EQ(ChoosePath(s), RunPath::kInfoOnly);
}

}  // namespace
}  // namespace sondrix
