#!/usr/bin/env bash
# Sets up a fresh machine and builds the documentation site into docs/_build/html, every
# warning an error. The reference is generated from the docstrings of the installed
# modules, so the build imports Varnel: with the stand-in host on the path and on a
# virtual display, as the demo runs. Options go to sphinx-build; --rebuild builds and
# installs the modules again although their sources are unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
take_rebuild_flag "$@"
set -- "${ARGS[@]}"

ensure_debian_packages xvfb:xvfb-run xauth:xauth g++:g++ cmake:cmake make:make
ensure_venv
install_project docs
with_standin on_virtual_display "$VENV/bin/python" -m sphinx -W --keep-going -n -q \
    -b html docs docs/_build/html "$@"
echo "the documentation is in docs/_build/html/index.html"
