# Shared set-up of the project's commands (sourced, not run).

VENV="${VARNEL_VENV:-$PWD/.venv}"

# Finds a CPython 3.12 interpreter: python3.12 on the PATH, or pyenv's, which the
# project's .python-version selects.
find_python312() {
    local candidate
    for candidate in python3.12 python3 python; do
        if command -v "$candidate" >/dev/null 2>&1 &&
           "$candidate" -c 'import sys; sys.exit(sys.version_info[:2] != (3, 12))' 2>/dev/null; then
            command -v "$candidate"
            return 0
        fi
    done
    if command -v pyenv >/dev/null 2>&1; then
        local version
        version=$(pyenv versions --bare 2>/dev/null | grep -E '^3\.12(\.[0-9]+)?$' | sort -V | tail -n 1)
        if [ -n "$version" ]; then
            echo "$(pyenv root)/versions/$version/bin/python3.12"
            return 0
        fi
    fi
    echo "CPython 3.12 is needed and none was found" >&2
    return 1
}

# ensure_debian_packages package:command ... installs each package whose command is missing.
ensure_debian_packages() {
    local missing=() pair
    for pair in "$@"; do
        command -v "${pair#*:}" >/dev/null 2>&1 || missing+=("${pair%%:*}")
    done
    [ "${#missing[@]}" -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing Debian packages: ${missing[*]} (install them as root)" >&2
        return 1
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# ensure_venv makes the environment when it is missing or holds another interpreter than
# CPython 3.12; pip is brought up to date once, when the environment is made.
ensure_venv() {
    if [ ! -x "$VENV/bin/python" ] ||
       ! "$VENV/bin/python" -c 'import sys; sys.exit(sys.version_info[:2] != (3, 12))' 2>/dev/null; then
        rm -rf "$VENV"
        "$(find_python312)" -m venv "$VENV"
        "$VENV/bin/python" -m pip install -q --upgrade pip >/dev/null
    fi
}

# What a build is made of: every file of the checkout, tracked or new and not ignored,
# but those that only use the installed modules. A change to any other file, the README
# among them (it is the wheel's description), makes a new build.
NOT_BUILD_INPUTS=(tests demo benchmarks standin reference scripts docs .ci pytest.ini)

# build_inputs_hash prints one hash of the names and contents of the build's files, and
# fails outside a git checkout.
build_inputs_hash() {
    git rev-parse --is-inside-work-tree >/dev/null 2>&1 || return 1
    git ls-files -z --cached --others --exclude-standard -- . "${NOT_BUILD_INPUTS[@]/#/:!}" |
        LC_ALL=C sort -z -u |
        while IFS= read -r -d '' file; do
            # A tracked file deleted from the work tree is left out.
            if [ -f "$file" ]; then printf '%s\0' "$file"; fi
        done |
        xargs -0 -r sha256sum | sha256sum | cut -d ' ' -f 1
}

# take_rebuild_flag ARG... leaves the arguments but --rebuild in ARGS; --rebuild sets
# VARNEL_REBUILD=1 for this command and the commands it runs.
take_rebuild_flag() {
    ARGS=()
    local arg
    for arg in "$@"; do
        if [ "$arg" = --rebuild ]; then
            export VARNEL_REBUILD=1
        else
            ARGS+=("$arg")
        fi
    done
}

# install_project EXTRA [PIP_OPTION...] builds the two modules and installs them with
# that extra; further options go to pip (build settings such as -C cmake.define.X=ON).
# The environment keeps a stamp of what it holds, the build's hash and options and the
# extras installed with them, and an install that the stamp already names is skipped,
# unless VARNEL_REBUILD is 1.
install_project() {
    local extra=$1
    shift
    local stamp="$VENV/varnel-build" inputs build extras=""
    inputs=$(build_inputs_hash) || inputs=""
    build="$inputs $*"
    if [ -n "$inputs" ] && [ "${VARNEL_REBUILD:-0}" != 1 ] && [ -f "$stamp" ] &&
       [ "$(head -n 1 "$stamp")" = "$build" ]; then
        extras=$(tail -n +2 "$stamp")
        if grep -qxF -e "$extra" <<<"$extras"; then
            return 0
        fi
    fi
    # An install that fails or is interrupted leaves no stamp behind.
    rm -f "$stamp"
    "$VENV/bin/python" -m pip install -q ".[$extra]" "$@" || return
    if [ -n "$inputs" ]; then
        printf '%s\n' "$build" $extras "$extra" >"$stamp"
    fi
}

# on_virtual_display COMMAND... runs the command on a virtual X display (PyAutoGUI
# needs one on Linux) of the size the tests expect.
on_virtual_display() {
    xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
}

# with_standin COMMAND... runs the command with the stand-in host modules and the
# plain-Python reference importable by their names, as the host's own modules are.
with_standin() {
    (
        export PYTHONPATH="$PWD/standin:$PWD/reference${PYTHONPATH:+:$PYTHONPATH}"
        "$@"
    )
}

# run_python_script SCRIPT [ARG...] readies this machine for the scripts that play on the
# stand-in host (the virtual display, the compiler and build tools that build the modules,
# the environment, the project with its demo extra) and runs the Python script on a
# virtual display, the stand-in host importable.
run_python_script() {
    ensure_debian_packages xvfb:xvfb-run xauth:xauth g++:g++ cmake:cmake make:make
    ensure_venv
    install_project demo
    with_standin on_virtual_display "$VENV/bin/python" "$@"
}

# pytest_status COMMAND... runs a pytest command and returns its status, with pytest's
# "no tests collected" (5) counted as a failure.
pytest_status() {
    local status=0
    "$@" || status=$?
    if [ "$status" -eq 5 ]; then
        echo "pytest collected no tests: that is a failure here" >&2
        status=1
    fi
    return "$status"
}
