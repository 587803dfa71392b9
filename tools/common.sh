# Shared by tools/start, tools/test and tools/fuzz: installs what is missing, then builds.
set -euo pipefail

QNB_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# qnb_install_packages LIST...: the Debian packages of the lists under tools/ that are missing.
qnb_install_packages() {
    local list wanted=() missing=()
    for list in "$@"; do
        mapfile -t -O "${#wanted[@]}" wanted < <(grep -v -E '^\s*(#|$)' "$QNB_ROOT/tools/$list")
    done
    echo "Checking ${#wanted[@]} Debian packages ($*)"
    for pkg in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Root rights are needed to install: ${missing[*]}" >&2; exit 1; }
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# QNB_JOBS bounds the build's parallel jobs on a shared machine (default: all cores).
qnb_jobs() {
    echo "${QNB_JOBS:-$(nproc)}"
}

# qnb_build DIR [cmake options...] [-- build options, such as --target qnb]
qnb_build() {
    local dir=$1 configure=() build=()
    shift
    while [ $# -gt 0 ] && [ "$1" != -- ]; do configure+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    build=("$@")
    cmake -S "$QNB_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" >/dev/null
    cmake --build "$dir" --parallel "$(qnb_jobs)" "${build[@]}"
}
