#!/usr/bin/env bash
# Whole runs of sondrix side by side with sox on generated files.
# Usage: bench/run.sh path/to/sondrix [runs]
# For every job: the median wall time of each side over the runs, their ratio
# (sondrix / peer; below 1 is faster), the ratio of the best runs (steadier
# on a busy machine) and the peak resident memory of each.
# Add a job with one `job` line at the end (name, sondrix arguments, peer
# arguments; IN and OUT stand for the input and output file).
set -u
bin=$(realpath "${1:-build/release/sondrix}")
runs=${2:-5}
command -v sox >/dev/null || { echo "bench: sox is needed" >&2; exit 1; }
[ -x "$bin" ] || { echo "bench: no binary at $bin" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Ten minutes of 44.1 kHz 16-bit stereo: a tone over pink noise, so every
# sample differs and a volume change saturates nothing.
in44="$work/in44.wav"
sox -q -n -r 44100 -c 2 -b 16 "$in44" synth 600 pinknoise synth 600 sine mix 440 vol 0.4
# One minute of the same: the peak memory of a run must not grow with the input.
in44short="$work/in44short.wav"
sox -q -n -r 44100 -c 2 -b 16 "$in44short" synth 60 pinknoise synth 60 sine mix 440 vol 0.4
in48="$work/in48.wav"
sox -q -n -r 48000 -c 2 -b 16 "$in48" synth 600 pinknoise synth 600 sine mix 440 vol 0.4
# A 63-tap impulse response for ffmpeg's afir, the FIR peer of -lpf.
ir63="$work/ir63.wav"
sox -q -r 44100 -c 1 -n -b 16 "$ir63" synth 63s sine 1000 vol 0.1

# One timed run: prints "seconds peak-KB" of the command.
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" </dev/null
  local status=$?
  if [ $status -ne 0 ]; then
    echo "bench: '$*' failed with status $status:" >&2
    tail -3 "$work/stderr" >&2
    return 1
  fi
  cat "$work/time"
}

median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
best() { sort -n | head -1; }

printf '%-22s %10s %10s %8s %8s %12s %12s\n' job sondrix_s peer_s ratio best_r sondrix_KB peer_KB
# The command with its IN and OUT words replaced: both at once, so a
# temporary name that holds "IN" or "OUT" stays as it is.
fill() {
  local - word words=() IFS=" "
  set -f
  for word in $1; do
    case $word in
      IN) words+=("$2") ;;
      OUT) words+=("$3") ;;
      *) words+=("$word") ;;
    esac
  done
  echo "${words[*]}"
}

job() {
  local name=$1 ours=$2 peer=$3 input=${4:-$in44} peer_prog=${5:-sox}
  local out="$work/out.wav" a=() b=() mem_a=0 mem_b=0 i t m
  local ours_cmd peer_cmd
  ours_cmd=$(fill "$ours" "$input" "$out")
  peer_cmd=$(fill "$peer" "$input" "$out")
  for ((i = 0; i < runs; i++)); do
    read -r t m < <(measure "$bin" $ours_cmd) || return 0
    a+=("$t"); ((m > mem_a)) && mem_a=$m
    if command -v "$peer_prog" >/dev/null; then
      read -r t m < <(measure "$peer_prog" $peer_cmd) || return 0
    else
      t=0 m=0  # peer not installed: ratio shown as 0
    fi
    b+=("$t"); ((m > mem_b)) && mem_b=$m
  done
  local ta tb ba bb
  ta=$(printf '%s\n' "${a[@]}" | median)
  tb=$(printf '%s\n' "${b[@]}" | median)
  ba=$(printf '%s\n' "${a[@]}" | best)
  bb=$(printf '%s\n' "${b[@]}" | best)
  awk -v n="$name" -v a="$ta" -v b="$tb" -v x="$ba" -v y="$bb" -v ma="$mem_a" -v mb="$mem_b" \
    'BEGIN {printf "%-22s %10.3f %10.3f %8.2f %8.2f %12d %12d\n", n, a, b, (b > 0 ? a / b : 0),
            (y > 0 ? x / y : 0), ma, mb}'
}

# name                 sondrix arguments          sox arguments
job "vol 0.5"          "-vol 0.5 IN OUT"          "IN OUT vol 0.5"
job "vol 0.5 (1 min)"  "-vol 0.5 IN OUT"          "IN OUT vol 0.5"          "$in44short"
job "vol 0.5 -buf 4"   "-vol 0.5 -buf 4 IN OUT"   "IN OUT vol 0.5"
job "rsmp"             "-rsmp IN OUT"             "IN -r 44100 OUT rate"  "$in48"
# The copy engine: a plain copy against cp, two-pass peak normalisation,
# fades, and the three level passes of -info against one sox stats pass.
job "copy"             "-silent IN OUT"           "IN OUT"                "$in44" cp
job "normal_db -0.1"   "-silent -normal_db -0.1 IN OUT" "IN OUT norm -0.1"
job "fin 5 fout 5"     "-silent -fin 5 -fout 5 IN OUT"  "IN OUT fade 5 600 5"
job "info"             "-info IN"                 "IN -n stats"
# The filters: FIR and equaliser convolutions (the hot loops), the IIR
# low-pass, the compressor, and the median against a plain copy (cp), each
# against sox and ffmpeg where both have one. Targets (sondrix / best peer):
# lpf 0.5, eq 0.8 of ffmpeg firequalizer, iir_lpf 0.8, dyn 0.5, med 2 of cp.
job "lpf 8000 (63 taps)"  "-silent -lpf 8000 IN OUT"  "IN OUT sinc -8000 -n 63"
job "lpf vs ffmpeg afir"  "-silent -lpf 8000 IN OUT" \
    "-nostdin -y -loglevel error -i IN -i $ir63 -filter_complex [0:a][1:a]afir OUT" "$in44" ffmpeg
job "eq 10 (127 taps)"    "-silent -eq 10 3 -3 6 -6 0 2 -2 4 -4 1 IN OUT" \
    "IN OUT equalizer 31 1q 3 equalizer 62 1q -3 equalizer 125 1q 6 equalizer 250 1q -6 equalizer 500 1q 0 equalizer 1k 1q 2 equalizer 2k 1q -2 equalizer 4k 1q 4 equalizer 8k 1q -4 equalizer 16k 1q 1"
job "eq 10 vs ffmpeg"     "-silent -eq 10 3 -3 6 -6 0 2 -2 4 -4 1 IN OUT" \
    "-nostdin -y -loglevel error -i IN -af firequalizer OUT" "$in44" ffmpeg
job "iir_lpf 8000"        "-silent -iir_lpf 8000 IN OUT" "IN OUT lowpass -2 8000"
job "iir_lpf vs ffmpeg"   "-silent -iir_lpf 8000 IN OUT" \
    "-nostdin -y -loglevel error -i IN -af lowpass=f=8000 OUT" "$in44" ffmpeg
job "dyn 0.5 0.3 0.9"     "-silent -dyn 0.5 0.3 0.9 IN OUT" "IN OUT compand 0,0 -6.02,-10.46,0,-0.92"
job "dyn vs ffmpeg"       "-silent -dyn 0.5 0.3 0.9 IN OUT" \
    "-nostdin -y -loglevel error -i IN -af acompressor OUT" "$in44" ffmpeg
job "med 5"               "-silent -med IN OUT"       "IN OUT"                "$in44" cp
# Peers from ffmpeg (where installed): measured on this machine at 7.07 s
# (anlms, 127 taps) and 3.3 s (afwtdn) for these files.
job "adp 127 taps"     "-adp IN OUT" \
    "-nostdin -y -loglevel error -i IN -filter_complex [0:a]asplit[a][b];[a][b]anlms=order=127 OUT" \
    "$in44" ffmpeg
job "mdct 0.1 10"      "-mdct 0.1 10 IN OUT" \
    "-nostdin -y -loglevel error -i IN -af afwtdn OUT" "$in44" ffmpeg

echo
"$(dirname "$0")/resampler_quality.sh"
