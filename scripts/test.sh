#!/usr/bin/env bash
# Sets up a fresh machine and runs the whole test suite: a virtual environment with
# CPython 3.12, the project built and installed with its test extras, a virtual
# display for PyAutoGUI, Chromium for the browser tests, the compiler and CMake for the
# tests' native checkers; then the same suite against the build with AddressSanitizer
# and UndefinedBehaviorSanitizer (scripts/test-sanitized.sh). Options go to pytest;
# --rebuild builds and installs both builds again although their sources are unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
take_rebuild_flag "$@"
set -- "${ARGS[@]}"

ensure_debian_packages xvfb:xvfb-run chromium:chromium xauth:xauth g++:g++ cmake:cmake make:make
ensure_venv
install_project test

mkdir -p test-artifacts
status=0
pytest_status on_virtual_display "$VENV/bin/python" -m pytest "$@" || status=$?

# The same suite once more against the build with the sanitizers.
sanitized_status=0
bash scripts/test-sanitized.sh "$@" || sanitized_status=$?
if [ "$status" -ne 0 ]; then
    exit "$status"
fi
exit "$sanitized_status"
