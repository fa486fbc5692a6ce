#!/usr/bin/env bash
# Runs the CLI test suite against the cross-built sondrix.exe under wine, in a
# private wine prefix under build/windows/. Needs build/release (the test
# binary) and build/windows (the program); `make test-windows` builds both.
# Arguments go to the test binary (e.g. --gtest_filter=Win32*).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
exe=$root/build/windows/sondrix.exe
cli=$root/build/release/tests/sondrix_cli
[ -x "$exe" ] || { echo "missing $exe (make windows)" >&2; exit 1; }
[ -x "$cli" ] || { echo "missing $cli (make build)" >&2; exit 1; }

WINE=$(command -v wine || command -v wine64 || ls /usr/lib/wine/wine64 2>/dev/null || true)
[ -n "$WINE" ] || { echo "wine is not installed" >&2; exit 1; }
WINESERVER=$(command -v wineserver || ls /usr/lib/wine/wineserver64 2>/dev/null || echo wineserver)

export WINEPREFIX=$root/build/windows/wineprefix
export WINEDEBUG=-all
# No sound drivers: the device cannot open, so the failure path runs (the
# playback tests load the ALSA driver for their own runs). No Mono or Gecko:
# a fresh prefix would otherwise offer to download them.
export WINEDLLOVERRIDES="winealsa.drv,winepulse.drv,wineoss.drv=d;mscoree,mshtml="
unset DISPLAY

# Debian's wine comes without its preloader: with the address space laid out
# at random, a library now and then lands where wine maps its shared user data,
# and the program ends with status 1 before it starts ("failed to map the
# shared user data", a few starts in 10000). Wine programs run here with a
# fixed layout instead, where that address stays free.
fixed_layout=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  fixed_layout=(setarch "$(uname -m)" -R)
else
  echo "setarch -R is not allowed here: now and then a wine program may fail to start" >&2
fi

xvfb_pid=
cleanup() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -f "${display_file:-}"
}
trap cleanup EXIT

# A display for the window of the recorder stand-in, when Xvfb is there. Xvfb
# picks a free display itself and writes its number once it accepts clients.
if command -v Xvfb >/dev/null 2>&1; then
  display_file=$(mktemp)
  Xvfb -displayfd 3 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -s "$display_file" ]; then
    export DISPLAY=:$(tr -dc 0-9 <"$display_file")
  else
    echo "Xvfb did not start: the recorder window test will skip" >&2
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  fi
else
  echo "no Xvfb: the recorder window test will skip" >&2
fi

# One wine server for the whole run instead of one per started program, with
# its services started now: they outlive the program that starts them and
# would keep that test's output pipes open.
# A server left from before may be on its way out: replace it (a program
# still running in this prefix would keep it: wait a while only).
"$WINESERVER" -k >/dev/null 2>&1 || true
timeout 30 "$WINESERVER" -w >/dev/null 2>&1 || true
mkdir -p "$WINEPREFIX"
"$WINESERVER" -p
start=$(date +%s)
if [ -f "$WINEPREFIX/system.reg" ]; then
  ${fixed_layout[@]+"${fixed_layout[@]}"} "$WINE" wineboot >/dev/null 2>&1 </dev/null || true
else
  # A fresh prefix (a new machine, or after make clean).
  ${fixed_layout[@]+"${fixed_layout[@]}"} "$WINE" wineboot -i >/dev/null 2>&1 </dev/null || true
  [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ] ||
    { echo "wineboot could not create $WINEPREFIX" >&2; exit 1; }
  echo "wine prefix created in $(( $(date +%s) - start )) s"
fi

export SONDRIX_TEST_WRAPPER=$WINE
export SONDRIX_TEST_BIN=$exe
export SONDRIX_TEST_WIN32_HELPER=$root/build/windows/tests/win32/win32_helper.exe
# The layout is inherited by every program the tests start.
${fixed_layout[@]+"${fixed_layout[@]}"} "$cli" --gtest_brief=1 "$@"
