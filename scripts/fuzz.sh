#!/usr/bin/env bash
# Builds the fuzz targets natively (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs each for SECONDS, starting
# from its seeds (skin layouts, test packages, hostile names), its regression
# inputs and what earlier runs found (build/fuzz/corpus). A crash or a broken
# property leaves the input in build/fuzz/findings/ and the run fails.
#   bash scripts/fuzz.sh SECONDS [TARGET...]   build and fuzz every (or each named) target
#   bash scripts/fuzz.sh --build               build and make the seeds only (the test command)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
MODE="${1:-60}"
shift || true
if [ "$MODE" != "--build" ] && ! [[ "$MODE" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS | --build" >&2
  exit 2
fi

bash scripts/setup.sh --native
. scripts/deps-env.sh

OUT="$ROOT/build/fuzz"
cmake --no-warn-unused-cli -S tests/fuzz -B "$OUT" -G Ninja -DCMAKE_BUILD_TYPE= \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVEXARO_MINIZIP_SOURCE="$MINIZIP_SRC" \
  -DVEXARO_FUZZ_SEEDS="$OUT/seeds" >/dev/null
cmake --build "$OUT"
rm -rf "$OUT/seeds"
python3 tests/fuzz/make_seeds.py "$OUT/seeds"
[ "$MODE" = "--build" ] && exit 0

mkdir -p "$OUT/logs" "$OUT/findings"
failed=()
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || read -r -a targets <<< "$(tr ';' ' ' < "$OUT/targets.txt")"
for target in "${targets[@]}"; do
  mkdir -p "$OUT/corpus/$target" "$OUT/seeds/$target"
  log="$OUT/logs/$target.log"
  echo "fuzz: $target for $MODE s (log: $log)"
  status=0
  UBSAN_OPTIONS=print_stacktrace=1 "$OUT/$target" -max_total_time="$MODE" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$OUT/findings/$target-" \
    "$OUT/corpus/$target" "$OUT/seeds/$target" "tests/fuzz/regressions/$target" \
    >"$log" 2>&1 || status=$?
  runs="$(awk '/stat::number_of_executed_units/ {print $2}' "$log")"
  cov="$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1 || true)"
  if [ "$status" = 0 ]; then
    echo "fuzz: $target ok: ${runs:-?} executions, $cov"
  else
    echo "fuzz: $target FAILED (exit $status): ${runs:-?} executions, $cov"
    grep -E -m3 "property failed|ERROR: |runtime error" "$log" || true
    failed+=("$target")
  fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}; inputs in $OUT/findings/ (add each to tests/fuzz/regressions/TARGET/)"
  exit 1
fi
echo "fuzz: every target ran $MODE s without a finding"
