#!/usr/bin/env bash
# Sets up a fresh machine and runs the whole test suite: a virtual environment with
# CPython 3.12, the project built and installed with its test extras, a virtual
# display for PyAutoGUI and Chromium for the browser tests; then the same suite against
# the build with AddressSanitizer and UndefinedBehaviorSanitizer (scripts/test-sanitized.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

ensure_debian_packages xvfb:xvfb-run chromium:chromium xauth:xauth
ensure_venv
install_project test

mkdir -p test-artifacts
set +e
xvfb-run -a -s "-screen 0 1920x1080x24" "$VENV/bin/python" -m pytest "$@"
status=$?
set -e
if [ "$status" -eq 5 ]; then
    echo "pytest collected no tests: that is a failure here" >&2
    status=1
fi

# The same suite once more against the build with the sanitizers.
set +e
bash scripts/test-sanitized.sh "$@"
sanitized_status=$?
set -e
if [ "$status" -ne 0 ]; then
    exit "$status"
fi
exit "$sanitized_status"
