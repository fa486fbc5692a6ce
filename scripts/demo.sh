#!/usr/bin/env bash
# Demo job: needs no input file.
set -u
bin=${1:-build/release/sondrix}
echo "== sondrix usage (no arguments) =="
printf '\n\n\n' | "$bin"
echo "(exit status $?)"
