# The front door: `make` builds, `make test` installs what is missing and runs
# every test, `make run` starts the menu shell on a default setup.
BUILD     ?= build
TESTBUILD ?= build-test
PREFIX    ?= $(HOME)/.local
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all build test sanitize run install deb bench fuzz mutants clean deps

all: build

build:
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

deps:
	sh scripts/install-deps.sh

test: deps
	cmake -S . -B $(TESTBUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_TESTS=ON -DVT_PACKAGE=ON
	cmake --build $(TESTBUILD) -j $(JOBS)
	cd $(TESTBUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UBSan, then under ThreadSanitizer
# (the read-ahead's workers).
sanitize: deps
	cmake -S . -B build-sanitize $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DVT_TESTS=ON -DVT_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B build-tsan $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_TESTS=ON -DVT_THREAD_SANITIZE=ON
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && ctest --output-on-failure -j $(JOBS)

run: build
	sh scripts/run-shell.sh $(BUILD)

# PREFIX/lib/vantorelware holds the programs and vtools.cfg (kept when it
# exists), PREFIX/bin a link to each program.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the same layout under /usr: build-deb/vantorelware_*.deb.
deb:
	cmake -S . -B build-deb $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DVT_PACKAGE=ON
	cmake --build build-deb -j $(JOBS)
	cd build-deb && cpack -G DEB

# Every fuzz target under ASan and UBSan for FUZZ_SECONDS (default 60) each.
fuzz: deps
	sh scripts/install-deps.sh fuzz
	CC=clang CXX=clang++ cmake -S . -B build-fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS)
	sh scripts/run-fuzz.sh build-fuzz

bench: deps
	sh scripts/install-deps.sh bench
	cmake -S . -B build-bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DVT_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	sh bench/run.sh build-bench

# One-line faults planted one at a time, the suite run on each; prints the
# survivors. MUTANTS="vdelbut lib --max 30" names folders and a sample size;
# without folders, the lines changed since the last commit.
MUTANTS ?=
mutants: deps
	sh scripts/install-deps.sh mutants
	python3 scripts/mutants.py --jobs $(JOBS) $(MUTANTS)

clean:
	rm -rf $(BUILD) $(TESTBUILD) build-sanitize build-tsan build-bench build-deb build-fuzz build-mutants
