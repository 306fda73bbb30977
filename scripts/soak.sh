#!/usr/bin/env bash
# The long soak of live sessions: 10 000 sessions (or as many as the first argument says)
# on the stand-in host's tables while its calls fail at random, in the normal build and
# then in the build with the sanitizers; each run prints its figures.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

export VARNEL_SOAK_SESSIONS="${1:-10000}"
ensure_debian_packages xvfb:xvfb-run xauth:xauth
ensure_venv
install_project test

status=0
pytest_status on_virtual_display "$VENV/bin/python" -m pytest -q -s \
    tests/test_soak.py::test_live_sessions_hold_up_while_the_host_fails_at_random || status=$?
sanitized_status=0
bash scripts/test-sanitized.sh -q -s \
    tests/test_soak.py::test_live_sessions_hold_up_while_the_host_fails_at_random || sanitized_status=$?
if [ "$status" -ne 0 ]; then
    exit "$status"
fi
exit "$sanitized_status"
