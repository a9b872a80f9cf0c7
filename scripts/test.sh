#!/usr/bin/env bash
# Installs what is needed, checks that the sources follow .clang-format, builds, and runs every test twice:
# in the normal build and in a build with AddressSanitizer and UndefinedBehaviorSanitizer. Tests that need a
# display start their own Xvfb. A warning fails either build.
set -uo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --format || exit 1
jobs=$(( $(nproc) > 8 ? 8 : $(nproc) ))
status=0

echo "== format =="
./scripts/format.sh --check || status=1

./scripts/build.sh build -DORV_TESTS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON || exit 1
echo "== tests (build) =="
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300 || status=1

./scripts/build.sh build-asan -DORV_SANITIZE=ON -DORV_TESTS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON || exit 1
echo "== tests (build-asan: AddressSanitizer + UndefinedBehaviorSanitizer) =="
supp="$PWD/tests/support/lsan.supp"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1" \
LSAN_OPTIONS="suppressions=$supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 600 || status=1

exit $status
