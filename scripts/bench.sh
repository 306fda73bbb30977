#!/usr/bin/env bash
# Builds the modules into the project's environment and runs the benchmarks: the
# estimates against plain Python and the host's wheel, then the exact odds against the
# estimate, then what watching a long call costs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

run_python_script benchmarks/bench_estimate.py "$@"
with_standin on_virtual_display "$VENV/bin/python" benchmarks/bench_exact.py "$@"
with_standin on_virtual_display "$VENV/bin/python" benchmarks/bench_progress.py "$@"
