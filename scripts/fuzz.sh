#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, clang 14, libFuzzer) into build-fuzz and runs each
# for the given seconds, at most the given number at a time. Each target starts
# from its committed seeds (fuzz/corpus/NAME) and what earlier runs kept
# (build-fuzz/corpus/NAME); a crash, hang or broken property is saved under
# build-fuzz/findings/NAME and fails the run. A third argument fixes the random
# seed, so a short run repeats what an earlier one on the same seeds tried.
set -euo pipefail
seconds=${1:-10}
parallel=${2:-2}
seed=${3:-0}
cd "$(dirname "$0")/.."
build=$PWD/build-fuzz
cmake -S fuzz -B $build -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build $build -j "$parallel"

run_one() {
  local name=$1 seconds=$2 build=$3 seed=$4
  local kept=$build/corpus/$name findings=$build/findings/$name log=$build/logs-$seconds/$name.log
  mkdir -p "$kept" "$findings" "$build/logs-$seconds"
  local dict=()
  [[ -f fuzz/dict/$name.dict ]] && dict=(-dict="$PWD/fuzz/dict/$name.dict")
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$build/fuzz_$name" "$kept" "$PWD/fuzz/corpus/$name" "${dict[@]}" -max_total_time="$seconds" -seed="$seed" -max_len=4096 \
      -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
      >"$log" 2>&1; then
    echo "fuzz $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs, nothing found"
  else
    echo "fuzz $name: FOUND a fault, see $log and $findings/"
    tail -n 40 "$log"
    return 1
  fi
}
export -f run_one
targets=$(cd fuzz/targets && ls *.cpp | sed 's/\.cpp$//')
printf '%s\n' $targets | xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build" "$seed"
