#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it (.clang-format at the top).
# Lists each such file; `scripts/format-check.sh --fix` formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format-14}  # the version the tree is formatted with
fix=0
[[ ${1:-} == --fix ]] && fix=1
mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.h' '*.cc')
bad=0
for f in "${files[@]}"; do
  if ((fix)); then
    "$format" -i --style=file "$f"
  elif ! "$format" --style=file --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f"
    bad=$((bad + 1))
  fi
done
if ((bad)); then
  echo "$bad file(s) need formatting: run scripts/format-check.sh --fix" >&2
  exit 1
fi
