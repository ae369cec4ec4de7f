# Lumenbrook: the two commands a new user needs are `make run` and `make test`.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DLUME_WERROR=ON
endif

.PHONY: all deps configure build programs run test sanitize fuzz bench bench-costs bench-web clean

all: build

deps:
	@bash scripts/deps.sh

$(BUILD)/CMakeCache.txt:
	@$(MAKE) --no-print-directory deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

configure: $(BUILD)/CMakeCache.txt

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

# Only what is run: the programs, the lumenbrook command and the sample library.
programs: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target lume_programs

run: programs
	@bash scripts/run.sh $(BUILD)/bin

# The suite holds the pages driven in a headless Chromium and a load test of lumen serve: they
# need the web packages too.
test: build
	@bash scripts/deps.sh web
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# The unit tests again under ASan and UBSan, in their own build without the benchmarks (the
# programs are built too: some tests start them).
# handle_segv=0: the terminal tests raise SIGSEGV themselves to see the screen put back.
# handle_sigbus=0: a copy through a file's mapping catches its own SIGBUS, and a test raises one
# that is no copy's to see it end the program as the signal would.
# scripts/sanitizer.supp: the leaks ncurses and SDL keep on purpose until the process ends.
SAN_BUILD ?= build-sanitize
sanitize: deps
	cmake -S . -B $(SAN_BUILD) $(CMAKE_FLAGS) -DLUME_SANITIZE=ON -DLUME_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/sanitizer.supp \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 SDL_AUDIODRIVER=dummy \
	$(SAN_BUILD)/tests/lume_tests --gtest_brief=1

# Each libFuzzer target for FUZZ_SECONDS over a copy of its seeds (fuzz/corpus/<name>). The
# targets that need files make them in a folder of their own under $(FUZZ_BUILD)/tmp.
# scripts/deps.sh fuzz adds clang and its fuzzer runtime, which the other targets do not need.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = reference music records group_params chains sorted_keys session group_source journal floppy_note pages
fuzz:
	@bash scripts/deps.sh fuzz
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -DLUME_FUZZ=ON -DLUME_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS) $(addprefix --target ,$(addsuffix _fuzz,$(FUZZ_TARGETS)))
	@mkdir -p $(FUZZ_BUILD)/tmp
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t && cp -n fuzz/corpus/$$t/* $(FUZZ_BUILD)/corpus/$$t/; \
	  echo "fuzz $$t for $(FUZZ_SECONDS) s"; \
	  TMPDIR=$(abspath $(FUZZ_BUILD))/tmp \
	  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/sanitizer.supp \
	  $(FUZZ_BUILD)/fuzz/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -artifact_prefix=$(FUZZ_BUILD)/ \
	    $(FUZZ_BUILD)/corpus/$$t || exit 1; \
	done

bench: build
	$(BUILD)/bench/lume_bench

# The cost table of docs/benchmarks.md: the programs on generated libraries of 2,000, 20,000 and
# 200,000 items, each figure beside its yardstick (bench/core_costs.sh; some ten minutes).
bench-costs: build
	@bash scripts/deps.sh bench
	bash bench/core_costs.sh $(BUILD)

# The web figures of docs/benchmarks.md: lumen serve's /api/search at 1,000, 20,000 and 200,000
# items, beside as many lumen search processes (bench/web_bench.py; a few minutes).
bench-web: build
	@bash scripts/deps.sh web
	/usr/bin/python3 bench/web_bench.py $(BUILD)

clean:
	rm -rf $(BUILD)
