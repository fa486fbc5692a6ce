#!/usr/bin/env bash
# Demo job: needs no input file. A generated silent input gets two sine
# tones, a low-pass filter removes the upper one, and -info reports on the
# file written. demo.wav stays in the current directory to be listened to.
set -u
bin=${1:-build/release/sondrix}
out=$PWD/demo.wav

echo "== 5 s of tones at 440 Hz and 3000 Hz, low-pass at 1000 Hz -> $out =="
# 255 taps make the transition band (about 1700 Hz) fit between the tones.
"$bin" -silent -nosignal 5 44100 2 16 -addsin 2 440 90 0 3000 84 90 -firln 255 -lpf 1000 nosignal "$out"
status=$?
echo "(exit status $status)"
[ "$status" -eq 0 ] || exit "$status"

echo "== sondrix -info demo.wav =="
"$bin" -info "$out"
status=$?
echo "(exit status $status)"
[ "$status" -eq 0 ] || exit "$status"

echo "== wrote $out; listen with: aplay '$out' (or: sondrix -silent '$out' waveout) =="
