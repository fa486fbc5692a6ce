/*
 * Checks which run path a set of settings leads to. FirstFilterCondition gives the number, counted
 * from 1, of the first setting that needs the filter engine, or 0 if there is none, and ChoosePath
 * turns the settings into a path. The order of kFilterConditions is the expected numbering, so
 * adding or moving a condition means changing that table too.
 */
#include "driver/path_choice.h"

#include <gtest/gtest.h>

#include <functional>

namespace sondrix {
namespace {

// Each setting that needs the filter engine, in the order they are tested.
const std::function<void(RunSettings&)> kFilterConditions[] = {
    [](RunSettings& s) { s.bAdp = true; },
    [](RunSettings& s) { s.bTf = true; },
    [](RunSettings& s) { s.bFir = true; },
    [](RunSettings& s) { s.bIir = true; },
    [](RunSettings& s) { s.bMix = true; },
    [](RunSettings& s) { s.bOffset = true; },
    [](RunSettings& s) { s.bDyn = true; },
    [](RunSettings& s) { s.bEq = true; },
    [](RunSettings& s) { s.bAutoOffset = true; },
    [](RunSettings& s) { s.bWaveOut = true; },
    [](RunSettings& s) { s.nSilenceMode = 4; },
    [](RunSettings& s) { s.bSplit = true; },
    [](RunSettings& s) { s.bPhaseInvert = true; },
    [](RunSettings& s) { s.bMedian = true; },
    [](RunSettings& s) { s.bEndless = true; },
    [](RunSettings& s) { s.nSines = 1; },
    [](RunSettings& s) { s.bNoSignal = true; },
    [](RunSettings& s) { s.bResample = true; },
    [](RunSettings& s) { s.bMixFile = true; },
    [](RunSettings& s) { s.dVolume = 1.000001; },
};
constexpr int kConditions = sizeof kFilterConditions / sizeof kFilterConditions[0];

TEST(PathChoice, DefaultsTakeThePlainCopy) {
  RunSettings s;
  EXPECT_EQ(FirstFilterCondition(s), 0);
  EXPECT_EQ(ChoosePath(s), RunPath::kPlainCopy);
}

TEST(PathChoice, EachConditionAloneSelectsTheFilterEngine) {
  // The loops take their length from the table, so this fixed number is what notices an entry
  // added or lost.
  ASSERT_EQ(kConditions, 20);
  for (int k = 0; k < kConditions; ++k) {
    RunSettings s;
    kFilterConditions[k](s);
    EXPECT_EQ(FirstFilterCondition(s), k + 1) << "condition " << k + 1;
    EXPECT_EQ(ChoosePath(s), RunPath::kFilterEngine) << "condition " << k + 1;
  }
}

TEST(PathChoice, EarlierConditionIsReportedFirst) {
  for (int k = 0; k + 1 < kConditions; ++k) {
    RunSettings s;
    // The later condition is set first and the earlier one must still win. For k = 1, bFir and
    // then bTf are set, and the answer is 2, the number of bTf.
    kFilterConditions[k + 1](s);
    kFilterConditions[k](s);
    EXPECT_EQ(FirstFilterCondition(s), k + 1);
  }
  RunSettings all;
  for (const auto& set : kFilterConditions) set(all);
  EXPECT_EQ(FirstFilterCondition(all), 1);
}

TEST(PathChoice, InformationAndTextDumpComeBeforeTheEngines) {
  RunSettings s;
  s.bFir = true;
  // The settings pile up: bFir stays on while bText overrides it, and bInfoOnly then overrides
  // both.
  s.bText = true;
  EXPECT_EQ(ChoosePath(s), RunPath::kTextDump);
  s.bInfoOnly = true;
  EXPECT_EQ(ChoosePath(s), RunPath::kInfoOnly);
}

TEST(PathChoice, OnlyAVolumeOfExactlyOneIsACopy) {
  // The values just beside 1.0 show that the comparison has no tolerance.
  struct Case {
    double volume;
    RunPath path;
  } cases[] = {{1.0, RunPath::kPlainCopy},
               {1.000001, RunPath::kFilterEngine},
               {0.999999, RunPath::kFilterEngine},
               {0.1, RunPath::kFilterEngine},
               {100.0, RunPath::kFilterEngine}};
  for (const Case& c : cases) {
    RunSettings s;
    s.dVolume = c.volume;
    EXPECT_EQ(ChoosePath(s), c.path) << c.volume;
  }
}

TEST(PathChoice, AnEqualiserOfNoBandsIsNoStage) {
  RunSettings s;
  s.bEq = true;
  // In the condition table bEq alone selects the engine, so it is the band count of 0 that cancels
  // it here.
  s.nEqBands = 0;
  EXPECT_EQ(ChoosePath(s), RunPath::kPlainCopy);
  // Its flat curve is still written when asked for.
  s.bEqOut = true;
  EXPECT_EQ(ChoosePath(s), RunPath::kFilterEngine);
}

}  // namespace
}  // namespace sondrix
