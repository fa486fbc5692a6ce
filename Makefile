# Front door for newcomers: `make demo`, `make test`, `make bench`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WERROR ?= OFF
BIN := build/release/sondrix

.PHONY: all build demo test test-asan bench clean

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

clean:
	rm -rf build
