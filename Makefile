# make test: install what is missing, build, run every test.
# make run:  install what is missing, build an optimised program without sanitizers, open it on a fresh copy of
#            examples/site.
# make fuzz: install what is missing, run every fuzz target for 10 minutes, two at a time.
BUILD ?= build
RUN_BUILD ?= build-run
JOBS ?= $(shell nproc)

.PHONY: setup build test run bench fuzz clean

setup:
	@bash scripts/setup.sh

build: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLARY_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@bash scripts/test.sh $(BUILD) $(JOBS)

run: setup
	@cmake -S . -B $(RUN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLARY_SANITIZE=OFF -DQUILLARY_TESTS=OFF \
	  -DQUILLARY_BENCH=OFF >/dev/null
	@cmake --build $(RUN_BUILD) -j $(JOBS) --target quillary
	@bash scripts/run.sh $(RUN_BUILD)

# Timings mean nothing under sanitizers: benchmarks get a release build of their own.
bench: setup
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLARY_TESTS=ON >/dev/null
	@cmake --build build-bench -j $(JOBS) --target quillary_bench quillary quillary_window_bench
	@./build-bench/quillary_bench
	@xvfb-run -a -s "-screen 0 1600x1000x24" ./build-bench/quillary_window_bench
	@bash bench/whole_process.sh build-bench

fuzz: setup
	@bash scripts/fuzz.sh 600 2

clean:
	rm -rf $(BUILD) $(RUN_BUILD) build-bench build-fuzz
