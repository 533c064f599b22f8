#!/usr/bin/env bash
# Sets up this machine for QUILO, builds it, and either starts it in the
# current terminal and directory (run) or builds and runs every test (test).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mode=${1:-run}
jobs=$(nproc 2>/dev/null || echo 2)

run_packages=(cmake make g++ pkg-config libncurses-dev libcups2-dev nlohmann-json3-dev libicu-dev dpkg-dev
    libtag1-dev libsqlite3-dev)
# the Unicode Character Database, from which the build makes the romanisation's tables
run_packages+=(python3 unicode-data)
test_packages=("${run_packages[@]}" googletest libgtest-dev libgmock-dev libbenchmark-dev)
# Each group of tests names the packages it needs on a line of its own.
test_packages+=(python3) # the include check, and every test script
test_packages+=(tmux) # the real program in a terminal
test_packages+=(clang-format) # the layout of the code
test_packages+=(flac lame vorbis-tools opus-tools ffmpeg python3-mutagen beets) # real audio files and a real beets library to bring in
test_packages+=(clang libclang-rt-14-dev llvm-14 strace) # fuzzing, the symbols of what it finds, fault injection
test_packages+=(e2fsprogs mount util-linux) # full disks on an ext4 image, and acting as two users
test_packages+=(cups-client cups-daemon) # printing through a real spooler
test_packages+=(cups-filters poppler-utils) # its text filter, and reading back the sheets
test_packages+=(man-db desktop-file-utils appstream) # the installed files: man pages, desktop entry, metainfo
# The Debian package: its build, lintian, autopkgtest (and what its tests
# use), piuparts and the next release's build in chroots of their own
# (debootstrap, and util-linux's unshare for their mounts), and a second
# build to compare.
test_packages+=(build-essential debhelper devscripts lintian autopkgtest python3-pyte bash-completion)
test_packages+=(piuparts debootstrap diffoscope)

install_missing() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "QUILO needs these packages; as root, run:" >&2
        echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# A build folder left by a run as root cannot be written by anyone else,
# and cmake would stop with a permission error that says little.
check_build_folder() {
    [ "$(id -u)" -eq 0 ] && return 0
    local locked
    locked=$(find "$root/build" ! -writable -print -quit 2>/dev/null || true)
    [ -z "$locked" ] && return 0
    echo "$root/build holds files that $(id -un) cannot write (left by a run as root?):" >&2
    echo "  $locked" >&2
    echo "Give the folder back, or remove it, then run this again:" >&2
    echo "  sudo chown -R $(id -un): $root/build     # or: sudo rm -rf $root/build" >&2
    echo "or, where there is no sudo, with root's password:" >&2
    echo "  su -c \"chown -R $(id -un): $root/build\"     # or: su -c \"rm -rf $root/build\"" >&2
    exit 1
}

# Configures and builds one tree; the rest of the arguments go to cmake.
build() {
    local tree=$1
    shift
    cmake -S "$root" -B "$tree" "$@" >/dev/null
    cmake --build "$tree" -j "$jobs"
}

# The code keeps the layout of .clang-format, and its includes the floors of
# its folders; the files that differ are named.
check_layout() {
    python3 "$root/tools/check_includes.py" "$root/src"
    local differ=()
    while IFS= read -r file; do
        clang-format --dry-run --Werror "$root/$file" 2>/dev/null || differ+=("$file")
    done < <(cd "$root" && find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) | sort)
    if [ ${#differ[@]} -gt 0 ]; then
        echo "These files differ from the layout of .clang-format (clang-format -i fixes them):" >&2
        printf '  %s\n' "${differ[@]}" >&2
        exit 1
    fi
}

# Runs a fuzz target for some seconds from its seeds in fuzz/corpus. What
# it learns goes to a scratch folder in build/fuzz (emptied before and after,
# so a run broken off leaves nothing outside the build tree), what it finds
# to build/fuzz.
fuzz() {
    local target=$1 seconds=$2 scratch="$root/build/fuzz/learnt-$1" status=0
    shift 2
    rm -rf "$scratch"
    mkdir -p "$scratch"
    if [ "$target" = library_fuzz ]; then
        head -c $((4097 * 128)) /dev/urandom >"$scratch/4097-records"
    fi
    "$root/build/fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$root/build/fuzz/$target-" "$@" "$scratch" "$root/fuzz/corpus/$target" ||
        status=$?
    rm -rf "$scratch"
    return $status
}

case $mode in
run)
    check_build_folder
    install_missing "${run_packages[@]}"
    build "$root/build" -DQUILO_TESTS=OFF
    exec "$root/build/quilo"
    ;;
test)
    check_build_folder
    install_missing "${test_packages[@]}"
    # Python compiles the test scripts it imports: into the source tree,
    # unless told not to, and the tree is left as it was found.
    export PYTHONDONTWRITEBYTECODE=1
    check_layout
    # The sanitizers name the code of a report through llvm-symbolizer. llvm-14
    # installs it under this name only, and the fuzz targets empty PATH.
    export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
    export UBSAN_SYMBOLIZER_PATH=$ASAN_SYMBOLIZER_PATH
    # The test scripts write no bytecode into the tree, which the source
    # package is made from, whatever the environment said.
    export PYTHONDONTWRITEBYTECODE=1
    # Warnings are errors here, and the tests run twice: plain, then under
    # AddressSanitizer and UndefinedBehaviorSanitizer.
    build "$root/build/ci" -DQUILO_WERROR=ON
    (cd "$root/build/ci" && ctest -j "$jobs" --output-on-failure)
    # The Debian package, built from a copy of the clone in build/package:
    # lintian, autopkgtest, piuparts and a second build to compare; and
    # built again, with its tests, lintian and autopkgtest, in a fresh
    # chroot of Debian's next release.
    QUILO_JOBS=$jobs python3 "$root/tests/package/test_debian_package.py" -v
    # The ways input comes in, fuzzed under the sanitizers for 105 s in all:
    # the library file (also from a file of 4097 records of random bytes),
    # the keyboard's bytes, the whole menu over a library, and the files
    # quilo-convert reads, audio files among them.
    CC=clang CXX=clang++ build "$root/build/fuzz" -DQUILO_FUZZ=ON -DQUILO_SANITIZE=ON -DQUILO_TESTS=OFF \
        -DQUILO_WERROR=ON
    fuzz library_fuzz 30 -max_len=540000 -timeout=20
    fuzz key_fuzz 15
    fuzz menu_fuzz 30 -timeout=20
    fuzz convert_fuzz 15 -timeout=10
    fuzz tags_fuzz 15 -timeout=10
    build "$root/build/sanitize" -DQUILO_WERROR=ON -DQUILO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    (cd "$root/build/sanitize" && ctest -j "$jobs" --output-on-failure)
    ;;
*)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac
