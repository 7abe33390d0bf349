# make run: set up what is missing, build the game, and play in build/run.
# make test: set up what is missing, build, and run every test: the suite,
#            the suite again built by clang under AddressSanitizer and UBSan,
#            and a short run of each fuzz target.
# make install: build, then install under PREFIX (default /usr/local),
#            into DESTDIR when it is set.
# make deb: the Debian package, ../vomba_VERSION_amd64.deb (install it with
#            sudo apt-get install ../vomba_VERSION_amd64.deb).
# make web: the game as a web page in build-web/site/ (emscripten), the
#            folder to copy to a web host;
# make web-run: that page served on 127.0.0.1.
BUILD ?= build
MAKEFLAGS += --no-print-directory
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
# A build shares the jobserver of the make that starts it when there is one
# (make -jN, and make test, which starts its own): cmake --build is then
# given no -j, and the make it runs for the Makefile generator takes its
# jobs from ours. Under a make without one, a build takes JOBS jobs.
BUILD_JOBS = $$(case " $$MAKEFLAGS " in *--jobserver-*) ;; *) echo "-j $(JOBS)" ;; esac)
FUZZ_SECONDS ?= 60
FUZZ_TIMEOUT ?= 10
RUN_DIR = $(CURDIR)/$(BUILD)/run
WEB_BUILD ?= build-web
# Debian's emcc runs under the first python3 on PATH, and its JavaScript
# tools need Debian's Node modules whichever node is on PATH.
WEB_ENV = EMSDK_PYTHON=/usr/bin/python3 NODE_PATH=/usr/share/nodejs

.PHONY: all deb deps configure build run taide web web-run test test-main test-web asan-build test-asan fuzz-build fuzz-short fuzz soak bench install clean

all: build

# The Debian packages of each purpose (tools/deps.sh): playing needs only
# the first set; the browser build and the tests add theirs.
DEPS_SETS ?= play
deps:
	@tools/deps.sh $(DEPS_SETS)

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	+@cmake --build $(BUILD) $(BUILD_JOBS)
	+@cmake --build $(BUILD) $(BUILD_JOBS) --target art icon

# Only what playing needs: the tests are built by make test.
run: configure
	+@cmake --build $(BUILD) $(BUILD_JOBS) --target vomba vomba-headless art
	cd $(BUILD)/run && ../vomba

# The pictures come from the native art generator.
taide: configure
	+@cmake --build $(BUILD) $(BUILD_JOBS) --target vomba-taide vomba-icon

web web-run: DEPS_SETS = play web
web: taide
	@$(WEB_ENV) emcmake cmake -S src/platform/web -B $(WEB_BUILD) \
	  -DVOMBA_TAIDE=$(CURDIR)/$(BUILD)/tools/vomba-taide -DVOMBA_ICON=$(CURDIR)/$(BUILD)/tools/vomba-icon >/dev/null
	+@$(WEB_ENV) cmake --build $(WEB_BUILD) $(BUILD_JOBS)

web-run: web
	node tools/web-serve.js $(WEB_BUILD)/site

# Everything at once, under one jobserver: make's own when it was given
# -jN, else one of JOBS slots for the builds and one more for each of the
# four runs that mostly wait on windows, clocks and the programs they start
# (the main suite, the web suite, the sanitizer suite, the fuzz sessions),
# so that the runs never starve the builds. The main suite starts as soon
# as the main build is there; the web build and its suite go beside it.
# The fuzzing build follows at a lower priority (LOW), and the fuzz
# sessions, which run for a fixed time, take only what nothing else wants
# (LOWEST; an input may then take a minute of wall time before it counts
# as a hang). The suites' output is printed last, the main suite's at the
# very end, so that its summary closes the output.
TEST_LOGS = $(CURDIR)/$(BUILD)/test-web.log $(CURDIR)/$(BUILD)/test-main.log
test:
	@mkdir -p $(BUILD) && rm -f $(TEST_LOGS)
	@tools/deps.sh play test web
	+@case " $$MAKEFLAGS " in *--jobserver-*) j= ;; *) j="-j $$(($(JOBS) + 4))" ;; esac; \
	  $(MAKE) $$j -k --output-sync=target test-main test-web test-asan fuzz-short \
	  DEPS_SETS="play test web" IN_TEST=1 \
	  TEST_MAIN_LOG=$(CURDIR)/$(BUILD)/test-main.log TEST_WEB_LOG=$(CURDIR)/$(BUILD)/test-web.log \
	  LOW="nice -n 5" LOWEST="nice -n 19" FUZZ_TIMEOUT=60; \
	  status=$$?; cat $(TEST_LOGS) 2>/dev/null; exit $$status

# Within make test: the picture tool first, then the main build and the web
# build side by side (never two builds in one folder at once), and the
# fuzzing build after the sanitizer build.
ifdef IN_TEST
build: taide
fuzz-build: asan-build
endif

# The suite without the web page's tests, which test-web runs once the web
# build is there. TEST_MAIN_LOG, TEST_WEB_LOG, when set, take the output.
test-main: build
	ctest --test-dir $(BUILD) --no-tests=error --output-on-failure -j $(JOBS) -LE web $(if $(TEST_MAIN_LOG),>$(TEST_MAIN_LOG) 2>&1)

test-web: build web
	ctest --test-dir $(BUILD) --no-tests=error --output-on-failure -L web $(if $(TEST_WEB_LOG),>$(TEST_WEB_LOG) 2>&1)

# The whole suite built by clang with sanitizers, run on the pictures of the
# main build. The game and platform code is built -O1 (the sanitizers' own
# advice: they then cost the suite half as much), the tests as everywhere.
# Line tables are enough for the reports' file:line; lld links faster.
ASAN_ENV = ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp
asan-build: deps
	@cmake -S . -B $(BUILD)-asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
	  "-DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -O1" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
	  -DVOMBA_SANITIZE=address,undefined -DVOMBA_RUN_DIR=$(RUN_DIR) >/dev/null
	+@ASAN_OPTIONS=detect_leaks=0 cmake --build $(BUILD)-asan $(BUILD_JOBS)

test-asan: asan-build build
	$(ASAN_ENV) ctest --test-dir $(BUILD)-asan --no-tests=error --output-on-failure -j $(JOBS) -LE nosan

# The fuzz targets (clang, libFuzzer), seeded with the pictures and the
# sample files, each for FUZZ_SECONDS; what they once found is replayed first.
# Built and linked as the sanitizer build is, but optimised as a release.
FUZZ_TARGETS = fuzz_pcx fuzz_tulokset fuzz_recording
fuzz-build: deps
	@cmake -S . -B $(BUILD)-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
	  -DVOMBA_FUZZ=ON -DVOMBA_SANITIZE=address,undefined -DVOMBA_RUN_DIR=$(RUN_DIR) >/dev/null
	+@ASAN_OPTIONS=detect_leaks=0 $(LOW) cmake --build $(BUILD)-fuzz $(BUILD_JOBS) --target $(FUZZ_TARGETS)

fuzz-short: fuzz-build build
	@FUZZ_TIMEOUT=$(FUZZ_TIMEOUT) $(LOWEST) tools/fuzz.sh $(BUILD)-fuzz $(RUN_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# A longer fuzzing session: make fuzz FUZZ_SECONDS=3600
fuzz: FUZZ_SECONDS = 600
fuzz: fuzz-short

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

soak bench: DEPS_SETS = play test

# Built as Debian builds it (debian/rules), the tests left to make test.
deb: DEPS_SETS = play deb
deb: deps
	dpkg-buildpackage -us -uc -b -Jauto

# 100 whole games by the autopilot, with resident memory after each.
soak: build
	+cmake --build $(BUILD) --target soak

bench: build
	$(BUILD)/tests/bench/vomba_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-fuzz $(WEB_BUILD)
