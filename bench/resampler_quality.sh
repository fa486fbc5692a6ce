#!/usr/bin/env bash
# Builds bench/resampler_quality.cpp against the release build and runs
# it: pass-band ripple, alias and stop-band rejection of -rsmp and -rate next
# to sox's `rate` (-h, its default, and -v) on the same tones.
# Usage: bench/resampler_quality.sh
#
# Measured on the development machine:
#                                       -rsmp      -rate   sox rate  sox rate -v
#   pass-band ripple 20 Hz-20 kHz      0.0001     0.0006     0.0006     0.0019 dB
#   alias rejection, pass-band tones    118.1      159.9      135.6      182.2 dB
#   stop-band rejection >= 22150 Hz     101.0      144.7      134.6      180.4 dB
# (-rate's pass band ends at 0.45 x 44100 = 19845 Hz: its 0.0006 dB is the
# 20 kHz tone at the start of its transition band.)
# and in bench/run.sh on the ten-minute files, under load from other jobs:
# -rsmp 1.10 s against sox rate 2.57 s (0.43); -rate 48000 -> 44100 0.15 s
# against sox rate -v 1.32 s (0.11) and ffmpeg 0.30 s (0.53), 96000 -> 48000
# 0.29 s against 1.00 s (0.29) and 0.49 s (0.60); -adp 2.53 s against the
# 7.07 s of ffmpeg anlms (0.36), -mdct 0.1 10 1.05 to 1.7 s against the
# 3.3 s of ffmpeg afwtdn (0.32 to 0.52; ffmpeg is not installed here, so its
# figures are the ones measured before).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Against the release build's library, so the program's own resampler is
# measured with whatever it takes in (messages, their catalog, ...).
lib=${SONDRIX_CORE_LIB:-$root/build/release/libsondrix_core.a}
[ -f "$lib" ] || { echo "bench: no $lib (make build)" >&2; exit 1; }
alsa=$(pkg-config --libs alsa 2>/dev/null || true)
${CXX:-g++} -std=c++20 -O2 -ffp-contract=off -Wno-psabi -I"$root/src" -o "$work/resampler_quality" \
  "$root/bench/resampler_quality.cpp" "$lib" -pthread $alsa
"$work/resampler_quality" "$work"
