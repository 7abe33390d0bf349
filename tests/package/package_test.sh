#!/bin/bash
# package_test.sh SOURCE SCRATCH VERSION
# The Debian package as a player gets it: dpkg-buildpackage in a clone of
# SOURCE (its work tree as it is, uncommitted changes included), lintian on
# the package and its .changes (any warning or error fails), the package
# unpacked into a scratch root by dpkg, vomba-headless from there playing a
# game from another folder with the table in a scratch HOME, and a purge
# that leaves nothing behind.
set -euo pipefail
source=$1 scratch=$2 version=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { if eval "$2"; then echo "ok: $1"; else fail "$1"; fi; }

rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"

# The work tree as a commit of its own (git stash create touches nothing).
rev=$(git -C "$source" -c user.name=package-test -c user.email=package-test@localhost stash create 2>/dev/null || true)
[ -n "$rev" ] || rev=$(git -C "$source" rev-parse HEAD)
git clone -q "$source" src
git -C src fetch -q "$source" "$rev" 2>/dev/null || true
git -C src checkout -q --detach "$rev"

start=$(date +%s)
if ! (cd src && DEB_BUILD_OPTIONS="parallel=4" dpkg-buildpackage -us -uc -b >"$scratch/build.log" 2>&1); then
  tail -40 "$scratch/build.log"
  echo "FAIL: dpkg-buildpackage (the whole log: $scratch/build.log)"
  exit 1
fi
echo "ok: dpkg-buildpackage -us -uc -b, $(($(date +%s) - start)) s"
deb=vomba_${version}_amd64.deb
changes=vomba_${version}_amd64.changes
check "$deb and $changes are there" '[ -f "$deb" ] && [ -f "$changes" ]'

# lintian: every tag it has, info and pedantic too, is printed; a warning
# or an error fails.
lintian_out=$(lintian --info --pedantic --display-experimental --fail-on error,warning "$changes" "$deb" 2>&1) &&
  lintian_status=0 || lintian_status=$?
lintian_tags=$(grep -v '^running with root privileges' <<<"$lintian_out" || true)
[ -z "$lintian_tags" ] || echo "$lintian_tags"
check "lintian: no errors, no warnings" '[ $lintian_status -eq 0 ] && ! grep -q "^[EW]: " <<<"$lintian_tags"'

# What the package holds, by where Debian puts it.
contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for path in /usr/games/vomba /usr/games/vomba-headless \
    /usr/share/games/vomba/VOMBAKIRJA.PCX /usr/share/games/vomba/VMB.DAT \
    /usr/share/applications/arpa.home.vomba.desktop /usr/share/metainfo/arpa.home.vomba.metainfo.xml \
    /usr/share/icons/hicolor/256x256/apps/arpa.home.vomba.png \
    /usr/share/man/man6/vomba.6.gz /usr/share/man/man6/vomba-headless.6.gz \
    /usr/share/doc/vomba/copyright; do
  check "the package holds $path" 'grep -qx "$path" <<<"$contents"'
done
check "nothing outside /usr" '! grep -v "^/$" <<<"$contents" | grep -qv "^/usr"'

# Into a scratch root with a dpkg database of its own.
root=$scratch/root
# Its /usr already holds another package's file, as a system's does.
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/usr/share/doc/base-files"
echo "another package's" >"$root/usr/share/doc/base-files/copyright"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root() { dpkg --root="$root" --log=/dev/null --force-depends --force-not-root "$@"; }
# Every name under usr, and what each file holds.
list_usr() { (cd "$root" && find usr | sort && find usr -type f -print0 | sort -z | xargs -0 -r sha1sum --); }
before_install=$(list_usr)
check "dpkg installs it into the scratch root" 'dpkg_root -i "$deb" >"$scratch/install.log" 2>&1'

# The store's files validate as installed.
metainfo=$root/usr/share/metainfo/arpa.home.vomba.metainfo.xml
validate=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) && v=0 || v=$?
grep "^[EWIP]: " <<<"$validate" || true
check "appstreamcli validate --pedantic: nothing to say" '[ $v -eq 0 ] && ! grep -q "^[EWIP]: " <<<"$validate"'
validate=$(desktop-file-validate "$root/usr/share/applications/arpa.home.vomba.desktop" 2>&1) && v=0 || v=$?
[ -z "$validate" ] || echo "$validate"
check "desktop-file-validate: nothing to say" '[ $v -eq 0 ] && [ -z "$validate" ]'
# A desktop session's PATH has /usr/games: the menu starts what the package put there.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/arpa.home.vomba.desktop")
check "the desktop entry starts /usr/games/${exec_line%% *}" '[ -x "$root/usr/games/${exec_line%% *}" ]'
check "the desktop entry names the icon by the application's id" \
  'grep -qx "Icon=arpa.home.vomba" "$root/usr/share/applications/arpa.home.vomba.desktop"'
# Each screenshot the metainfo names is shipped, at the size it says.
named=$(grep -o 'screenshots/[a-z0-9]*\.png' "$metainfo" | sed 's|screenshots/||' | sort)
shipped=$(ls "$root/usr/share/games/vomba/screenshots" | sort)
check "the screenshots named are the ones shipped" '[ -n "$named" ] && [ "$named" = "$shipped" ]'
for shot in $shipped; do
  size=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' \
    "$root/usr/share/games/vomba/screenshots/$shot")
  check "screenshot $shot is 1280x960 as named" '[ "$size" = 1280x960 ] && grep -q "height=\"960\">[^<]*/$shot<" "$metainfo"'
done

# The installed programs from another folder, in a scratch HOME.
headless=$root/usr/games/vomba-headless
mkdir -p "$scratch/home" "$scratch/elsewhere"
out=$(cd "$scratch/elsewhere" && "$headless" --version) && v=0 || v=$?
check "vomba-headless --version" '[ $v -eq 0 ] && [ "$out" = "vomba-headless $version" ]'
out=$(cd "$scratch/elsewhere" && "$root/usr/games/vomba" --version) && v=0 || v=$?
check "vomba --version" '[ $v -eq 0 ] && [ "$out" = "vomba $version" ]'
# The package's vomba-headless writes videos (the package needs FFmpeg's
# libraries to build).
printf '%s\n' "wait 10" "key esc" >"$scratch/menu.txt"
mkdir -p "$scratch/video-home"
(cd "$scratch/elsewhere" && HOME="$scratch/video-home" XDG_DATA_HOME="$scratch/video-home/data" \
  "$headless" --script "$scratch/menu.txt" --video "$scratch/menu.gif" >/dev/null 2>"$scratch/video.err") && v=0 || v=$?
check "vomba-headless --video writes a GIF" \
  '[ $v -eq 0 ] && [ ! -s "$scratch/video.err" ] && [ "$(head -c 6 "$scratch/menu.gif" 2>/dev/null)" = GIF89a ]'
installed_before_play=$(list_usr)
# The menu, the mouse chosen in the controls menu, a whole game by the
# autopilot, a name into the table.
printf '%s\n' "wait 10" "shot menu.png" "key down" "wait 4" "key enter" "wait 4" "key down" "wait 4" \
  "key enter" "wait 4" "key enter" "idle" "type Ville" "key enter" "wait 4" "shot table.png" \
  "key esc" "wait 4" "key esc" >"$scratch/game.txt"
(cd "$scratch/elsewhere" && env -u XDG_DATA_HOME HOME="$scratch/home" LC_ALL=C \
  "$headless" --script "$scratch/game.txt" --shots "$scratch/elsewhere" --autopilot --limit 40000 >"$scratch/play.out" 2>"$scratch/play.err") &&
  v=0 || v=$?
cat "$scratch/play.err"
check "the game plays and ends with status 0, saying nothing on standard error" '[ $v -eq 0 ] && [ ! -s "$scratch/play.err" ]'
check "its last words, through a file, as the game wrote them" \
  '[ "$(tail -c 20 "$scratch/play.out")" = "Kiitos pelaamisesta!" ] && [ "$(tail -c 1 "$scratch/play.out" | od -An -c | tr -d " ")" = "!" ]'
table=$scratch/home/.local/share/vomba/VMB.DAT
top=$'7160   Ville\r'  # every brick of the ten levels, in the game's own line
check "the table is the player's, in their data folder, with the new name" \
  '[ -f "$table" ] && [ "$(head -1 "$table")" = "$top" ] && ! grep -q Ville "$root/usr/share/games/vomba/VMB.DAT"'
check "the menu and the table were shown" '[ -s "$scratch/elsewhere/menu.png" ] && [ -s "$scratch/elsewhere/table.png" ]'
check "nothing under /usr was written at play time" '[ "$(list_usr)" = "$installed_before_play" ]'

check "dpkg purges it" 'dpkg_root --purge vomba >"$scratch/purge.log" 2>&1'
diff <(echo "$before_install") <(list_usr) || true
check "the purge leaves /usr as it was before the install" '[ "$(list_usr)" = "$before_install" ]'
check "the player's own table stays theirs" '[ -f "$table" ]'

if [ $failures -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
rm -rf "$scratch"
echo "the package test passed"
