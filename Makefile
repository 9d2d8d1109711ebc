# make test: install what is missing, build, run every test.
# make run:  install what is missing, build, open the program on a fresh copy of examples/site.
# make fuzz: install what is missing, run every fuzz target for 10 minutes, two at a time.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup build test run bench fuzz clean

setup:
	@bash scripts/setup.sh

build: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLARY_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@bash scripts/test.sh $(BUILD) $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD)

# Timings mean nothing under sanitizers: benchmarks get a release build of their own.
bench: setup
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLARY_TESTS=ON >/dev/null
	@cmake --build build-bench -j $(JOBS) --target quillary_bench
	@./build-bench/quillary_bench

fuzz: setup
	@bash scripts/fuzz.sh 600 2

clean:
	rm -rf $(BUILD) build-bench build-fuzz
