#!/bin/bash
# man_environment_test.sh SOURCE: every environment variable the programs'
# code reads is named in the ENVIRONMENT section of the man page of each
# program that reads it.
set -eu
src=$1
failures=0
section() { sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$1" | sed 's/\\//g'; }
names() { grep -rhoE 'getenv\("[A-Z_]+"\)|"(LC_ALL|LC_CTYPE|LANG)"' "$@" | grep -oE '[A-Z_]+' | grep -v '^getenv$' | sort -u; }
check() {
  local page=$1; shift
  local env
  env=$(section "$src/dist/$page")
  [ -n "$env" ] || { echo "FAIL: $page has no ENVIRONMENT section"; failures=$((failures + 1)); }
  for name in $(names "$@"); do
    if grep -qw "$name" <<<"$env"; then echo "ok: $page names $name"
    else echo "FAIL: $page does not name $name, which the code reads"; failures=$((failures + 1)); fi
  done
}
# The window program is built of everything but the headless and web rooms'
# own programs; the headless program of the machine, its own room, the
# autopilot and the videos.
check vomba.6 $(find "$src/src" -name '*.cpp' -not -path '*/web/*' -not -path '*/headless/*' -not -path '*/autopilot/*' -not -path '*/video/*')
check vomba-headless.6 "$src/src/platform/vpc" "$src/src/platform/headless" "$src/src/autopilot" \
  $(find "$src/src" -path '*/video/*' -name '*.cpp')
[ $failures -eq 0 ]
