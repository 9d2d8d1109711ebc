#!/usr/bin/env bash
# Opens the program on a fresh copy of examples/site, with settings of its own.
set -euo pipefail
build=${1:-build}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillary-run.XXXXXX")
cp -r "$root/examples/site" "$scratch/site"
export XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data XDG_CACHE_HOME=$scratch/cache XDG_STATE_HOME=$scratch/state
export ORVENDEL_LIBRARY=$scratch/library
mkdir -p "$XDG_CONFIG_HOME/scrivanto"
printf '{\n  "project_path": "%s"\n}' "$scratch/site" > "$XDG_CONFIG_HOME/scrivanto/config.json"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}  # only used when run on a sanitized build
echo "site copy: $scratch/site"
cd "$scratch/site"
exec "$root/$build/quillary" "$@"
