#!/usr/bin/env bash
# The peer of -normal_lufs: ffmpeg's loudnorm in its two passes, as it is
# used to hit a target exactly: the first measures, the second applies the
# measured figures with a linear gain (true peak -1 dBTP).
# Usage: bench/loudnorm_two_pass.sh target_lufs in.wav out.wav
set -euo pipefail
target=$1 in=$2 out=$3
ff=(ffmpeg -nostdin -hide_banner -y)
stats=$("${ff[@]}" -i "$in" -af "loudnorm=I=$target:TP=-1:LRA=20:print_format=json" -f null - 2>&1)
field() { sed -n "s/.*\"$1\" : \"\([^\"]*\)\".*/\1/p" <<<"$stats" | tail -1; }
"${ff[@]}" -loglevel error -i "$in" -af "loudnorm=I=$target:TP=-1:LRA=20:measured_I=$(field input_i):measured_TP=$(field input_tp):measured_LRA=$(field input_lra):measured_thresh=$(field input_thresh):offset=$(field target_offset):linear=true" -ar 48000 "$out"
