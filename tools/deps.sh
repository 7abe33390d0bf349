#!/usr/bin/env bash
# Installs the Debian packages a purpose needs, by sets:
#   play  building the game and its pictures, and playing (make run)
#   test  what the tests add: clang and its sanitizers, GoogleTest,
#         Benchmark, Xvfb and X tools, Pillow, AppStream, the package
#         tools, FFmpeg's libraries and programs (vomba-headless --video,
#         which a build without them leaves out), and the browser tests'
#         Chromium with its npm driver
#   web   what the browser build adds: emscripten (make web)
#   deb   what building the Debian package adds: debhelper, and FFmpeg's
#         libraries for the package's --video (make deb)
# With no set named, all of them (as .ci/run wants). As root it installs
# what is missing; otherwise it prints the command and exits 1.
# Made for Debian 12 (bookworm); the names are Debian's.
set -eu
play=(
  build-essential cmake pkg-config python3
  libsdl2-dev libpng-dev libx11-dev libcairo2-dev libfreetype-dev
  fonts-dejavu-core console-setup-linux
)
ffmpeg_dev=(libavformat-dev libavcodec-dev libswscale-dev libavutil-dev)
test=(
  clang lld libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-apps x11-xkb-utils x11-xserver-utils imagemagick python3-pil openbox
  desktop-file-utils appstream
  git debhelper dpkg-dev fakeroot lintian ffmpeg "${ffmpeg_dev[@]}"
  chromium
)
web=(emscripten)
deb=(debhelper "${ffmpeg_dev[@]}")

sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(play test web deb)
packages=()
want_npm=false
for set in "${sets[@]}"; do
  case "$set" in
    play) packages+=("${play[@]}") ;;
    test) packages+=("${test[@]}"); want_npm=true ;;
    web) packages+=("${web[@]}") ;;
    deb) packages+=("${deb[@]}") ;;
    *) echo "tools/deps.sh: unknown set: $set (play, test, web or deb)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# A node from elsewhere may bring its own npm.
if $want_npm && ! command -v npm >/dev/null; then missing+=(npm); fi
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Missing packages (Debian's names). Install them with:"
    echo "  sudo apt-get install --no-install-recommends ${missing[*]}"
    exit 1
  fi
fi

# The browser tests' driver: puppeteer-core drives /usr/bin/chromium and
# never downloads a browser.
if $want_npm; then
  web_tests="$(dirname "$0")/../tests/web"
  if [ ! -f "$web_tests/node_modules/.package-lock.json" ] ||
     [ "$web_tests/package-lock.json" -nt "$web_tests/node_modules/.package-lock.json" ]; then
    (cd "$web_tests" && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
