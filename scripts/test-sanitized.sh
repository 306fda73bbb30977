#!/usr/bin/env bash
# Runs the test suite against a build of the modules with AddressSanitizer and
# UndefinedBehaviorSanitizer, in a virtual environment of its own. The interpreter
# allocates with the C library's malloc, so that every allocation is checked, and the
# sanitizer runtime is preloaded into it, since the interpreter itself is not built
# with it. Left out: the browser tests (Chromium must not run with the runtime
# preloaded), the packaging test (it compiles a plain wheel and runs no module code) and
# the freezing test (it checks the bundles PyInstaller makes; the code they run is the
# code the rest of the suite checks here). Options go to pytest; --rebuild builds and
# installs the modules again although their sources are unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
take_rebuild_flag "$@"
set -- "${ARGS[@]}"
VENV="${VARNEL_SANITIZE_VENV:-$PWD/.venv-sanitize}"

ensure_debian_packages xvfb:xvfb-run xauth:xauth g++:g++ cmake:cmake make:make
ensure_venv
install_project test -C cmake.define.VARNEL_SANITIZE=ON -C build-dir=build/sanitize -C install.strip=false

asan_runtime=$(g++ -print-file-name=libasan.so)
ubsan_runtime=$(g++ -print-file-name=libubsan.so)
for runtime in "$asan_runtime" "$ubsan_runtime"; do
    if [ ! -e "$runtime" ]; then
        echo "the sanitizer runtime $runtime is missing" >&2
        exit 1
    fi
done

# The modules under test must be the instrumented ones; each is found without importing
# it (or its package), which the runtime not yet preloaded would refuse.
find_library='
import importlib.machinery, importlib.util, sys
package, _, name = sys.argv[1].rpartition(".")
path = importlib.util.find_spec(package).submodule_search_locations if package else None
print(importlib.machinery.PathFinder.find_spec(name, path).origin)'
for module in Varnel Add_strategy_Varnel varnel_odds._odds; do
    library=$("$VENV/bin/python" -c "$find_library" "$module")
    if ! readelf -d "$library" | grep -q 'NEEDED.*libasan'; then
        echo "$library is not built with AddressSanitizer" >&2
        exit 1
    fi
done

# The interpreter frees not everything at exit: leak checking stays off here (the
# leak tests measure the sanitizer's allocated bytes instead). A report ends the run
# with its own exit code.
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:exitcode=86:check_initialization_order=1:strict_init_order=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=87"
export PYTHONMALLOC=malloc

# Output is captured at the level of sys.stdout and sys.stderr only: a sanitizer writes
# its report to the process's own stderr just before it ends the process, and a
# capture of the file descriptors would take the report with it.
mkdir -p test-artifacts
pytest_status on_virtual_display \
    env LD_PRELOAD="$asan_runtime:$ubsan_runtime" \
    "$VENV/bin/python" -m pytest --capture=sys \
    --ignore=tests/test_installer_browser.py --ignore=tests/test_packaging.py \
    --ignore=tests/test_freeze.py "$@"
