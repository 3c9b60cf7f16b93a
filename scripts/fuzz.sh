#!/usr/bin/env bash
# Long fuzzing, not part of the tests: every fuzz target at once, for
# --minutes each (default 10); prints executions and findings per target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
exec python3 scripts/fuzz.py "$@"
