#!/bin/sh
# screenshots.sh HEADLESS TAIDE SCALER RUN_DIR SCRIPT OUT_DIR NAME...
# Plays SCRIPT with the autopilot on a scratch copy of the pictures in
# RUN_DIR and a fresh delivered table, and writes each shot NAME.png,
# shown at 4:3, into OUT_DIR.
set -eu
headless=$1 taide=$2 scaler=$3 run=$4 script=$5 out=$6
shift 6
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vomba-shots-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/game" "$scratch/shots"
cp "$run"/*.PCX "$scratch/game/"
"$taide" --ennatykset "$scratch/game" >/dev/null
(cd "$scratch/game" && "$headless" --script "$script" --shots "$scratch/shots" \
  --autopilot --limit 40000 >/dev/null)
mkdir -p "$out"
for name in "$@"; do
  "$scaler" "$scratch/shots/$name.png" "$out/$name.png"
done
