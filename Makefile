# Front door for newcomers: `make demo`, `make test`, `make bench`,
# `make install PREFIX=/usr/local` (DESTDIR=... for a staged install): the
# program, the manual page and the bash completion.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WERROR ?= OFF
BIN := build/release/sondrix
PREFIX ?= /usr/local

.PHONY: all build demo test test-asan test-tsan bench install clean windows test-windows

all: build

CONFIGURE := cmake --preset release -DSONDRIX_WERROR=$(WERROR)

build:
	$(CONFIGURE) >/dev/null
	cmake --build --preset release -j $(JOBS)

# Only the program and its bash completion (no tests); demo.wav is left in the
# current directory.
demo:
	$(CONFIGURE) >/dev/null
	cmake --build --preset release -j $(JOBS) --target sondrix sondrix_completion
	@./scripts/demo.sh $(BIN)

test: build
	ctest --preset release

test-asan:
	cmake --preset asan -DSONDRIX_WERROR=$(WERROR) >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

# ThreadSanitizer over the tests that run threads: the units with workers,
# the watcher or children, and the interrupt and engine runs.
TSAN_TESTS := ^(BackgroundWorker|FirFilterChannels|InfoReport|InfoSilenceCli|ChannelPair|ChildProcessTest|CopyEngine|FilterEngine|OpenStreams|Playback|ReadAhead|RecorderStop|WriteBlock|Interrupt|UnfinishedOutput|EngineCli|PipeOutput|SignalDisposition)\.
test-tsan:
	cmake --preset tsan -DSONDRIX_WERROR=$(WERROR) >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -R '$(TSAN_TESTS)'

# sondrix.exe for Windows, cross-built with mingw-w64 (build/windows/).
windows:
	cmake --preset windows -DSONDRIX_WERROR=$(WERROR) >/dev/null
	cmake --build --preset windows -j $(JOBS)

# The CLI suite against sondrix.exe under wine (needs the native test build).
test-windows: windows build
	./scripts/test-windows.sh

# An existing release build is used as it is (`make build bench` rebuilds first).
bench:
	@[ -x $(BIN) ] || $(MAKE) build
	@./bench/run.sh $(BIN)

install:
	$(CONFIGURE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build --preset release -j $(JOBS) --target sondrix sondrix_completion
	DESTDIR="$(DESTDIR)" cmake --install build/release

clean:
	rm -rf build
