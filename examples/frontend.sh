#!/usr/bin/env bash
# A small front-end: it hands sondrix its whole command line, and the name of
# every output piece, through inherited file descriptors instead of typed
# arguments.
#
#   examples/frontend.sh recording.wav [seconds per piece]
#
# Descriptor 3 carries the arguments (-fmap 3), descriptor 4 the piece names
# (-outfile_fm 4). In the argument text a "#" starts a comment and double
# quotes group words, so a file name may hold blanks but no '"' or '#'.
set -eu
input=${1:?usage: frontend.sh input.wav [seconds per piece]}
seconds=${2:-60}

args=$(mktemp)
names=$(mktemp)
cat >"$args" <<TEXT
# written by frontend.sh
-silent -split $seconds
-outfile_fm 4     # the piece names follow on descriptor 4
"$input" piece.wav
TEXT
# One name per line, plain LF line ends; pieces beyond the list get
# numbered names (piece-003.wav, ...).
printf '%s\n' intro.wav verse.wav chorus.wav >"$names"

# Open both for reading without close-on-exec, so that sondrix inherits them;
# the files themselves can go at once.
exec 3<"$args" 4<"$names"
rm -f "$args" "$names"

# -fmap stands for the whole text; the descriptor number is the last argument.
sondrix -fmap 3
