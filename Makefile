# The two commands: `make play` builds and starts a local game, `make test`
# builds and runs every test (a normal build and a sanitizer build).
JOBS ?= $(shell nproc)
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: all play test build build-asan deps bench clean install deb

all: build

deps:
	@tools/ensure-packages

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKERBLO_WERROR=$(WERROR) >/dev/null
	cmake --build build -j $(JOBS)

build-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKERBLO_SANITIZE=ON -DKERBLO_WERROR=$(WERROR) >/dev/null
	cmake --build build-asan -j $(JOBS)

play: build
	@tools/play-setup build play
	cd play && ./fireside

test: build build-asan
	cd build && ctest --output-on-failure -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKERBLO_BENCH=ON -DKERBLO_TESTS=OFF >/dev/null
	cmake --build build-bench -j $(JOBS)

# Stripped programs, the help text, the manual pages and the documentation,
# under /usr/local unless PREFIX says otherwise.
PREFIX ?= /usr/local
install: build
	cmake --install build --strip --prefix $(PREFIX)

# A Debian package of the same, build/kerblo_<version>_<arch>.deb.
deb: build
	cd build && cpack -G DEB

clean:
	rm -rf build build-asan build-bench
