# Entry points for people and CI. Each target installs the Debian packages
# it needs when they are missing, so a fresh Debian 12 machine needs nothing
# else.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# ctest's parallel jobs: most tests spend their time waiting on sockets,
# timers and other processes, so twice the build jobs keep the CPUs busy;
# the tests heavy on the CPU count as two jobs each (tests/labels.cmake).
TEST_JOBS ?= $(shell echo $$(( 2 * $(JOBS) )))
# Each run's results, for tools/check-test-stages.sh.
CTEST = ctest --output-on-failure --output-junit ctest-results.xml
CMAKE_FLAGS ?=

.PHONY: all deps build test demo bench clean

all: build

deps:
	@tools/install-deps.sh

$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && $(CTEST) -j $(TEST_JOBS)

# The suite three times under stress-ng on every CPU, then once on two
# CPUs: a test that depends on timing fails here (tools/test-under-load.sh).
.PHONY: test-load

test-load: build
	@tools/install-deps.sh stress-ng util-linux
	tools/test-under-load.sh $(BUILD_DIR) $(JOBS)

# One device polling the bundled simulator, its records shown on standard
# error. DEMO_ROUNDS=0 runs until Ctrl-C.
DEMO_ROUNDS ?= 3

demo: build
	$(BUILD_DIR)/zevo-host --demo $(if $(filter 0,$(DEMO_ROUNDS)),,--rounds $(DEMO_ROUNDS))

clean:
	rm -rf $(BUILD_DIR)

# Benchmarks in a Release build of their own: each figure printed, with its
# ratio to the limit measured in the same run, and all of them written to
# build/bench.json. BENCH_QUICK=1 runs a short version.
BENCH_BUILD_DIR ?= build-bench

bench: deps
	cmake -S . -B $(BENCH_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DZEVO_BENCHMARKS=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD_DIR) -j $(JOBS) --target benchmarks
	bench/run-benchmarks.sh $(BENCH_BUILD_DIR) $(BUILD_DIR)/bench.json

# The suite again under the sanitizers: ASan with UBSan in one build, TSan
# in another, each stopping at the first report. Each runs the tests its
# labels give it (tests/labels.cmake): the unit tests, and the end-to-end
# tests of memory or of threads; the slow ones run in the plain build only.
ASAN_BUILD_DIR ?= build-asan
TSAN_BUILD_DIR ?= build-tsan
comma := ,
SANITIZER_OPTIONS = \
	ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# Both compile at -O1 with line tables only (-g1): a report still names
# the file and line of every frame, and the ASan build takes little more
# than half the CPU time it takes at -O2 -g (775 s against 1,367 s).
SANITIZER_BUILD_FLAGS = "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
# The tests each of them runs, as ctest label selections.
ASAN_TESTS = -L '^(unit|memory)$$' -LE '^slow$$'
TSAN_TESTS = -L '^(unit|threads)$$' -LE '^slow$$'

# $(call sanitized-suite,BUILD_DIR,SANITIZERS,SELECTION)
define sanitized-suite
cmake -S . -B $(1) -DZEVO_SANITIZE=$(2) $(SANITIZER_BUILD_FLAGS) $(CMAKE_FLAGS)
cmake --build $(1) -j $(JOBS)
cd $(1) && $(SANITIZER_OPTIONS) $(CTEST) -j $(TEST_JOBS) $(3)
endef

.PHONY: check check-asan check-tsan check-stages fuzz

# Last, that every test ran in one of the three builds at least.
check: test check-asan check-tsan
	$(MAKE) --no-print-directory check-stages

check-asan: deps
	$(call sanitized-suite,$(ASAN_BUILD_DIR),address$(comma)undefined,$(ASAN_TESTS))

check-tsan: deps
	$(call sanitized-suite,$(TSAN_BUILD_DIR),thread,$(TSAN_TESTS))

check-stages:
	tools/check-test-stages.sh plain $(BUILD_DIR) "" \
		asan $(ASAN_BUILD_DIR) "$(ASAN_TESTS)" tsan $(TSAN_BUILD_DIR) "$(TSAN_TESTS)"

# Each libFuzzer harness for FUZZ_SECONDS, in a clang build of its own.
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CXX ?= clang++-14

fuzz: deps
	@tools/install-deps.sh clang-14 libclang-rt-14-dev
	cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
		-DZEVO_SANITIZE=fuzzer-no-link,address,undefined $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzzers
	fuzz/run-fuzzers.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

# The plug-in, the stand-in host and the tests built for the field target
# (armhf) and for a big-endian one (s390x), run under qemu-user.
.PHONY: cross-test

cross-test:
	@tools/cross-test.sh armhf
	@tools/cross-test.sh s390x

# How many devices the armhf host starts and polls under qemu-arm, up to
# 10,000 (after make cross-test, whose armhf build it runs); not in CI, it
# takes a few minutes.
CROSS_SCALE_DEVICES ?= 1000 3000 10000
.PHONY: cross-scale

cross-scale:
	@tools/cross-scale.sh $(CROSS_SCALE_DEVICES)

# Debian packages (CPack): the plug-in for amd64 and armhf, the host's
# contract headers and the stand-in host, copied into PACKAGE_DIR.
# tests/package/check-packages.sh installs and tries them (as root).
PACKAGE_DIR ?= $(BUILD_DIR)/packages
.PHONY: package

package: deps
	@tools/build-packages.sh $(PACKAGE_DIR)
