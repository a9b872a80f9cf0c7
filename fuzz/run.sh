#!/usr/bin/env bash
# Installs what it needs (scripts/install-deps.sh --fuzz: clang and libFuzzer too), builds the fuzz
# targets with them and runs each for a bounded time: the registry file reader and the number reader. Not
# part of CI or ctest.
#
#   fuzz/run.sh [seconds per target, default 60]
#
# Configures build-fuzz/ (or $FUZZ_OUT) with -DORV_FUZZ=ON and builds the two targets there; the corpus
# grows in <out>/corpus/<target>, and an input that fails is written next to it as <target>-crash-...
# (the script then exits non-zero).
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --fuzz
out=${FUZZ_OUT:-$root/build-fuzz}
cc=${FUZZ_CC:-clang}
cxx=${FUZZ_CXX:-clang++}
mkdir -p "$out"

cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DORV_FUZZ=ON -DORV_TESTS=OFF > "$out/configure.log" 2>&1 || { cat "$out/configure.log"; exit 1; }
cmake --build "$out" -j "$(nproc)" --target registry_fuzz val_fuzz

status=0
for target in registry val; do
  corpus="$out/corpus/$target"
  mkdir -p "$corpus"
  cp -n "$root/fuzz/seeds/$target"/* "$corpus"/
  echo "== ${target}_fuzz for ${seconds} s"
  "$out/${target}_fuzz" "$corpus" -dict="$root/fuzz/$target.dict" -max_total_time="$seconds" -max_len=4096 \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/${target}-" || status=1
done
exit $status
