#!/usr/bin/env bash
# Runs each fuzz target for a bounded time: first its kept regression
# inputs, then fresh inputs from seeds. Usage: fuzz.sh BUILD RUN_DIR SECONDS TARGET...
# FUZZ_TIMEOUT: seconds one input may take (default 10) before it counts as
# a hang; longer where the sessions run on a busy machine's leftovers.
set -euo pipefail
# Paths are made absolute: the targets change into a scratch folder.
build=$(cd "$1" && pwd) run_dir=$(cd "$2" && pwd) seconds=$3
shift 3
here=$(cd "$(dirname "$0")/.." && pwd)
samples=$build/pcx-samples
export VOMBA_FUZZ_PICTURES=$run_dir ASAN_OPTIONS=detect_leaks=0
# Recordings made by the main build's runner in a copy of the run folder.
record_seeds() {
  local seeds=$1 work
  work=$(mktemp -d)
  cp "$run_dir"/* "$work"/ 2>/dev/null || true
  printf 'wait 10\nkey down\nwait 4\nkey enter\nwait 30\nkey esc\nwait 4\nkey esc\n' >"$work/menus.txt"
  printf 'wait 10\nkey enter\nwait 20\ndown left\nwait 10\nup left\npause\nwait 35\nresume\nmouse 5 -2\nwait 10\ndown esc\nwait 4\nup esc\nidle\ntype Ab\nkey enter\nwait 4\nshot s.png\nkey esc\nwait 4\nkey esc\n' >"$work/game.txt"
  for s in menus game; do
    (cd "$work" && "$run_dir/../vomba-headless" --script "$s.txt" --shots "$work" --record "$seeds/$s.rec" >/dev/null 2>&1) || true
  done
  # The recorder writes no shots: one seed has them.
  [ -f "$seeds/game.rec" ] && { cat "$seeds/game.rec"; printf 'shot a.png\nwait 3\nshot sub/b.png\n'; } >"$seeds/shots.rec"
  rm -rf "$work"
}
# The targets fuzz side by side, each on one core.
fuzz_one() {
  local target=$1 status=0
  local bin=$build/tests/fuzz/$target
  local corpus=$build/fuzz-corpus/$target
  local seeds=$build/fuzz-seeds/$target
  local kept=$here/tests/fuzz/regressions/$target
  mkdir -p "$corpus" "$seeds" "$kept"
  case $target in
    fuzz_pcx)
      cp "$run_dir"/*.PCX "$seeds"/ 2>/dev/null || true
      cp "$samples"/*.pcx "$seeds"/ ;;
    fuzz_tulokset)
      cp "$run_dir"/VMB.DAT "$seeds"/ 2>/dev/null || true ;;
    fuzz_recording)
      # Real recordings of the pictures at hand: the menus, a game with a
      # pause, the name entry and a shot.
      record_seeds "$seeds" ;;
  esac
  if compgen -G "$kept/*" >/dev/null; then
    "$bin" -runs=0 "$kept"/* >"$build/$target.replay.log" 2>&1 || {
      echo "$target fails on a kept input:"; tail -40 "$build/$target.replay.log"; status=1; }
  fi
  "$bin" -max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$kept/" "$corpus" "$seeds" >"$build/$target.log" 2>&1 || {
      echo "$target failed: the input is kept in $kept; log: $build/$target.log"
      tail -40 "$build/$target.log"; status=1; }
  echo "fuzzed $target for ${seconds}s: $(grep -E '^stat::number_of_executed_units' "$build/$target.log" | cut -d' ' -f2) inputs"
  return $status
}
pids=()
for target in "$@"; do
  fuzz_one "$target" >"$build/$target.out" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || status=1
  cat "$build/${@:$((i + 1)):1}.out"
done
exit $status
