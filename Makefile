# The two commands: `make play` builds and starts a local game, `make test`
# builds and runs every test (a normal build and two sanitizer builds) after
# clang-tidy's check of the sources (`make lint`).
JOBS ?= $(shell nproc)
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: all play test build build-asan build-tsan deps bench clean install deb lint fuzz format

all: build

deps:
	@tools/ensure-packages

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKERBLO_WERROR=$(WERROR) >/dev/null
	cmake --build build -j $(JOBS)

build-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKERBLO_SANITIZE=ON -DKERBLO_WERROR=$(WERROR) -DKERBLO_LINK_COMPILE_COMMANDS=OFF >/dev/null
	cmake --build build-asan -j $(JOBS)

# ThreadSanitizer: the receiver thread beside the main line, the signal
# handlers and the watchers of the modem lines, checked for data races.
build-tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKERBLO_TSAN=ON -DKERBLO_WERROR=$(WERROR) -DKERBLO_LINK_COMPILE_COMMANDS=OFF >/dev/null
	cmake --build build-tsan -j $(JOBS)

play: build
	@tools/play-setup build play
	cd play && ./fireside

test: build build-asan build-tsan lint
	cd build && ctest --output-on-failure -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)
	cd build-tsan && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKERBLO_BENCH=ON -DKERBLO_TESTS=OFF -DKERBLO_LINK_COMPILE_COMMANDS=OFF >/dev/null
	cmake --build build-bench -j $(JOBS)

# clang-tidy over the programs, the tests and the benchmarks (it needs only the
# compile commands of a configured build, not a built one); files found clean
# are passed over until they, a header or .clang-tidy change.
lint: deps
	cmake -S . -B build-lint -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKERBLO_BENCH=ON -DKERBLO_LINK_COMPILE_COMMANDS=OFF >/dev/null
	JOBS=$(JOBS) tools/lint build-lint

# Every fuzz target (clang's libFuzzer) for FUZZ_SECONDS each, from its saved corpus.
FUZZ_SECONDS ?= 20
fuzz: deps
	CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKERBLO_FUZZ=ON -DKERBLO_TESTS=OFF -DKERBLO_LINK_COMPILE_COMMANDS=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	tools/run-fuzz build-fuzz $(FUZZ_SECONDS)

# Formats every file out of format in place (the test run only checks).
format: deps
	tools/check-format --fix

# Stripped programs, the help text, the manual pages and the documentation,
# under /usr/local unless PREFIX says otherwise.
PREFIX ?= /usr/local
install: build
	cmake --install build --strip --prefix $(PREFIX)

# A Debian package of the same, build/kerblo_<version>_<arch>.deb.
deb: build
	cd build && cpack -G DEB

clean:
	rm -rf build build-asan build-tsan build-bench build-bench-harden-ON build-bench-harden-OFF build-fuzz build-lint
