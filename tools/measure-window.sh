#!/usr/bin/env bash
# What the window costs, under a private Xvfb: CPU of `vomba` (percent of
# one core) and its wake-ups a second (voluntary context switches of all
# its threads) while the main menu, the high-score screen and a picture
# screen wait for a key; then 20 s of play with an arrow key held: CPU,
# frames a second and the longest gap between two frames shown (from the
# window's own log); and its resident memory.
# Usage: tools/measure-window.sh [BUILD]   (default build)
# SECONDS_WAIT (default 20) is how long each waiting screen is measured.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
wait_s=${SECONDS_WAIT:-20}
work=$(mktemp -d)
trap 'kill $game $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$build/run" "$work/run"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { cat /proc/"$1"/task/*/status | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n }'; }

# CPU as percent of one core and wake-ups a second over N s.
measure() {
  local pid=$1 seconds=$2 hz a b wa wb
  hz=$(getconf CLK_TCK)
  a=$(ticks "$pid") wa=$(switches "$pid")
  sleep "$seconds"
  b=$(ticks "$pid") wb=$(switches "$pid")
  awk -v a="$a" -v b="$b" -v wa="$wa" -v wb="$wb" -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%.3f %% of one core, %.2f wake-ups a second", (b - a) * 100 / hz / s, (wb - wa) / s }'
}

. "$(dirname "$0")/private-xvfb.sh"
cd "$work/run"
VOMBA_LOG="$work/log" "$build/vomba" >/dev/null 2>&1 &
game=$!
sleep 2
echo "main menu:        $(measure $game "$wait_s")"
xdotool key Down Down Return   # ENNÄTYKSET
sleep 1
echo "high scores:      $(measure $game "$wait_s")"
xdotool key Return             # back in the menu, on its first line
sleep 1
xdotool key Down Down Down Return  # TIETOJA, a picture
sleep 1
echo "picture screen:   $(measure $game "$wait_s")"
xdotool key Return
sleep 1
xdotool key Return             # UUSI PELI
sleep 1
xdotool keydown Left
from=$(awk '/^present /{t = $2} END {print t + 0}' "$work/log")
echo "play, Left held:  $(measure $game 20)"
xdotool keyup Left
awk -v from="$from" '/^present / && $2 > from { t[n++] = $2 }
  END { for (i = 1; i < n; i++) { d = t[i] - t[i-1]; if (d > gap) gap = d; if (d > 31e6) over++ }
        printf "                  %.3f frames a second, longest gap %.1f ms, %d gaps over 31 ms (%d frames)\n",
               (n - 1) * 1e9 / (t[n-1] - t[0]), gap / 1e6, over, n }' "$work/log"
grep -E 'VmRSS' "/proc/$game/status"
