#!/usr/bin/env bash
# Builds bench/resampler_quality.cpp against the resampler's sources and runs
# it: pass-band ripple, alias and stop-band rejection of -rsmp next to sox's
# `rate` on the same tones.
# Usage: bench/resampler_quality.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
${CXX:-g++} -std=c++20 -O2 -ffp-contract=off -Wno-psabi -I"$root/src" -o "$work/resampler_quality" \
  "$root/bench/resampler_quality.cpp" "$root/src/filters/resampler.cpp" \
  "$root/src/filters/spectral.cpp" "$root/src/platform/posix/message.cpp"
"$work/resampler_quality" "$work"
