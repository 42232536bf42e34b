# Quirelle: `make run` opens the studio, `make test` runs every test.
SHELL := /bin/bash
.SHELLFLAGS := -eo pipefail -c
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps page shell run serve test test-shell test-unit test-browser test-asan bench clean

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

# node --test runs one file fewer than there are cores at a time; the unit
# files are short and independent, so run as many as the build uses jobs.
test-unit:
	@node --test --test-concurrency=$(JOBS) tests/unit

test-browser:
	@node --test --test-concurrency=2 tests/browser

# The C++ tests built with AddressSanitizer and UndefinedBehaviorSanitizer, in
# their own folder; not part of `make test` (a second full build). Leaks inside
# the toolkit's own libraries are listed in shell/tests/lsan.supp.
ASAN_BUILD_DIR ?= build-asan
SANITIZER_ENV = ASAN_OPTIONS=abort_on_error=0:detect_stack_use_after_return=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/shell/tests/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
test-asan: page
	@cmake -S . -B $(ASAN_BUILD_DIR) -DQUIRELLE_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@$(SANITIZER_ENV) cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)
	@$(SANITIZER_ENV) ctest --test-dir $(ASAN_BUILD_DIR) --output-on-failure -j $(JOBS)

bench: page shell
	@scripts/bench.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) dist
