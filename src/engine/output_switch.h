// The end of an output file, the switch to the next one, the end of the run
// and the clean-up every run goes through.
#pragma once

#include "engine/engine_state.h"
#include "settings/run_settings.h"
#include "wav/wave_finish.h"

namespace sondrix {

// Whether a pipe child takes the output: not in a dry run, which starts no
// command.
inline bool PipeChildRuns(const RunSettings& s) { return s.bPipeOut && !s.bDryRun; }

// How a file output is begun and finished: a dry run's null output takes a
// header as a stream does, never rewritten.
inline SinkKind FileSink(const RunSettings& s) {
  return s.bDryRun ? SinkKind::kStream : SinkKind::kFile;
}

// Opens the input (when open_read, into in) and the current output as
// OpenStreams does. A dry run's output keeps nothing: no file is made and
// no command started.
bool OpenRunStreams(EngineState& e, FileHandle& in, bool open_read);

// Tail silence, final header, close, end of the pipe child, in-place
// normalisation, fades, post-run command. at_switch: the current bytes are
// still to be added to the file's count. False (result 0) ends the run.
bool FinishOutputFile(EngineState& e, bool at_switch);

// After work slot p, marked for a switch, has been written: finish the file
// and name the next, which waits in bOutputPending for its first frame.
// False (result 0) ends the run.
bool SwitchOutput(EngineState& e, uint32_t p);

// A piece of the training pass ends after work slot p: its count starts
// again and the mark is cleared, as a switch does, with no file to finish.
void EndPieceInTraining(EngineState& e, uint32_t p);

// Opens and starts the pending output: stream header or room for the file's,
// the switch message, the head silence. False (result 0) ends the run.
bool OpenPendingOutput(EngineState& e);

// A pending piece that ends before it was begun: a pipe piece whose frames
// were all silence left out (the line says so), or no piece at all.
void EndPendingPiece(EngineState& e);

// After the last segment: finish the last file, the stage outputs, the
// offset report. False (result 0) ends the run.
bool CompleteRun(EngineState& e);

// Releases stages, handles, the sound device, buffers and a still running
// pipe child; returns the run's result.
int CleanUp(EngineState& e);

// The header a stream starts with. A pipe whose child has already gone is
// left to the first block write, which reports the cut pipe.
bool WriteStreamHeader(EngineState& e);

// The chunks the current file piece carries: the input's LIST/INFO and bext,
// bext's time reference at the output's rate and moved to the piece's start
// (the first cut block's, then the frames of the pieces before).
WaveMetadata PieceMetadata(const EngineState& e);

// Data size a stream's header announces: the bytes the run's input of
// run_input_bytes becomes (half with -mix, the resampler's frame count with
// -rsmp) less the `streamed` bytes of the pieces before, no more than the
// target of a piece of a size or time split (split_bytes: the splitter's), and both silences. Exact unless
// stages drop frames or a silence ends the piece. An input of unknown length
// gets the largest whole-frame size.
uint32_t StreamHeaderEstimate(const RunSettings& s, const OutputCursor& out, uint64_t split_bytes,
                              uint64_t run_input_bytes, uint64_t streamed);

// Whether that size is an upper estimate rather than exact: a silence may
// end the piece (or cut its head), the encoder's file size ends it, the
// input is endless or of unknown length.
bool StreamHeaderIsAnEstimate(const RunSettings& s);

}  // namespace sondrix
