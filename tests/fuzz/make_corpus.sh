#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets: make_corpus.sh DIR
# (DIR/<target>/<seed>). Seeds are small well-formed inputs and near misses.
set -euo pipefail
out=${1:?usage: make_corpus.sh DIR}

le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }

# wav CHANNELS RATE BITS DATA_BYTES [FMT_SIZE] [EXTRA_CHUNK]
wav() {
  local ch=$1 rate=$2 bits=$3 n=$4 fmt=${5:-16} extra=${6:-}
  local align=$((ch * bits / 8))
  printf RIFF; le32 $((36 + n + ${#extra})); printf 'WAVEfmt '; le32 "$fmt"
  le16 1; le16 "$ch"; le32 "$rate"; le32 $((rate * align)); le16 "$align"; le16 "$bits"
  if [ "$fmt" -gt 16 ]; then head -c $((fmt - 16)) /dev/zero; fi
  printf '%s' "$extra"
  printf data; le32 "$n"
  bytes "$n" "$n"
}

# bytes COUNT SEED: the same pseudo-random bytes on every machine.
bytes() { LC_ALL=C awk -v n="$1" -v s="$2" 'BEGIN { x = s; for (i = 0; i < n; i++) { x = (x * 1103515245 + 12345) % 2147483648; printf "%c", int(x / 65536) % 256 } }'; }

seed() { mkdir -p "$out/$1"; cat > "$out/$1/$2"; }

t=fuzz_wave_header
wav 2 44100 16 64 | seed $t canonical
wav 1 8000 8 17 | seed $t mono8
wav 2 48000 16 0 | seed $t all_header
wav 1 22050 16 8 18 | seed $t fmt18
wav 2 32000 16 8 40 'LIST____INFOISFTsox_' | seed $t list_chunk
tmp=$(mktemp)
wav 2 44100 16 64 > "$tmp"
head -c 30 "$tmp" | seed $t cut
rm -f "$tmp"
printf 'RIFF\0\0\0\0WAVE' | seed $t short

t=fuzz_settings_text
printf '\x00\x00-vol 0.5 in.wav out.wav' | seed $t plain
printf '\x02\x03# comment\n-lpf 3000\r\n-split 1 "my in.wav" "out %%Y.wav"\n' | seed $t lines
printf '\x01\x05-cutm 2 0:0:1 0:0:2 1 2 -eq 3 1 2 3 in.wav out.wav' | seed $t lists
printf '\x00\x00-udef1 "a b" -exec "echo %%1 %%o" -outfile names.txt -split 1 in out' | seed $t templates

t=fuzz_clock_time
for s in 1:2:3 0:0:0.5 12.5 a:b:c 1e400:0:0 ::: -1:-1:-1 "1 :2: 3"; do
  printf '%s' "$s" | seed $t "$(printf '%s' "$s" | tr -c 'a-z0-9' _)"
done

t=fuzz_template
tm='\x01\xea\x07\x05\x02\x0a\x08\x1e\x05\x00\x00'
printf "${tm}out.wav\0one\0two words\0three\0sox %%o -t wav %%a \"%%1\" %%^x%%^ %%Y%%M%%D" | seed $t codes
printf "${tm}c:\\\\dir\\\\file.wav\0\0\0\0kvorn stdin %%a" | seed $t rewrite
printf "\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00x\0\0\0\0\"\" \"a\"b\" %%%%" | seed $t quotes

t=fuzz_output_name
printf '\x00\x05out.wav\0' | seed $t numbered
printf '\x00\x02dir.x/file\0' | seed $t dotted_dir
printf '\x01\x04out.wav\0 first.wav\r\nsecond.wav\n\n  \nthird.wav  \n' | seed $t list_file
printf '\x02\x03out.wav\0one.wav\ntwo.wav\nthree' | seed $t mapped

t=fuzz_whole_run
for i in 0 1 2 3 4 5 6 7 8 9 10 11; do
  bytes $((8 + i * 4)) "$i" | seed $t "random$i"
done
printf '\x00\x03\x80\x00\x00' | seed $t copy_only
# Information runs (names byte 0x38 and up) over a file and over standard input.
printf '\x38\x06\x10\x02\x01\x02\x10\x00\x00' | seed $t info
printf '\x39\x87\x00\x10\x02\xff\xff\xff\xff\x02\x10\x00\x00' | seed $t info_stdin
