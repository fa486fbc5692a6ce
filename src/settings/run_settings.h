// The one global settings record: written by the parser and the settings
// check, read by every stage. Field prefixes give the type (b flag, n integer,
// d double, h handle number, sz text).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file.h"
#include "wav/wav_format.h"

namespace sondrix {

constexpr int kMaxCutBlocks = 64;
constexpr int kMaxSplitPieces = 128;
constexpr int kMaxSines = 16;
constexpr int kMaxEqBands = 18;
// -bits with a word that names no sample format.
constexpr uint16_t kBadOutBits = 0xFFFF;

// An option argument that read as another number than the one typed.
struct NumberWarning {
  std::string szOption;  // the option, as "-lpf"
  std::string szText;    // its argument as typed
  double dValue = 0.0;   // the value the option uses
  bool bTime = false;    // a time: the value is in seconds
  // A value outside the option's range: what was read, and the range
  // (dHigh infinite: no upper bound) that dValue was clamped into.
  bool bClamped = false;
  bool bNotPowerOfTwo = false;  // in range, but the option takes only powers of two
  double dRead = 0.0, dLow = 0.0, dHigh = 0.0;
};

// The output files a run has named, so that no name is used twice.
struct OutputClaims {
  std::set<std::string> names;  // as compared (see ComparableName)
  std::set<FileId> files;       // the earlier outputs as found on disk
  std::string latest;           // named last; its file may not be there yet
};

struct RunSettings {
  // --- names and special inputs/outputs
  std::string szCurDir;        // start directory with a separator appended
  std::string szInName;
  std::string szOutArg;
  std::string szOutName;
  std::string szOutFileName;
  bool bStdin = false;
  bool bNoSignal = false;
  bool bStdout = false;
  bool bWaveOut = false;
  bool bInfoOnly = false;
  std::vector<std::string> InfoNames;  // the inputs of -info, in order (szInName is the first)
  bool bDryRun = false;        // -dryrun: the pieces are listed, nothing is written
  std::string szLevelPlot;     // -levelplot: the SVG picture of the level and the pieces
  LocalTime StartTime;

  // --- general
  bool bShowProgress = true;
  bool bQuiet = false;  // -q: only warnings and errors (and -info's figures) on stderr
  bool bSatCheck = true;
  bool bDeleteInput = false;
  bool bNoChkHdd = false;
  bool bEndless = false;
  std::string szUdef1, szUdef2, szUdef3;
  uint32_t hTarvokWnd = 0;
  int32_t nBufferSize = 262144;
  int32_t nPipeBufferSize = 524288;
  bool bText = false;
  int32_t nDevice = -1;
  bool bPipeOut = false;
  std::string szPipeTemplate;
  std::string szPipeCmd;
  std::vector<std::string> PipeArgs;  // szPipeCmd split into its arguments
  bool bExec = false;
  bool bExecNewConsole = true;
  std::string szExecTemplate;
  std::string szExecCmd;
  std::vector<std::string> ExecArgs;  // szExecCmd split into its arguments
  bool bOutList = false;
  std::string szOutListFile;
  uint32_t hOutListMap = 0;
  OutputClaims ClaimedOutputs;  // the output files this run has named so far
  bool bHeadOfs = false;
  bool bMixFile = false;
  double dMixFileLevel1 = 1.0;
  double dMixFileLevel2 = 1.0;
  std::string szMixFile;
  bool bResample = false;
  uint32_t nRateTarget = 0;  // -rate: the output rate asked for (0: none)
  int32_t nNoSignalTime = 0;  // -nosignal seconds as given (the check refuses bad values)

  // --- formats and sizes of the input and output
  WavFormat InFormat;
  WavFormat OutFormat;
  WaveHeaderDetails InHeader;  // how the input's header stated its format
  WaveMetadata OutMeta;        // the chunks file outputs carry (none for streams)
  // -bits: the output's sample format (bits and tag); 0 keeps the input's,
  // kBadOutBits marks a word that names none.
  uint16_t nOutBits = 0;
  uint16_t nOutTag = 0;
  bool bNoDither = false;  // -nodither
  bool bDither = false;    // the check's result: the output is narrower than the input
  uint32_t nHeaderSize = 0;
  uint64_t nDataSize = 0;

  // --- levels, volume, simple stages
  double dVolume = 1.0;
  int16_t nNormalMode = 0;
  double dNormalLevel = 0.0;
  double dLimiterMax = -0.1;
  int32_t nLimiterLength = 200;
  double dTruePeakMax = -1.0;  // -truepeak, the ceiling of -normal_lufs
  bool bTruePeakGiven = false;
  double dFadeIn = 0.0;
  double dFadeOut = 0.0;
  bool bOffset = false;
  int32_t nOffsetLeft = 0;
  int32_t nOffsetRight = 0;
  bool bAutoOffset = false;
  bool bMix = false;
  int32_t nMixLevel = 50;
  bool bPhaseInvert = false;
  int32_t nSines = 0;
  int32_t nSineFreq[kMaxSines] = {};
  int32_t nSineDb[kMaxSines] = {};
  int32_t nSinePhase[kMaxSines] = {};
  double dAddSpcHead = 0.0;
  double dAddSpcTail = 0.0;

  // --- filters
  bool bFir = false;
  bool bIir = false;
  int16_t nFilterType = 0;  // 0 low, 1 high, 2 band pass, 3 band stop, 4 de-emphasis
  int32_t nCutoff = 10000;
  int32_t nCutoffLow = 0;
  int32_t nAttenuation = 150;
  int32_t nFirLength = 63;
  bool bFilterOut = false;
  bool bEq = false;
  int16_t nEqBands = 10;
  double dEqLevel[kMaxEqBands] = {};
  int32_t nEqLength = 127;
  bool bEqOut = false;
  bool bEqLog = false;
  bool bDyn = false;
  double dDynX = 0.0;
  double dDynY = 0.0;
  double dDynMax = 1.0;
  bool bDynOut = false;
  bool bMedian = false;
  int32_t nMedLength = 5;
  bool bAdp = false;
  bool bAdpTrain = false;
  int32_t nAdpLength = 127;
  int16_t nAdpLate = 2048;
  bool bAdpOut = false;
  bool bTf = false;
  int32_t nTfType = 0;  // 0 DWT, 1 FFT, 2 MDCT
  double dTfLevel = 0.1;
  double dTfThreshold = 0.0;
  double dTfUpper = 1.0;
  int32_t nTfLength = 2048;

  // --- segmentation: cutting
  int16_t nCutBlocks = 1;  // one block over the whole data
  bool bCutTail = false;
  double dCutStart[kMaxCutBlocks] = {};
  double dCutEnd[kMaxCutBlocks] = {};
  uint64_t nCutStartByte[kMaxCutBlocks] = {};
  uint64_t nCutSizeByte[kMaxCutBlocks] = {};

  // --- segmentation: splitting
  bool bSplit = false;
  bool bSplitRealSize = false;
  double dSplitTime[kMaxSplitPieces] = {};
  int16_t nSplitTimeCount = 0;  // entries the last -split2 / -split3 list gave
  uint64_t nSplitBytes = 0;
  uint32_t nSplitByteList[kMaxSplitPieces] = {};
  int16_t nSplitByteCount = 0;  // entries the last -splitbm list gave
  uint16_t nSplitIndex = 0;

  // --- segmentation: silence
  int32_t nSilenceMode = 0;
  bool bLevel16 = false;
  double dSilenceTime = 0.1;
  double dSoundLevel = 1.0;
  double dSilenceLevel = 1.0;
  // A level given in dB ("-45dB"): its dBFS as typed; the check puts it on
  // the file's scale.
  std::optional<double> dSoundLevelDb;
  std::optional<double> dSilenceLevelDb;
  int32_t nSuspendTime = 0;
  int32_t nModeSwitchTime = 14400;
  int32_t nStopTime = 14400;

  // --- what the parser noticed, for the report
  std::vector<NumberWarning> NumberWarnings;
  std::vector<std::string> GivenOptions;  // option names in the order typed

  // --- derived by the settings check
  uint64_t nTotalBytes = 0;
  uint64_t nFadeInBytes = 0;
  uint64_t nFadeOutBytes = 0;
  uint32_t nAddSpcHeadBytes = 0;
  uint32_t nAddSpcTailBytes = 0;
  uint32_t nSilenceFrames = 0;
  uint32_t nResampleSourceRate = 0;  // -rsmp: output rate before resampling
  uint32_t nResampleTargetRate = 0;
  double dResampleRatio = 0.0;       // target / source
};

// The one instance.
extern RunSettings g_Settings;

// Back to the defaults (tests and the in-process fuzzer run several times).
void ResetRunSettings();

// Whether the input is read to its end rather than for its data length:
// -endless, raw samples on standard input, and a WAV stream on standard
// input whose header gives no length (0 or a placeholder). A stream with a
// real length ends there, like a file: a chunk behind the data is no sound.
bool ReadsToTheEnd(const RunSettings& s);

}  // namespace sondrix
