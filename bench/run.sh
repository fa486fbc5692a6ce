#!/usr/bin/env bash
# Whole runs of sondrix side by side with a peer program on generated files.
# Usage: bench/run.sh path/to/sondrix [runs] [job-name-pattern]
# For every job: the median wall time of each side over the runs (the two
# sides interleaved), their ratio, the ratio of the best runs (steadier on a
# busy machine), the goal where one is set, and the peak resident memory.
# Add a job with one `job` line at the end: name, goal (or -), peer program,
# sondrix arguments, peer arguments, input. The arguments are read as shell
# words (quotes group); IN and OUT stand for the input and output file.
set -u
bin=$(realpath "${1:-build/release/sondrix}")
runs=${2:-5}
only=${3:-}
command -v sox >/dev/null || { echo "bench: sox is needed to make the input files" >&2; exit 1; }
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
in48short="$work/in48short.wav"
sox -q -n -r 48000 -c 2 -b 16 "$in48short" synth 60 pinknoise synth 60 sine mix 440 vol 0.4
in96="$work/in96.wav"
sox -q -n -r 96000 -c 2 -b 16 "$in96" synth 600 pinknoise synth 600 sine mix 440 vol 0.4
# Ten minutes of 96 kHz 24-bit stereo, as a studio or field recorder writes it.
in96x24="$work/in96x24.wav"
sox -q -n -r 96000 -c 2 -b 24 "$in96x24" synth 600 pinknoise synth 600 sine mix 440 vol 0.4
# Ten minutes of "speech": 6 s of sound, then 4 s of silence, 60 times.
speech="$work/speech.wav"
sox -q -n -r 44100 -c 2 -b 16 "$work/phrase.wav" synth 6 pinknoise vol 0.3 pad 0 4
sox -q "$work/phrase.wav" "$speech" repeat 59
# A 63-tap impulse response for ffmpeg's afir, the FIR peer of -lpf.
ir63="$work/ir63.wav"
sox -q -r 44100 -c 1 -n -b 16 "$ir63" synth 63s sine 1000 vol 0.1

# One timed run in an empty directory (split jobs write many files there):
# prints "seconds peak-KB" of the command.
measure() {
  rm -rf "$work/run" && mkdir "$work/run"
  local start=$EPOCHREALTIME status end
  (cd "$work/run" && /usr/bin/time -f "%M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" </dev/null)
  status=$?
  end=$EPOCHREALTIME
  if [ $status -ne 0 ]; then
    echo "bench: '$*' failed with status $status:" >&2
    tail -3 "$work/stderr" >&2
    return 1
  fi
  # Wall time to the millisecond (time's own %e has only two decimals).
  awk -v s="$start" -v e="$end" -v m="$(tail -1 "$work/time")" 'BEGIN {printf "%.4f %d\n", e - s, m}'
}

median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
best() { sort -n | head -1; }

# The words of a command line (quotes group), IN and OUT replaced, into the
# array named by $1.
fill() {
  local -n into=$1
  local - word words=()
  set -f  # filter graphs hold brackets: no globbing
  eval "words=($2)"
  into=()
  for word in "${words[@]}"; do
    case $word in
      IN) into+=("$3") ;;
      OUT) into+=("$4") ;;
      *) into+=("$word") ;;
    esac
  done
}

# A command as the reader would type it, the long temporary paths shortened.
shown() {
  local word line="" special='[][[:space:];]'
  for word in "$@"; do
    word=${word//$work\//}
    [[ $word =~ $special ]] && word="'$word'"
    line+="${line:+ }$word"
  done
  echo "$line"
}

cat <<EOF
ratio = sondrix time / peer time (medians of $runs interleaved runs, $((3 * runs)) for jobs under
half a second; below 1 sondrix is faster);
best = the same for the fastest run of each; goal = the ratio the job must stay below.
Rows against cp measure against a copy that does no audio work: there the ratio is
what sondrix's reading, converting and writing costs over the bare file copy.
Inputs: 10 min of 44.1 kHz 16-bit stereo (in44.wav; in48.wav at 48 kHz, in96.wav at 96 kHz; speech.wav
with 60 phrases parted by 4 s of silence). $(nproc) cores, load$(uptime | sed 's/.*load average//').

EOF
printf '%-22s %9s %9s %8s %8s %6s %11s %11s\n' job sondrix_s peer_s ratio best goal sondrix_KB peer_KB

job() {
  local name=$1 goal=$2 peer=$3 ours=$4 theirs=$5 input=${6:-$in44}
  [ -n "$only" ] && ! [[ $name =~ $only ]] && return 0
  local out="$work/run/out.wav" a=() b=() mem_a=0 mem_b=0 i t m have_peer=1
  local ours_cmd=() peer_cmd=()
  fill ours_cmd "$ours" "$input" "$out"
  fill peer_cmd "$theirs" "$input" "$out"
  command -v "$peer" >/dev/null || have_peer=0
  local n=$runs
  for ((i = 0; i < n; i++)); do
    read -r t m < <(measure "$bin" "${ours_cmd[@]}") || return 0
    a+=("$t"); ((m > mem_a)) && mem_a=$m
    # Runs of a fraction of a second are at the mercy of the machine's other
    # work: three times as many of them.
    ((i == 0)) && awk -v t="$t" 'BEGIN {exit !(t < 0.5)}' && n=$((3 * runs))
    if ((have_peer)); then
      read -r t m < <(measure "$peer" "${peer_cmd[@]}") || return 0
      b+=("$t"); ((m > mem_b)) && mem_b=$m
    fi
  done
  local ta ba tb=0 bb=0
  ta=$(printf '%s\n' "${a[@]}" | median)
  ba=$(printf '%s\n' "${a[@]}" | best)
  if ((have_peer)); then
    tb=$(printf '%s\n' "${b[@]}" | median)
    bb=$(printf '%s\n' "${b[@]}" | best)
  fi
  awk -v n="$name" -v a="$ta" -v b="$tb" -v x="$ba" -v y="$bb" -v g="$goal" -v ma="$mem_a" \
    -v mb="$mem_b" -v have="$have_peer" 'BEGIN {
      if (!have) {
        printf "%-22s %9.3f %9s %17s %6s %11d %11s\n", n, a, "-", "peer missing", g, ma, "-"
      } else if (b <= 0 || y <= 0) {
        printf "%-22s %9.3f %9.3f %17s %6s %11d %11d\n", n, a, b, "peer too fast", g, ma, mb
      } else {
        mark = (g != "-" && a / b > g) ? "  ** above goal" : ""
        printf "%-22s %9.3f %9.3f %8.2f %8.2f %6s %11d %11d%s\n", n, a, b, a / b, x / y, g, ma, mb, mark
      }
    }'
  echo "    sondrix $(shown "${ours_cmd[@]}")"
  echo "    vs $peer $(shown "${peer_cmd[@]}")"
}

ff="-nostdin -y -loglevel error"
# name                  goal peer  sondrix arguments  /  peer arguments  /  input
job "split into flac"    1.0 sox \
    '-nosound 3 2000 -pipeout "flac -s -f -o %a -" IN seg.flac' \
    'IN seg.flac silence 1 0.1 1% 1 3.0 1% : newfile : restart' "$speech"
job "vol 0.5"            -   sox  "-vol 0.5 IN OUT"          "IN OUT vol 0.5"
job "vol 0.5 (1 min)"    -   sox  "-vol 0.5 IN OUT"          "IN OUT vol 0.5"  "$in44short"
job "vol 0.5 -buf 4"     -   sox  "-vol 0.5 -buf 4 IN OUT"   "IN OUT vol 0.5"
job "rsmp vs sox"        -   sox  "-rsmp IN OUT"             "IN -r 44100 OUT rate"  "$in48"
job "rsmp vs ffmpeg"     1.0 ffmpeg "-rsmp IN OUT"           "$ff -i IN -ar 44100 OUT"  "$in48"
# -rate against sox's very high quality and ffmpeg's default resampler; the
# 96 kHz input needs a program that reads rates above 48 kHz.
job "rate 48k>44.1k sox"  0.5 sox  "-silent -rate 44100 IN OUT" "IN -r 44100 OUT rate -v" "$in48"
job "rate 48k>44.1k ff"   1.0 ffmpeg "-silent -rate 44100 IN OUT" "$ff -i IN -ar 44100 OUT" "$in48"
job "rate 96k>48k sox"    0.5 sox  "-silent -rate 48000 IN OUT" "IN -r 48000 OUT rate -v" "$in96"
job "rate 96k>48k ff"     1.0 ffmpeg "-silent -rate 48000 IN OUT" "$ff -i IN -ar 48000 OUT" "$in96"
# The copy engine: a plain copy, two-pass peak normalisation, fades, and
# -info's one pass (every block, side by side on a few threads) against one
# sox stats pass.
job "copy"               1.2 cp   "-silent IN OUT"           "IN OUT"
job "copy 96k 24-bit"     1.2 cp   "-silent IN OUT"           "IN OUT"  "$in96x24"
job "lpf 8000 96k 24-bit" 0.3 sox  "-silent -lpf 8000 IN OUT" "IN OUT sinc -8000 -n 63"  "$in96x24"
job "normal_db -1 96k 24-bit" 0.5 sox "-silent -normal_db -1 IN OUT" "IN OUT norm -1"  "$in96x24"
job "normal_db -0.1"     -   sox  "-silent -normal_db -0.1 IN OUT" "IN OUT norm -0.1"
job "fin 5 fout 5"       -   sox  "-silent -fin 5 -fout 5 IN OUT"  "IN OUT fade 5 600 5"
job "fin 1 fout 1"       0.8 ffmpeg "-silent -fin 1 -fout 1 IN OUT" \
    "$ff -i IN -af afade=t=in:d=1,afade=t=out:st=599:d=1 OUT"
job "info"               -   sox  "-info IN"                 "IN -n stats"
# Loudness: -info's one pass (levels, loudness, true peak) against ffmpeg's
# ebur128 meter with its true peak, and -normal_lufs (gain pass, copy with the
# true-peak limiter) against the two passes of ffmpeg's loudnorm. The 1 min
# rows show the memory does not grow with the length.
job "info vs ebur128"    0.3 ffmpeg "-info IN" "$ff -i IN -af ebur128=peak=true -f null -" "$in48"
job "info (1 min)"       -   ffmpeg "-info IN" "$ff -i IN -af ebur128=peak=true -f null -" "$in48short"
job "normal_lufs -16"    0.1 "$(dirname "$(realpath "$0")")/loudnorm_two_pass.sh" \
    "-silent -normal_lufs -16 -truepeak -1 IN OUT" "-16 IN OUT" "$in48"
job "normal_lufs (1 min)" -  "$(dirname "$(realpath "$0")")/loudnorm_two_pass.sh" \
    "-silent -normal_lufs -16 -truepeak -1 IN OUT" "-16 IN OUT" "$in48short"
# The filters: FIR and equaliser convolutions (the hot loops), the IIR
# low-pass, the compressor, and the median against a plain copy, each against
# sox and ffmpeg where both have one.
job "lpf 8000 (63 taps)" -   sox  "-silent -lpf 8000 IN OUT" "IN OUT sinc -8000 -n 63"
job "lpf vs ffmpeg afir" 0.5 ffmpeg "-silent -lpf 8000 IN OUT" \
    "$ff -i IN -i $ir63 -filter_complex [0:a][1:a]afir OUT"
job "eq 10 (127 taps)"   -   sox  "-silent -eq 10 3 -3 6 -6 0 2 -2 4 -4 1 IN OUT" \
    "IN OUT equalizer 31 1q 3 equalizer 62 1q -3 equalizer 125 1q 6 equalizer 250 1q -6 equalizer 500 1q 0 equalizer 1k 1q 2 equalizer 2k 1q -2 equalizer 4k 1q 4 equalizer 8k 1q -4 equalizer 16k 1q 1"
job "eq 10 vs ffmpeg"    0.8 ffmpeg "-silent -eq 10 3 -3 6 -6 0 2 -2 4 -4 1 IN OUT" \
    "$ff -i IN -af firequalizer OUT"
job "iir_lpf 8000"       -   sox  "-silent -iir_lpf 8000 IN OUT" "IN OUT lowpass -2 8000"
job "iir_lpf vs ffmpeg"  0.8 ffmpeg "-silent -iir_lpf 8000 IN OUT" "$ff -i IN -af lowpass=f=8000 OUT"
job "dyn 0.5 0.3 0.9"    -   sox  "-silent -dyn 0.5 0.3 0.9 IN OUT" "IN OUT compand 0,0 -6.02,-10.46,0,-0.92"
job "dyn vs ffmpeg"      0.5 ffmpeg "-silent -dyn 0.5 0.3 0.9 IN OUT" "$ff -i IN -af acompressor OUT"
job "med"                1.3 cp   "-silent -med IN OUT"      "IN OUT"
job "adp 127 taps"       -   ffmpeg "-adp IN OUT" \
    "$ff -i IN -filter_complex '[0:a]asplit[a][b];[a][b]anlms=order=127' OUT"
job "mdct 0.1 10"        -   ffmpeg "-mdct 0.1 10 IN OUT"    "$ff -i IN -af afwtdn OUT"

[ -n "$only" ] && exit 0
echo
"$(dirname "$0")/resampler_quality.sh"
