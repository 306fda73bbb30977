#!/usr/bin/env bash
# Builds the modules into the project's environment and runs the speed benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

ensure_debian_packages xvfb:xvfb-run xauth:xauth
ensure_venv
install_project demo

on_virtual_display "$VENV/bin/python" benchmarks/bench_estimate.py "$@"
