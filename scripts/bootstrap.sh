#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12 and builds what Debian 12 lacks
# (SDL3, Lua 5.5 sources, sol2 3.5 headers, Dear ImGui 1.92 sources with docking) into a cache outside the
# work tree. Idempotent: every finished step leaves a stamp, so a second run is almost instant.
#
#   VELKOR_CACHE     cache folder (default: ${XDG_CACHE_HOME:-$HOME/.cache}/velkor-deps)
#   VELKOR_APT_WAIT  seconds to wait for another install's package manager lock (default 900)
set -euo pipefail

CACHE=${VELKOR_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velkor-deps}
mkdir -p "$CACHE"/{stamps,src,ext,build,prefix/include,ccache}
JOBS=${JOBS:-$(nproc)}
log() { printf 'bootstrap: %s\n' "$*" >&2; }
stamp() { [ -f "$CACHE/stamps/$1" ]; }
done_step() { touch "$CACHE/stamps/$1"; }

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

# --- 1. Debian 12 packages ------------------------------------------------------------------
PKGS=(
  build-essential cmake ninja-build pkgconf ccache git ca-certificates xz-utils
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libflac-dev libvorbis-dev libogg-dev zlib1g-dev libssl-dev libzip-dev zipcmp zipmerge ziptool
  libspdlog-dev libfmt-dev libstb-dev libfreetype-dev fonts-terminus-otb xfonts-base
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxfixes-dev libxss-dev
  libxkbcommon-dev libwayland-dev wayland-protocols libdecor-0-dev libegl-dev libgl-dev libgles-dev
  libdbus-1-dev libudev-dev libasound2-dev libpulse-dev libpipewire-0.3-dev
  xvfb xauth x11-utils xdotool
  xorriso genisoimage mtools dosfstools sox flac zip unzip bchunk
  ffmpeg pngcheck netpbm imagemagick python3 python3-pil jq python3-networkx vorbis-tools
  cmark-gfm locales patch strace
)
# One dpkg-query call (about 50 ms) tells what is missing; apt runs only when something is.
installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${PKGS[@]}" 2>/dev/null | awk '$2=="installed"{print $1}' || true)
missing=()
for p in "${PKGS[@]}"; do
  grep -qx -- "$p" <<<"$installed" || missing+=("$p")
done
# Another install (a second clone's set-up, the system's own upgrades) may hold the package
# manager's locks. apt_get waits for them up to VELKOR_APT_WAIT seconds in all, saying so once:
# the dpkg lock through apt-get's own DPkg::Lock::Timeout, and the lists lock, which `apt-get
# update` does not wait for, by trying again while apt-get fails on a lock that is held.
APT_WAIT=${VELKOR_APT_WAIT:-900}
apt_deadline=$((SECONDS + APT_WAIT))
apt_waiting_said=""
# Whether a process holds a lock on the file (the package manager takes POSIX locks, listed in
# /proc/locks by device and inode).
lock_held() {
  local inode
  inode=$(stat -c %i "$1" 2>/dev/null) || return 1
  grep -q ":$inode " /proc/locks
}
say_waiting() {
  [ -n "$apt_waiting_said" ] && return 0
  log "waiting up to ${APT_WAIT} s for another install to release the package manager's lock"
  apt_waiting_said=1
}
apt_get() {
  local errors="$CACHE/apt-get.$$.err" left status
  while :; do
    if lock_held /var/lib/apt/lists/lock || lock_held /var/lib/dpkg/lock-frontend; then say_waiting; fi
    left=$((apt_deadline - SECONDS))
    status=0
    $SUDO apt-get -o DPkg::Lock::Timeout=$((left > 0 ? left : 0)) "$@" 2>"$errors" || status=$?
    if [ "$status" != 0 ] && grep -q 'Could not get lock' "$errors" && [ "$SECONDS" -lt "$apt_deadline" ]; then
      say_waiting
      sleep 1
      continue
    fi
    cat "$errors" >&2
    rm -f "$errors"
    return "$status"
  done
}
if [ ${#missing[@]} -gt 0 ]; then
  log "installing Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A German UTF-8 locale: the script sandbox's tests check that Lua ignores the process locale.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  log "generating the locale de_DE.UTF-8"
  if [ -f /etc/locale.gen ] && grep -q '^# *de_DE.UTF-8 UTF-8' /etc/locale.gen; then
    $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    $SUDO locale-gen >/dev/null
  else
    $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
  fi
fi

# --- 2. Private apt configuration for the newer suites (system apt stays untouched) --------
A="$CACHE/apt"
apt_private() { APT_CONFIG="$A/apt.conf" "$@"; }
# Set up on first need only: once every download is stamped, no step needs it again.
ensure_private_apt() {
  [ -f "$A/ready" ] && return 0
  log "setting up the private apt configuration"
  mkdir -p "$A/lists/partial" "$A/cache/archives/partial" "$A/empty.d"
  local M
  M=$(apt-get indextargets --format '$(RELEASE) $(REPO_URI)' 'Created-By: Packages' | awk '$1=="bookworm"{print $2;exit}')
  [ -n "$M" ] || M="http://deb.debian.org/debian/"
  printf 'deb-src %s trixie main\ndeb-src %s sid main\ndeb [arch=amd64] %s sid main\n' "$M" "$M" "$M" > "$A/sources.list"
  cat > "$A/apt.conf" <<CONF
Dir::Etc::SourceList "$A/sources.list"; Dir::Etc::SourceParts "$A/empty.d";
Dir::State::Lists "$A/lists"; Dir::Cache "$A/cache"; APT::Sandbox::User "root"; Acquire::Retries "1";
CONF
  apt_private apt-get update -qq
  touch "$A/ready"
}

# fetch NAME FILE SHA256 CMD...: runs CMD in $CACHE/src until FILE is there with the right digest
fetch() {
  local file=$1 sum=$2; shift 2
  local try
  if [ -f "$CACHE/src/$file" ] && echo "$sum  $CACHE/src/$file" | sha256sum -c --status; then return 0; fi
  ensure_private_apt
  for try in 1 2; do
    if [ -f "$CACHE/src/$file" ] && echo "$sum  $CACHE/src/$file" | sha256sum -c --status; then return 0; fi
    rm -f "$CACHE/src/$file"
    (cd "$CACHE/src" && apt_private "$@" >/dev/null 2>&1) || true
  done
  if [ -f "$CACHE/src/$file" ] && echo "$sum  $CACHE/src/$file" | sha256sum -c --status; then return 0; fi
  log "could not fetch $file with the expected SHA-256"; exit 1
}

SDL_TAR=libsdl3_3.2.10+ds.orig.tar.xz
SDL_SUM=dede2b1f08d2a7c6c5ec558258de75c846c5e3ea5e5687f8b2f9d896c8467335
LUA_TAR=lua5.5_5.5.1.orig.tar.gz
LUA_SUM=1c4b4068d67061f2a2231ad2b5422e77acea1487ea9890f6320af614f4373dce
IMGUI_TAR=imgui_1.92.2b+ds.orig.tar.xz
IMGUI_SUM=e7bd201d56b5ee90d24d5dac85e5c12f98bdb95410252a62d27b7f89e4566d48
SOL_DEB=sol2-dev_3.5.0-3.1_all.deb
SOL_SUM=a694452e689ed496920f52e4e362ff6c0f3c282096061a29168bbebcf7645543

# --- 3. SDL3 3.2.10 -------------------------------------------------------------------------
if ! stamp sdl3-3.2.10-v1; then
  fetch "$SDL_TAR" "$SDL_SUM" apt-get source --download-only libsdl3=3.2.10+ds-1
  log "building SDL3 3.2.10 (a few minutes, once)"
  rm -rf "$CACHE/ext/SDL3-3.2.10" "$CACHE/build/sdl3"
  tar -C "$CACHE/ext" -xJf "$CACHE/src/$SDL_TAR"
  cmake -S "$CACHE/ext/SDL3-3.2.10" -B "$CACHE/build/sdl3" -G Ninja -DCMAKE_INSTALL_PREFIX="$CACHE/prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_LIBDIR=lib -DSDL_SHARED=ON -DSDL_STATIC=OFF \
    -DSDL_TEST_LIBRARY=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_INSTALL_DOCS=OFF \
    -DSDL_X11=ON -DSDL_WAYLAND=ON -DSDL_WAYLAND_LIBDECOR=ON -DSDL_OFFSCREEN=ON -DSDL_DUMMYVIDEO=ON \
    -DSDL_KMSDRM=OFF -DSDL_VULKAN=OFF -DSDL_GPU=OFF -DSDL_CAMERA=OFF -DSDL_HAPTIC=OFF -DSDL_OPENGL=ON -DSDL_OPENGLES=ON \
    -DSDL_ALSA=ON -DSDL_PULSEAUDIO=ON -DSDL_PIPEWIRE=ON -DSDL_JACK=OFF -DSDL_SNDIO=OFF -DSDL_OSS=OFF \
    -DSDL_DBUS=ON -DSDL_IBUS=OFF -DSDL_LIBURING=OFF -DSDL_DIALOG=ON >/dev/null
  cmake --build "$CACHE/build/sdl3" -j"$JOBS" >/dev/null
  cmake --install "$CACHE/build/sdl3" >/dev/null
  rm -rf "$CACHE/build/sdl3"
  done_step sdl3-3.2.10-v1
fi

# --- 4. Lua 5.5.1 sources (compiled by the project's own build) -----------------------------
if ! stamp lua-5.5.1-v1; then
  fetch "$LUA_TAR" "$LUA_SUM" apt-get source --download-only lua5.5=5.5.1-2
  rm -rf "$CACHE/ext/lua-5.5.1"
  tar -C "$CACHE/ext" -xzf "$CACHE/src/$LUA_TAR"
  [ -f "$CACHE/ext/lua-5.5.1/src/lua.h" ] || { log "Lua sources not where expected"; exit 1; }
  done_step lua-5.5.1-v1
fi

# --- 5. Dear ImGui 1.92.2b sources with the docking branch (compiled by the project's own build) --
# The docking branch comes as one patch over Debian's plain sources, kept outside the repository in
# the vendor folder beside it; without that folder, as upstream's archive of the docking tag. Both
# ways and their checks are in scripts/imgui_sources.sh. The sources go into a folder of their
# own, so a cache that holds the plain sources gets the patched ones beside them.
if ! stamp imgui-1.92.2b-docking-v1; then
  fetch "$IMGUI_TAR" "$IMGUI_SUM" apt-get source --download-only imgui=1.92.2b+ds-1
  bash "$(dirname "${BASH_SOURCE[0]}")/imgui_sources.sh" "$CACHE"
  done_step imgui-1.92.2b-docking-v1
fi

# --- 6. sol2 3.5.0 headers, with the std::map container fix ---------------------------------
if ! stamp sol2-3.5.0-extract-p1; then
  fetch "$SOL_DEB" "$SOL_SUM" apt-get download sol2-dev=3.5.0-3.1
  rm -rf "$CACHE/build/sol2" "$CACHE/prefix/include/sol"
  dpkg-deb -x "$CACHE/src/$SOL_DEB" "$CACHE/build/sol2"
  cp -a "$CACHE/build/sol2/usr/include/sol" "$CACHE/prefix/include/"
  sed -i 's/auto& end = i\.end();/auto\& end = i.sen();/' "$CACHE/prefix/include/sol/usertype_container.hpp"
  rm -rf "$CACHE/build/sol2"
  done_step sol2-3.5.0-extract-p1
fi

# The apt lists are only needed to fetch; once everything is stamped they can go.
rm -rf "$A" 2>/dev/null || true
