#!/bin/bash
# tools/fresh-debian.sh DIR [SUITE]: checks, as root, that `make run` on a
# fresh Debian (SUITE, by default bookworm: Debian 12) asks for the play set
# of tools/deps.sh and nothing more, and that the game then builds and
# plays. DIR gets a minimal system made by debootstrap from Debian's
# archive (kept as DIR/SUITE-base.tgz for the next run) with a clone of
# this repository's HEAD in it.
set -u
dir=$(realpath -m "$1")
suite=${2:-bookworm}
base=$dir/$suite-base.tgz
repo=$(cd "$(dirname "$0")/.." && pwd)
root=$dir/root
[ "$(id -u)" -eq 0 ] || { echo "tools/fresh-debian.sh: run it as root (chroot, debootstrap)" >&2; exit 2; }
mkdir -p "$dir"
if [ ! -f "$base" ]; then
  rm -rf "$dir/base"
  debootstrap --variant=minbase "$suite" "$dir/base" http://deb.debian.org/debian >"$dir/debootstrap.log" 2>&1 ||
    { echo "debootstrap failed: $dir/debootstrap.log" >&2; exit 1; }
  tar -C "$dir/base" -czf "$base" . && rm -rf "$dir/base"
fi
umount "$root/proc" 2>/dev/null
rm -rf "$root" && mkdir -p "$root" && tar -C "$root" -xzf "$base"
mount -t proc proc "$root/proc"
trap 'umount "$root/proc" 2>/dev/null' EXIT
cp /etc/resolv.conf "$root/etc/resolv.conf"
inside() { chroot "$root" "$@"; }
as_player() { chroot "$root" su player -s /bin/bash -c "$1"; }
packages() { inside dpkg-query -W -f='${Package}\n' | sort; }
apt_install() { inside sh -c "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $*" >/dev/null 2>&1; }
inside useradd -m player
git clone -q "$repo" "$root/home/player/vomba" && inside chown -R player /home/player/vomba
inside apt-get update -qq
echo "a fresh $suite: $(packages | wc -l) packages; make added to type make run"
apt_install make
echo "make run as the player:"
as_player 'cd ~/vomba && make run'
line=$(as_player 'cd ~/vomba && tools/deps.sh play' | sed -n 's/^  sudo apt-get install --no-install-recommends //p')
echo "installing what it asked for: $line"
apt_install "$line" || { echo "FAIL: that install failed"; exit 1; }
packages >"$dir/after-play-set.txt"
echo "now $(wc -l <"$dir/after-play-set.txt") packages; make run as the player again:"
as_player 'cd ~/vomba && time make run' 2>&1 | grep -v '^\[' | tail -6
packages | diff "$dir/after-play-set.txt" - && echo "ok: make run asked for nothing more"
echo "the packages whose headers the build read:"
as_player 'cd ~/vomba/build && cat $(find . -name "*.o.d") | tr " \\\\" "\n\n" | grep "^/usr" | sort -u |
  xargs -r dpkg -S 2>/dev/null | cut -d: -f1 | tr ", " "\n\n" | grep . | sort -u | tr "\n" " "'; echo
echo "the window on a display (xvfb added only to show it) and a headless game:"
apt_install xvfb xauth
as_player 'cd ~/vomba/build/run && { Xvfb :5 >/dev/null 2>&1 & x=$!; }; sleep 2;
  DISPLAY=:5 VOMBA_LOG=/tmp/v.log timeout 5 ../vomba >/dev/null; echo "vomba: status $? (124: still playing when stopped)";
  kill $x 2>/dev/null; echo "frames shown: $(grep -c "^frame" /tmp/v.log)";
  printf "key enter\nidle\ntype Ville\nkey enter\nwait 4\nkey esc\nwait 4\nkey esc\n" >/tmp/s.txt;
  ../vomba-headless --script /tmp/s.txt >/dev/null; echo "vomba-headless: status $?"'
