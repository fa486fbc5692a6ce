# Front door for newcomers: `make demo`, `make test`, `make bench`,
# `make install PREFIX=/usr/local` (DESTDIR=... for a staged install).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WERROR ?= OFF
BIN := build/release/sondrix
PREFIX ?= /usr/local

.PHONY: all build demo test test-asan bench install clean

all: build

build:
	cmake --preset release -DSONDRIX_WERROR=$(WERROR) >/dev/null
	cmake --build --preset release -j $(JOBS)

demo: build
	@./scripts/demo.sh $(BIN)

test: build
	ctest --preset release

test-asan:
	cmake --preset asan -DSONDRIX_WERROR=$(WERROR) >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

bench: build
	@./bench/run.sh $(BIN)

install:
	cmake --preset release -DSONDRIX_WERROR=$(WERROR) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build --preset release -j $(JOBS) --target sondrix
	DESTDIR="$(DESTDIR)" cmake --install build/release

clean:
	rm -rf build
