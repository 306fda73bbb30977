#!/usr/bin/env bash
# Sets up a fresh machine (a virtual display, the compiler and the build tools, the
# environment with the modules built into it) and plays Varnel end to end on the
# stand-in host: installs the strategy into a copy of the sample host form, estimates
# the chance of reaching the goal, searches the best base unit, shows the odds of a
# session and of a night and plays one live session.
# Options are passed on to demo/run_demo.py (see --help); --rebuild builds and installs
# the modules again although their sources are unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
take_rebuild_flag "$@"
set -- "${ARGS[@]}"

run_python_script demo/run_demo.py "$@"
