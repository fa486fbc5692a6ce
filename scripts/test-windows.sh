#!/usr/bin/env bash
# Runs the CLI test suite against the cross-built sondrix.exe under wine, in a
# private wine prefix under build/windows/. Needs build/release (the test
# binary) and build/windows (the program); `make test-windows` builds both.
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
# No sound drivers: the device cannot open, so the failure path runs.
export WINEDLLOVERRIDES="winealsa.drv,winepulse.drv,wineoss.drv=d;mscoree,mshtml="
unset DISPLAY

# A display for the window of the recorder stand-in, when Xvfb is there.
if command -v Xvfb >/dev/null 2>&1; then
  for n in $(seq 90 120); do [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || break; done
  Xvfb :$n -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=:$n
  sleep 1
fi

# One wine server for the whole run instead of one per started program, with
# its services started now: they outlive the program that starts them and
# would keep that test's output pipes open.
# A server left from before may be on its way out: replace it.
"$WINESERVER" -k >/dev/null 2>&1 || true
"$WINESERVER" -w >/dev/null 2>&1 || true
mkdir -p "$WINEPREFIX"
"$WINESERVER" -p
if [ -f "$WINEPREFIX/system.reg" ]; then
  "$WINE" wineboot >/dev/null 2>&1 </dev/null || true
else
  "$WINE" wineboot -i >/dev/null 2>&1 </dev/null || true
fi

export SONDRIX_TEST_WRAPPER=$WINE
export SONDRIX_TEST_BIN=$exe
export SONDRIX_TEST_WIN32_HELPER=$root/build/windows/tests/win32/win32_helper.exe
status=0
"$cli" --gtest_brief=1 "$@" || status=$?
"$WINESERVER" -k >/dev/null 2>&1 || true
exit $status
