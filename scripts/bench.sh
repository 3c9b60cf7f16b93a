#!/usr/bin/env bash
# Benchmark, not part of the tests: Corvenna's mirror against Wine's xcopy and
# against the floor program (bench/mirror_floor.cpp), and an update that
# replaces every file with and without /transacted. Options go to
# scripts/bench.py: --scale (all tree sizes), --deep (wineserver requests per
# file), --rounds N, --cpu N, --out DIR (default build/bench).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
# The chart needs Debian's matplotlib, so Debian's python runs the benchmark;
# the tests do not need it, so it is installed here only.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
if ! "$py" -c 'import matplotlib' 2>/dev/null; then
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    python3-matplotlib >/dev/null
fi
command -v taskset >/dev/null || as_root apt-get install -y -qq util-linux >/dev/null

cmake --preset win32 >/dev/null
cmake --build --preset win32 >/dev/null
exec "$py" scripts/bench.py --corvenna build/win32/bin/Corvenna.exe \
  --nordane build/win32/tests/e2e/helpers/recorder.exe --floor build/win32/bench/mirror_floor.exe \
  --code "$(git log -1 --format='%h %s' | cut -c1-60)" "$@"
