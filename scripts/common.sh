# Shared by build.sh and test.sh: installs what the build needs and configures a build tree.

OVIX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

OVIX_PACKAGES=(
    cmake ninja-build g++ pkg-config git
    juce-modules-source juce-tools
    libgtest-dev libgmock-dev libbenchmark-dev
    clang clang-format libclang-rt-14-dev
    # pluginval's LADSPA hosting, and a headless X server for its editor tests.
    ladspa-sdk xvfb xauth
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "error: installing packages needs root; run as root or install sudo" >&2
        exit 1
    fi
}

# Installs the Debian packages that are missing; touches the network only when one is.
ovix_install_packages() {
    local missing=()
    for package in "${OVIX_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$package")
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing ${missing[*]}"
        as_root apt-get update
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

ovix_jobs() {
    nproc 2>/dev/null || echo 4
}

# ovix_configure <build dir> [cmake arguments...]
ovix_configure() {
    local dir="$1"
    shift
    cmake -S "$OVIX_ROOT" -B "$dir" -G Ninja "$@"
}
