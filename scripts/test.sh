#!/usr/bin/env bash
# Builds both presets and runs every test: the unit tests on the host, then
# the end-to-end tests of the real programs under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

start=$(date +%s)
bash scripts/install-deps.sh

# The C++ sources exactly as .clang-format lays them out.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native

cmake --preset win32 >/dev/null
cmake --build --preset win32
ctest --preset win32

echo "All tests passed in $(( $(date +%s) - start )) s."
