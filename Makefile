# make run: set up what is missing, build the game, and play in build/run.
# make test: set up what is missing, build, and run every test: the suite,
#            the suite again under AddressSanitizer and UBSan, and a short
#            run of each fuzz target.
# make install: build, then install under PREFIX (default /usr/local),
#            into DESTDIR when it is set.
# make web: the game as a web page in build-web/ (emscripten);
# make web-run: that page served on 127.0.0.1.
BUILD ?= build
MAKEFLAGS += --no-print-directory
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
RUN_DIR = $(CURDIR)/$(BUILD)/run
WEB_BUILD ?= build-web
# Debian's emcc runs under the first python3 on PATH, and its JavaScript
# tools need Debian's Node modules whichever node is on PATH.
WEB_ENV = EMSDK_PYTHON=/usr/bin/python3 NODE_PATH=/usr/share/nodejs

.PHONY: all deps configure build run web web-run test test-main test-asan fuzz-short fuzz soak bench install clean

all: build

deps:
	@tools/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)
	@cmake --build $(BUILD) --target art icon

# Only what playing needs: the tests are built by make test.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target vomba vomba-headless art
	cd $(BUILD)/run && ../vomba

# The pictures come from the native art generator.
web: configure
	@cmake --build $(BUILD) -j $(JOBS) --target vomba-taide
	@$(WEB_ENV) emcmake cmake -S src/platform/web -B $(WEB_BUILD) \
	  -DVOMBA_TAIDE=$(CURDIR)/$(BUILD)/tools/vomba-taide >/dev/null
	@$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

web-run: web
	node tools/web-serve.js $(WEB_BUILD)

# Once the main build is there, the fuzz sessions, the sanitizer build and
# suite, and the web build run side by side (each pass's output shows as a
# whole when it ends); then the main suite runs on a quiet machine, since it
# measures real time in the window, and its summary closes the output.
test: build
	@$(MAKE) -j3 --output-sync=target fuzz-short test-asan web
	@$(MAKE) test-main

test-main: build web
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The whole suite built with sanitizers, on the pictures of the main build.
test-asan: build
	@cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DVOMBA_SANITIZE=address,undefined \
	  -DVOMBA_RUN_DIR=$(RUN_DIR) >/dev/null
	@ASAN_OPTIONS=detect_leaks=0 cmake --build $(BUILD)-asan -j $(JOBS)
	ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --test-dir $(BUILD)-asan --output-on-failure -j $(JOBS) -LE nosan

# The fuzz targets (clang, libFuzzer), seeded with the pictures and the
# sample files, each for FUZZ_SECONDS; what they once found is replayed first.
FUZZ_TARGETS = fuzz_pcx fuzz_tulokset
fuzz-short: build
	@cmake -S . -B $(BUILD)-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVOMBA_FUZZ=ON -DVOMBA_SANITIZE=address,undefined -DVOMBA_RUN_DIR=$(RUN_DIR) >/dev/null
	@ASAN_OPTIONS=detect_leaks=0 cmake --build $(BUILD)-fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	@tools/fuzz.sh $(BUILD)-fuzz $(RUN_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# A longer fuzzing session: make fuzz FUZZ_SECONDS=3600
fuzz: FUZZ_SECONDS = 600
fuzz: fuzz-short

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# 100 whole games by the autopilot, with resident memory after each.
soak: build
	cmake --build $(BUILD) --target soak

bench: build
	$(BUILD)/tests/bench/vomba_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-fuzz $(WEB_BUILD)
