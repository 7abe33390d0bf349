#!/usr/bin/env bash
# Runs each fuzz target for a bounded time: first its kept regression
# inputs, then fresh inputs from seeds. Usage: fuzz.sh BUILD RUN_DIR SECONDS TARGET...
set -euo pipefail
# Paths are made absolute: the targets change into a scratch folder.
build=$(cd "$1" && pwd) run_dir=$(cd "$2" && pwd) seconds=$3
shift 3
here=$(cd "$(dirname "$0")/.." && pwd)
samples=$build/pcx-samples
export VOMBA_FUZZ_PICTURES=$run_dir ASAN_OPTIONS=detect_leaks=0
status=0
for target in "$@"; do
  bin=$build/tests/fuzz/$target
  corpus=$build/fuzz-corpus/$target
  seeds=$build/fuzz-seeds/$target
  kept=$here/tests/fuzz/regressions/$target
  mkdir -p "$corpus" "$seeds" "$kept"
  case $target in
    fuzz_pcx)
      cp "$run_dir"/*.PCX "$seeds"/ 2>/dev/null || true
      cp "$samples"/*.pcx "$seeds"/ ;;
    fuzz_tulokset)
      cp "$run_dir"/VMB.DAT "$seeds"/ 2>/dev/null || true ;;
  esac
  if compgen -G "$kept/*" >/dev/null; then
    "$bin" -runs=0 "$kept"/* || status=1
  fi
  echo "fuzzing $target for ${seconds}s"
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$kept/" "$corpus" "$seeds" >"$build/$target.log" 2>&1 || {
      echo "$target failed: the input is kept in $kept; log: $build/$target.log"
      tail -40 "$build/$target.log"; status=1; }
  grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$build/$target.log" | tail -2 || true
done
exit $status
