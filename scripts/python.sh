#!/usr/bin/env bash
# Sets up a fresh machine and opens an interpreter in which `import Varnel` works: the
# project's environment with the modules built and installed, the stand-in host modules
# importable as the host's own, and a virtual display for PyAutoGUI. Arguments go to the
# interpreter (a script, -c CODE, -m MODULE); --rebuild builds and installs the modules
# again although their sources are unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
take_rebuild_flag "$@"
set -- "${ARGS[@]}"

run_python_script "$@"
