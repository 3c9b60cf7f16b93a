#!/usr/bin/env bash
# Makes the pictures of the message boxes in docs/boxes/ again: builds the
# programs and drives each into the outcome that shows its box, under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 >/dev/null
exec python3 scripts/screenshots.py --bin build/win32/bin \
  --helpers build/win32/tests/e2e/helpers --out docs/boxes "$@"
