#!/usr/bin/env bash
# What the window costs: CPU of `vomba` over 20 s in the main menu and over
# 20 s of play, as percent of one core, and its resident memory, under a
# private Xvfb. Usage: tools/measure-window.sh [BUILD]   (default build)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'kill $game $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$build/run" "$work/run"

# CPU ticks (user + system) of a process, as percent of one core over N s.
cpu() {
  local pid=$1 seconds=$2 hz a b
  hz=$(getconf CLK_TCK)
  a=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$seconds"
  b=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  awk -v a="$a" -v b="$b" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", (b - a) * 100 / hz / s }'
}

exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -u 3 display
export DISPLAY=:$display SDL_VIDEODRIVER=x11
cd "$work/run"
"$build/vomba" >/dev/null 2>&1 &
game=$!
sleep 2
echo "main menu: $(cpu $game 20) % of one core"
xdotool key Return
sleep 1
echo "play:      $(cpu $game 20) % of one core (the ball falls; lives run out after about 40 s)"
grep -E 'VmRSS' "/proc/$game/status"
