# Entry points for people and CI. Each target installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build test demo bench fuzz sanitize clean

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

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer (not part
# of CI: too slow for it). Leaks count too.
sanitize: deps
	cmake -S . -B build-sanitize -G Ninja -DSANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-bench build-fuzz build-sanitize
