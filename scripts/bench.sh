#!/usr/bin/env bash
# Benchmark, not part of the tests: Corvenna's mirror against Wine's xcopy.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
command -v /usr/bin/time >/dev/null || {
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y -qq time >/dev/null; else sudo apt-get install -y -qq time >/dev/null; fi
}
cmake --preset win32 >/dev/null
cmake --build --preset win32 >/dev/null
exec python3 scripts/bench.py --corvenna build/win32/bin/Corvenna.exe \
  --nordane build/win32/tests/e2e/helpers/recorder.exe "$@"
