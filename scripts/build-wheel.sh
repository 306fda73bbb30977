#!/usr/bin/env bash
# Builds the wheel that holds the two extension modules into dist/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
ensure_venv
"$VENV/bin/python" -m pip wheel . --no-deps -w dist
