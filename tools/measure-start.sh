#!/usr/bin/env bash
# How long `vomba` takes to start, under a private Xvfb with no window
# manager: N runs (default 20) of start to window mapped and start to the
# first frame shown, in milliseconds, then the median and worst of each.
# Usage: tools/measure-start.sh [BUILD] [N]   (default build, 20)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
cc -O2 -o "$work/start_probe" "$here/start_probe.c" -lX11
cp -r "$build/run" "$work/run"
. "$(dirname "$0")/private-xvfb.sh"
cd "$work/run"
"$work/start_probe" "$work/log" "$build/vomba" >/dev/null  # caches warm
for ((i = 0; i < runs; i++)); do "$work/start_probe" "$work/log" "$build/vomba"; done >"$work/times"
paste -sd";" "$work/times"
for col in 1 2; do
  name=$([ $col = 1 ] && echo mapped || echo "first frame")
  cut -d' ' -f$col "$work/times" | sort -n | awk -v name="$name" -v lim=$([ $col = 1 ] && echo 35 || echo 50) \
    '{ t[NR] = $1; if ($1 > lim) over++ }
     END { printf "%-12s median %.1f ms, worst %.1f ms, %d of %d over %d ms\n", name, t[int((NR + 1) / 2)], t[NR], over, NR, lim }'
done
