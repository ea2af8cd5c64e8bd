# The front door: `make` builds, `make test` installs what is missing and runs
# every test, `make run` starts the menu shell on a default setup. Each target
# first installs the Debian packages it needs (scripts/install-deps.sh), so
# any of them works on a fresh machine, in any order.
BUILD     ?= build
TESTBUILD ?= build-test
PREFIX    ?= $(HOME)/.local
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
# A new build directory gets Ninja, one configured before keeps its generator;
# decided when a target runs, after its packages are in.
CONFIGURE := sh scripts/configure.sh

.PHONY: all build test sanitize run install uninstall deb bench fuzz mutants clean deps deps-build deps-deb

all: build

deps-build:
	sh scripts/install-deps.sh build

deps:
	sh scripts/install-deps.sh test

deps-deb:
	sh scripts/install-deps.sh deb

build: deps-build
	$(CONFIGURE) $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

test: deps
	$(CONFIGURE) $(TESTBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_TESTS=ON -DVT_PACKAGE=ON
	cmake --build $(TESTBUILD) -j $(JOBS)
	cd $(TESTBUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UBSan, then under ThreadSanitizer
# (the read-ahead's workers).
sanitize: deps
	$(CONFIGURE) build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVT_TESTS=ON -DVT_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS)
	$(CONFIGURE) build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_TESTS=ON -DVT_THREAD_SANITIZE=ON
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && ctest --output-on-failure -j $(JOBS)

run: build
	sh scripts/run-shell.sh $(BUILD)

# PREFIX/lib/vantorelware holds the programs and vtools.cfg (kept when it
# exists), PREFIX/bin a link to each program.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# Takes away what `make install` laid down under the same PREFIX: the
# programs, their links and the manual pages. A vtools.cfg that was changed
# stays, as `dpkg -r` leaves a changed configuration file.
uninstall: deps-build
	$(CONFIGURE) $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake -DPREFIX="$(PREFIX)" -DBUILD="$(BUILD)" -P packaging/uninstall.cmake

# The Debian package, built by dpkg-buildpackage and debhelper from debian/
# in a copy of the sources: build-deb/vantorelware_*.deb.
deb: deps-deb
	JOBS=$(JOBS) sh scripts/build-deb.sh build-deb

# Every fuzz target under ASan and UBSan for FUZZ_SECONDS (default 60) each.
fuzz: deps
	sh scripts/install-deps.sh fuzz
	CC=clang CXX=clang++ $(CONFIGURE) build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS)
	sh scripts/run-fuzz.sh build-fuzz

bench: deps
	sh scripts/install-deps.sh bench
	$(CONFIGURE) build-bench -DCMAKE_BUILD_TYPE=Release -DVT_BENCH=ON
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
