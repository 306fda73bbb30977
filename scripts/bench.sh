#!/usr/bin/env bash
# Builds the modules into the project's environment and runs the speed benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

run_python_script benchmarks/bench_estimate.py "$@"
