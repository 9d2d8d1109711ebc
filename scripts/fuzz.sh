#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, clang 14, libFuzzer) into build-fuzz and runs them,
# at most PARALLEL at a time. A crash, hang or broken property is saved under
# build-fuzz/findings/NAME and fails the run.
#
#   fuzz.sh SECONDS PARALLEL [SEED]   each target for SECONDS, from its committed seeds
#                                     (fuzz/corpus/NAME) and what earlier runs kept
#                                     (build-fuzz/corpus/NAME)
#   fuzz.sh --runs N PARALLEL SEED    each target for N inputs from its committed seeds
#                                     alone: the same inputs on every machine, however fast
set -euo pipefail
mode=time
if [[ ${1:-} == --runs ]]; then
  mode=runs
  shift
fi
budget=${1:-10}
parallel=${2:-2}
seed=${3:-0}
cd "$(dirname "$0")/.."
build=$PWD/build-fuzz
cmake -S fuzz -B $build -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build $build -j "$parallel"

run_one() {
  local name=$1 mode=$2 budget=$3 build=$4 seed=$5
  local kept=$build/corpus/$name findings=$build/findings/$name logs=$build/logs-$mode-$budget
  local limit=(-max_total_time="$budget")
  if [[ $mode == runs ]]; then
    # The protocol target answers each input on a whole server: a fortieth as many.
    [[ $name == assistant ]] && budget=$((budget / 40))
    kept=$(mktemp -d)
    limit=(-runs="$budget" -max_total_time=600)
  fi
  mkdir -p "$kept" "$findings" "$logs"
  local log=$logs/$name.log dict=()
  [[ -f fuzz/dict/$name.dict ]] && dict=(-dict="$PWD/fuzz/dict/$name.dict")
  local rc=0
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz_$name" "$kept" "$PWD/fuzz/corpus/$name" "${dict[@]}" "${limit[@]}" -seed="$seed" -max_len=4096 \
    -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1 || rc=$?
  [[ $mode == runs ]] && rm -rf "$kept"
  if ((rc == 0)); then
    echo "fuzz $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs, nothing found"
  else
    echo "fuzz $name: FOUND a fault, see $log and $findings/"
    tail -n 40 "$log"
    return 1
  fi
}
export -f run_one
targets=$(cd fuzz/targets && ls *.cpp | sed 's/\.cpp$//')
printf '%s\n' $targets | xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ {} "$mode" "$budget" "$build" "$seed"
