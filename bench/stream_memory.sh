#!/usr/bin/env bash
# A 2 GB-class stream through standard input, generated on the fly, against a
# 256 MB one: wall time, peak resident memory and output bytes of each run.
# The peak memory must be the same for both lengths.
# Usage: bench/stream_memory.sh path/to/sondrix [sondrix options...]
set -u
bin=$(realpath "${1:-build/release/sondrix}")
shift || true
opts=("$@")
[ ${#opts[@]} -eq 0 ] && opts=(-vol 0.5)
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is needed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 44-byte header of a 44.1 kHz 16-bit stereo stream (its size field is not
# used for a stream), then the given number of sample bytes.
stream() {
  printf 'RIFF\xff\xff\xff\xffWAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0data\xff\xff\xff\xff'
  head -c "$1" /dev/urandom
}

printf '%-12s %10s %12s %16s\n' bytes seconds peak-KB output-bytes
for bytes in 268435456 2147483648; do
  stream "$bytes" | /usr/bin/time -f "%e %M" -o "$work/time" "$bin" "${opts[@]}" -silent -nsat stdin stdout \
    2>"$work/stderr" | wc -c >"$work/count"
  read -r seconds peak <"$work/time"
  printf '%-12s %10s %12s %16s\n' "$bytes" "$seconds" "$peak" "$(cat "$work/count")"
done
