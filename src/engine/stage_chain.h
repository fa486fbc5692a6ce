// The processing stages of the block loop, in their fixed order. Group A
// works on the fill slot (the block just read), group B on the work slot (the
// block read one step earlier), so the look-ahead stages of group B can read
// on into the fill slot. Each stage has one marked place in stage_chain.cpp
// for its set-up, its reset, its call and its release.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/iir.h"
#include "filters/median.h"
#include "filters/simple_stages.h"
#include "filters/spectral.h"
#include "filters/transform.h"
#include "segment/split.h"

namespace sondrix {

struct EngineState;
struct RunSettings;

// State of the stages for one run, allocated in SetUpStages.
struct StageData {
  // Compressor levels scaled to the output's full scale (-dyn).
  double dDynX = 0.0;
  double dDynY = 0.0;
  double dDynMax = 0.0;
  // FIR coefficients (-lpf -hpf -bpf -bsf).
  std::vector<Complex> fir;
  // IIR coefficients: a[1..order] and b[0..order] (-iir_* -demp).
  int nIirOrder = 0;
  std::vector<double> iirA, iirB;
  IirState iir;  // the histories, from silence at the start of the run
  // The transform filter's frames, overlap stores and MDCT (-mdct -dwt -fft).
  TransformState transform;
  // Adaptive filter: coefficients per channel and the shared step sizes (-adp).
  std::vector<Complex> adaptive[2];
  std::vector<double> adaptiveStep;
  // Equaliser coefficients (-eq).
  std::vector<Complex> equaliser;
  // Median windows per output channel (-med).
  std::vector<MedianEntry> median[2];
  // The samples before the block, when the median works on the PCM bytes.
  std::vector<uint8_t> medianPcmHistory;
  // The automatic offset's running estimate (-autoofs) and the tones'
  // sample counters (-addsin).
  AutoOffsetState autoOffset;
  ToneCounters tones;
  // What the split check is given for each fill.
  SplitInputs split;
  // Each further stage adds its coefficient arrays and states here.
};

// Set-up of every enabled stage (designs, tables, states). Prints its message
// and returns false on a failure.
bool SetUpStages(EngineState& e);

// The characteristic-file runs (-firout, -iirout, -eqout, -dynout): true when
// one applied and its files were written; the run then ends without audio.
bool WriteCharacteristicFiles(EngineState& e);

// Whether the median is the only stage that changes samples, at gain 1, on
// a packed format that the output keeps: the median then takes the PCM
// bytes as they were read and gives those to be written (the stages ahead of
// it and the conversions to and from doubles would keep every sample as it
// is). Asked once the stages are set up.
bool MedianWorksOnPcm(const RunSettings& s);

// Before the first block: the stage states back to their start.
void ResetStages(EngineState& e);

// At the start of every segment (cut block or training pass). A segment is
// flushed to its end with silence, so the look-ahead stages begin the next
// one afresh in the channel buffer; the state they keep beside it must start
// afresh too.
void StartSegmentStages(EngineState& e);

// Group A on fill slot k. False (message printed) when a stage fails.
bool RunGroupA(EngineState& e, uint32_t k);

// Group B on work slot p; in the adaptive filter's training pass only its
// first stage runs.
void RunGroupB(EngineState& e, uint32_t p, bool training);

// B9, the compressor, on the first `count` frames of work slot p.
void RunCompressor(EngineState& e, uint32_t p, uint32_t count);

// The outputs that flush the rate conversion after the input, nSlotFrames[p]
// of them in work slot p: the pieces of a size or time split that end among
// them (splitsInside[p]).
void SplitFlushedOutputs(EngineState& e, uint32_t p);

// With a rate conversion: the next `count` outputs (at most a slot) of the
// block taken into work slot p, through the compressor.
void TakeRateOutputs(EngineState& e, uint32_t p, uint32_t count);

// After a run that completed: outputs of the stages (-adpout).
void FinishStages(EngineState& e);

// Releases what SetUpStages took (also after a failure).
void ReleaseStages(EngineState& e);

}  // namespace sondrix
