# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors

# Entry points for people: `make demo` and `make test` work on a fresh
# Debian 12 machine (as root they install what is missing).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

# The build's own lines only, without make's "Entering directory" around them.
MAKEFLAGS += --no-print-directory

PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps configure build test demo bench clean install uninstall web

all: build

# The package sections of tools/debian-packages.txt each entry point needs;
# `make deps` alone installs all of them.
DEPS ?=
all demo install: DEPS = build
test test-sanitize: DEPS = build test web
web: DEPS = build web
bench: DEPS = build test bench
fuzz: DEPS = build test fuzz
deb: DEPS = build test deb

deps:
	@sh tools/install-deps.sh $(DEPS)

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

# The web player: the engine in WebAssembly and its page, as a static site in
# $(BUILD)/web (serve it with: python3 -m http.server -d $(BUILD)/web).
web: deps
	@JOBS=$(JOBS) sh tools/build-web.sh $(BUILD)

# The demo needs the player alone: a fresh clone plays within minutes, and
# `make test` builds the rest.
demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target zpmplay
	@sh tools/demo.sh $(BUILD)

bench: build
	@$(BUILD)/bench/zpm_bench
	@if [ -x $(BUILD)/bench/players/zpm_players_bench ]; then $(BUILD)/bench/players/zpm_players_bench; fi
	@sh bench/fluidsynth-compare.sh $(BUILD)

clean:
	@rm -rf $(BUILD)

# `make install` puts the programs, libzpm, its header, pkg-config and CMake
# files, the man pages and the default bank under $(PREFIX) (staged under
# $(DESTDIR) when given); `make uninstall` removes exactly those files again.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	@if [ -z "$(DESTDIR)" ] && [ "$$(id -u)" -eq 0 ] && command -v ldconfig >/dev/null; then ldconfig; fi

uninstall:
	@sh tools/uninstall.sh "$(BUILD)" "$(PREFIX)" "$(DESTDIR)"

# Robustness. `make fuzz` builds the libFuzzer targets of fuzz/ with clang-14
# under AddressSanitizer and UndefinedBehaviorSanitizer and replays their
# corpora; `make fuzz FUZZ_SECONDS=600` fuzzes each target for that long.
# `make test-sanitize` runs the whole suite under ASan and UBSan (with the
# float-to-integer range check, which GCC leaves out of "undefined"), then
# the test programs with threads under ThreadSanitizer.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 0
SANITIZE_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan
TSAN_TESTS ?= test_player test_synth test_audio test_golden

.PHONY: fuzz test-sanitize

fuzz: deps
	@CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Release \
		-DZPM_BUILD_FUZZ=ON -DZPM_SANITIZE=address,undefined -DZPM_BUILD_APP=OFF -DZPM_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) --target fuzz_targets -j $(JOBS)
	@sh fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

test-sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Release -DZPM_BUILD_BENCH=OFF \
		-DZPM_SANITIZE=address,undefined,float-cast-overflow >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/robustness/lsan.supp \
		ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS) --timeout 1800
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Release -DZPM_SANITIZE=thread \
		-DZPM_BUILD_APP=OFF -DZPM_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(TSAN_BUILD) --target $(TSAN_TESTS) -j $(JOBS)
	@for t in $(TSAN_TESTS); do \
		bin=$$(find $(TSAN_BUILD)/tests -name $$t -type f -perm -u+x | head -n 1); \
		echo "ThreadSanitizer: $$t"; \
		ZPM_SOURCE_DIR=$(CURDIR) ZPM_BINARY_DIR=$(CURDIR)/$(TSAN_BUILD) TSAN_OPTIONS=halt_on_error=1 \
			$$bin --gtest_brief=1 || exit 1; \
	done

# The Debian packages, with the test suite run during the build (set
# DEB_BUILD_OPTIONS=nocheck to leave it out); they land in the parent folder.
.PHONY: deb

deb: deps
	@dpkg-buildpackage -us -uc -b
