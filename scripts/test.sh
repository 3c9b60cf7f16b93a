#!/usr/bin/env bash
# Builds both presets and runs every test: the unit tests and the platform
# contract suite (against the fake) on the host, then the end-to-end tests of
# the real programs and the contract suite (against Win32) under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

start=$(date +%s)
bash scripts/install-deps.sh

# The C++ sources exactly as .clang-format lays them out.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

cmake --preset native >/dev/null
cmake --build --preset native
# bugprone, performance and misc checks (.clang-tidy) over the native build.
if ! run-clang-tidy -p build/native -quiet -j "$(nproc)" >build/native/clang-tidy.log 2>&1; then
  grep -E -A3 'warning:|error:' build/native/clang-tidy.log
  echo "clang-tidy found the above (full log: build/native/clang-tidy.log)"
  exit 1
fi
ctest --preset native

# Each fuzz target for a bounded number of runs from its seed corpus.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz

cmake --preset win32 >/dev/null
cmake --build --preset win32
ctest --preset win32

echo "All tests passed in $(( $(date +%s) - start )) s."
