# Quirelle: `make run` opens the studio, `make test` runs every test.
SHELL := /bin/bash
.SHELLFLAGS := -eo pipefail -c
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps page shell run serve test test-shell test-unit test-browser bench clean

all: page shell

deps:
	@scripts/install-deps.sh

page: deps
	@node scripts/build.mjs

$(BUILD_DIR)/CMakeCache.txt:
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

shell: page $(BUILD_DIR)/CMakeCache.txt
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: page shell
	@scripts/run-shell.sh $(BUILD_DIR)/shell/quirelle

serve: page
	@node scripts/serve.mjs

test: page shell
	@$(MAKE) --no-print-directory test-shell test-unit test-browser

test-shell:
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-unit:
	@node --test tests/unit

test-browser:
	@node --test --test-concurrency=2 tests/browser

bench: page shell
	@scripts/bench.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) dist
