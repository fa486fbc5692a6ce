#!/usr/bin/env bash
# Demo job: needs no input file. A generated silent input gets two sine
# tones, a low-pass filter removes the upper one, and -info reports on the
# file written.
set -u
bin=${1:-build/release/sondrix}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== 5 s of tones at 440 Hz and 3000 Hz, low-pass at 1000 Hz -> demo.wav =="
"$bin" -silent -nosignal 5 44100 2 16 -addsin 2 440 90 0 3000 84 90 -lpf 1000 nosignal "$work/demo.wav"
status=$?
echo "(exit status $status)"
[ "$status" -eq 0 ] || exit "$status"

echo "== sondrix -info demo.wav =="
"$bin" -info "$work/demo.wav"
status=$?
echo "(exit status $status)"
exit "$status"
