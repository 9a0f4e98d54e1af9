# Entry points for people and CI. Each target installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build test demo bench fuzz clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: configure
	bash scripts/demo.sh $(BUILD)

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON -DBUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	@echo "benchmarks are in build-bench/bench/"

fuzz: deps
	CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DBUILD_FUZZ=ON -DBUILD_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzz_all
	@echo "fuzz targets are in build-fuzz/fuzz/"

clean:
	rm -rf $(BUILD) build-bench build-fuzz
