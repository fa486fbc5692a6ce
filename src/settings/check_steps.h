// The groups of steps of the settings check, in the order CheckSettings runs
// them. Each reads and writes g_Settings; a bool result is false after a
// refusal (its message printed).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "wav/wav_format.h"

namespace sondrix {

struct RunSettings;

// Output lines, the switch-offs of text output, the backup of an input the
// output would overwrite, the same-file refusals.
bool CheckOutput();
// The options typed that pick accepts, once each in the order typed, joined
// by blanks: for the lines that name options a run does not carry out.
std::string GivenOptionList(const RunSettings& s, const std::function<bool(const std::string&)>& pick);
// The backup name of an input: directory and base name with ".bkp".
std::string BackupName(const std::string& input);

// The input's header, or the format given on the command line.
bool CheckInput();
void PrintInputInformation();

// The output's sample format (-bits, or the input's; one the pipe's encoder
// takes) and whether it is dithered. False when -bits names none.
bool ChooseOutputSamples(RunSettings& s);

// Silence levels and times, the split sizes.
void CheckSilence();
bool CheckSplit();

// A dry run: refused where it cannot tell the pieces, and everything it
// must not do switched off.
bool CheckDryRun();
// The level picture's name: never a file the run reads or writes.
bool CheckLevelPlot();

// Free space for the output file.
bool CheckDiskSpace();

// Offsets, compressor, adaptive filter, median, equaliser, transform filter,
// FIR/IIR, sines; then the tail lines (phase inversion, user strings).
bool CheckOffsets();
bool CheckStages();
void PrintTailLines();

// The output format as written (after resampling, at the resampler's
// rate; the settings may not have switched OutFormat to it yet), and the
// bytes of whole frames of it in the given seconds.
WavFormat WrittenFormat(const RunSettings& s);
uint32_t WrittenBytes(const RunSettings& s, double seconds);

// -rate: refused with -rsmp, no stage at the input's own rate, otherwise
// the conversion is on.
bool CheckTargetRate();
// The rate the conversion writes: -rate's, or 44100 Hz for -rsmp.
uint32_t ResampleTargetRate(const RunSettings& s);

// Sizes of the output side: resampler rates, fades, added silence.
void DeriveResampler();
bool DeriveFades();
void DeriveAddedSilence();

}  // namespace sondrix
