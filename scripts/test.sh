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
# Wine starts a 32-bit Windows program in a 32-bit Linux process. Some virtual
# machines run 64-bit user code only: there the kernel refuses every 32-bit
# program, and only the tests that need no Wine (the shipped files) can run.
wine_suites="run"
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  ctest --preset win32
else
  wine_suites="not run: this machine cannot start 32-bit programs"
  cat <<'EOF'
=====================================================================
This machine cannot start 32-bit programs (its kernel runs 64-bit user
code only), so Wine cannot run the programs: the end-to-end suites, the
contract suite under Wine, the screenshots and the demo are NOT run here.
Only the packaging tests follow. Run scripts/test.sh on a machine that
runs 32-bit programs for the whole check.
=====================================================================
EOF
  ctest --preset win32 -L package
fi

echo "All tests passed in $(( $(date +%s) - start )) s (Wine suites: $wine_suites)."
