#!/usr/bin/env bash
# Builds Quib on Debian 12 and runs it. Installs missing Debian packages
# first (apt-get; needs root or sudo), then configures and builds in build/.
#   ./run.sh main   the main job: a workflow on a built-in sample
#   ./run.sh test   every test, in build/ and again in build-asan/ under the
#                   sanitizers; ends with the test runner's summary
set -euo pipefail
cd "$(dirname "$0")"

BUILD_PACKAGES=(build-essential cmake pkg-config tcl8.6 tk8.6 tcl8.6-dev tk8.6-dev libx11-dev
    zlib1g-dev libjpeg62-turbo-dev libproj-dev proj-data libgtest-dev xvfb xauth
    libgl1-mesa-dev libglu1-mesa-dev freeglut3-dev libgl1-mesa-dri mesa-utils)
# Tools the tests use to check the files we write (they skip without them).
TEST_PACKAGES=(python3-gdal libtiff-tools imagemagick libjpeg-turbo-progs proj-bin)

install_missing() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$(nproc)"
}

# The same tree built with AddressSanitizer and UndefinedBehaviorSanitizer,
# optimised lightly so that it builds and runs fast.
build_sanitized() {
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIB_SANITIZE=ON -DQUIB_BUILD_BENCH=OFF \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" >/dev/null
    cmake --build build-asan -j"$(nproc)"
}

with_display() {
    if [ -n "${DISPLAY:-}" ]; then "$@"; else tools/xvfb-run.sh "$@"; fi
}

case "${1:-}" in
main)
    install_missing "${BUILD_PACKAGES[@]}"
    build
    # In the console shell: its console window shows the job's output, which
    # is copied to this terminal as well.
    QUIB_PKG_DIR="$PWD/build/Quib" QUIB_MAIN_OUT="$PWD/build/main-job" with_display build/quibsh examples/main-job.tcl
    ;;
test)
    install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    build
    build_sanitized
    # Every test under the sanitizers first, then in the plain build, whose
    # summary ends the output.
    status=0
    (cd build-asan && ctest --output-on-failure -j"$(nproc)") || status=1
    (cd build && ctest --output-on-failure -j"$(nproc)") || status=1
    if [ $status -ne 0 ]; then
        echo "run.sh: tests failed (the sanitizer build's summary is further up)" >&2
    fi
    exit $status
    ;;
*)
    echo "usage: $0 main|test" >&2
    exit 2
    ;;
esac
