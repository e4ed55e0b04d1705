#!/usr/bin/env bash
# Installs what the tests need, builds everything, and runs the whole test suite
# headless: the program's tests under Xvfb (with a notification area from trayer and a
# PulseAudio null sink for sound and speech), then the reader core's tests again in a
# build with AddressSanitizer and UndefinedBehaviorSanitizer. It first checks that the
# sources follow .clang-format.
#
#   scripts/test.sh            everything
#   scripts/test.sh -L fast    only the tests labelled fast (any ctest arguments work)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-format.sh
scripts/build.sh

ctest_args=("$@")
run_sanitizers=1
[ ${#ctest_args[@]} -gt 0 ] && run_sanitizers=0

if [ $run_sanitizers -eq 1 ]; then
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQEL3_CORE_ONLY=ON -DQEL3_SANITIZE=ON \
        -DQEL3_WERROR=ON >/dev/null
    cmake --build build-asan
fi

exec scripts/headless.sh bash -c '
    set -e
    status=0
    ctest --test-dir build --output-on-failure -j2 "$@" || status=1
    if [ '"$run_sanitizers"' -eq 1 ]; then
        ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -j2 || status=1
    fi
    exit $status
' ctest-runner "${ctest_args[@]}"
