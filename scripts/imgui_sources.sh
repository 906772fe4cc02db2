#!/usr/bin/env bash
# Puts Dear ImGui 1.92.2b with its docking branch into <cache>/ext/imgui-1.92.2b-docking, where the
# build compiles it from. Called by scripts/bootstrap.sh; can run on its own:
#   scripts/imgui_sources.sh <cache folder>
# Two ways, tried in this order:
#   1. Debian's plain 1.92.2b sources (fetched by the bootstrap into <cache>/src) with the docking
#      patch from the vendor folder beside the repository (../shared/vendor, for a linked git
#      worktree also beside the main worktree) or from VELKOR_VENDOR;
#   2. without a vendor folder: upstream's archive of the release's docking tag
#      (VELKOR_IMGUI_URL replaces the address, for a mirror).
# Either way the files that the build compiles are checked against SHA-256 sums pinned here
# before the folder is used. Exit 0 with the folder in place, 1 with one message otherwise.
set -euo pipefail
CACHE=$1
log() { printf 'bootstrap: %s\n' "$*" >&2; }

IMGUI_TAR=imgui_1.92.2b+ds.orig.tar.xz
IMGUI_DOCK_PATCH=imgui-1.92.2b-docking.patch.xz
IMGUI_DOCK_SUM=08b3e9304f5c2233a71423f51aa854c22897fbf9c77183651217cb3a6b1106ae
IMGUI_DOCK_PLAIN_SUM=069b76df9d51a27f71b0b316306b66904acee9cf35ccfac19395cb4969cb1c63
IMGUI_URL=${VELKOR_IMGUI_URL:-https://github.com/ocornut/imgui/archive/refs/tags/v1.92.2b-docking.tar.gz}
# The files the build compiles and includes (src/platform/CMakeLists.txt), and the SHA-256 of
# their `sha256sum` listing in this order: the same sources whichever way they came.
IMGUI_BUILT_FILES=(imconfig.h imgui.cpp imgui.h imgui_demo.cpp imgui_draw.cpp imgui_internal.h imgui_tables.cpp
  imgui_widgets.cpp imstb_rectpack.h imstb_textedit.h imstb_truetype.h backends/imgui_impl_sdl3.cpp
  backends/imgui_impl_sdl3.h backends/imgui_impl_sdlrenderer3.cpp backends/imgui_impl_sdlrenderer3.h)
IMGUI_BUILT_SUM=99dad5e49af01dc526d31bd1d72338d11b13186b88588e707e105f4c91cee1d7
DIR="$CACHE/ext/imgui-1.92.2b-docking"

built_sum() { (cd "$1" && sha256sum "${IMGUI_BUILT_FILES[@]}" 2>/dev/null | sha256sum | cut -c1-64) || true; }

candidates=()
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -n "${VELKOR_VENDOR:-}" ]; then
  candidates+=("$VELKOR_VENDOR")
else
  candidates+=("$repo/../shared/vendor")
  common=$(git -C "$repo" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
  [ -n "$common" ] && candidates+=("$(dirname "$common")/../shared/vendor")
fi
V=""
for d in "${candidates[@]}"; do
  if [ -f "$d/$IMGUI_DOCK_PATCH" ]; then V=$(cd "$d" && pwd); break; fi
done

mkdir -p "$CACHE/ext" "$CACHE/src"
stage=$(mktemp -d "$CACHE/ext/.imgui-stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT

if [ -n "$V" ]; then
  [ -f "$CACHE/src/$IMGUI_TAR" ] || { log "missing $CACHE/src/$IMGUI_TAR (the bootstrap fetches it)"; exit 1; }
  echo "$IMGUI_DOCK_SUM  $V/$IMGUI_DOCK_PATCH" | sha256sum -c --status || {
    log "$V/$IMGUI_DOCK_PATCH does not have the expected SHA-256 $IMGUI_DOCK_SUM"; exit 1; }
  if [ -f "$V/$IMGUI_DOCK_PATCH.sha256" ] && [ "$(head -n 1 "$V/$IMGUI_DOCK_PATCH.sha256" | cut -c1-64)" != "$IMGUI_DOCK_SUM" ]; then
    log "$V/$IMGUI_DOCK_PATCH.sha256 names another SHA-256 than the bootstrap expects"; exit 1
  fi
  [ "$(xz -dc "$V/$IMGUI_DOCK_PATCH" | sha256sum | cut -c1-64)" = "$IMGUI_DOCK_PLAIN_SUM" ] || {
    log "the unpacked $IMGUI_DOCK_PATCH does not have the expected SHA-256"; exit 1; }
  log "unpacking Dear ImGui 1.92.2b with the docking patch from $V"
  tar -C "$stage" --strip-components=1 -xJf "$CACHE/src/$IMGUI_TAR"
  xz -dc "$V/$IMGUI_DOCK_PATCH" | patch -p1 -s -N -F0 --no-backup-if-mismatch -d "$stage" >/dev/null || {
    log "the docking patch does not apply to the 1.92.2b sources"; exit 1; }
  origin="the docking patch"
else
  log "no $IMGUI_DOCK_PATCH in ${candidates[*]}: fetching upstream's archive $IMGUI_URL"
  archive="$stage/archive.tar.gz"
  if ! curl -fsSL --connect-timeout 20 --max-time 300 --retry 1 -o "$archive" "$IMGUI_URL" 2>"$stage/curl.log"; then
    log "Dear ImGui 1.92.2b with docking could not be had: neither the vendor folder (${candidates[*]}, holding" \
      "$IMGUI_DOCK_PATCH; VELKOR_VENDOR names another) nor upstream's archive ($IMGUI_URL: $(tail -n 1 "$stage/curl.log"))." \
      "Either put the vendor folder beside the repository or set VELKOR_VENDOR, or let this machine reach the address."
    exit 1
  fi
  mkdir "$stage/tree"
  tar -C "$stage/tree" --strip-components=1 -xzf "$archive" || { log "$IMGUI_URL is not a readable tar.gz archive"; exit 1; }
  rm -f "$archive" "$stage/curl.log"
  mv "$stage/tree"/* "$stage/tree"/.[!.]* "$stage/" 2>/dev/null || true
  rmdir "$stage/tree" 2>/dev/null || true
  origin="upstream's archive"
fi

sum=$(built_sum "$stage")
[ "$sum" = "$IMGUI_BUILT_SUM" ] || {
  log "the Dear ImGui sources from $origin are not the expected ones (SHA-256 of the built files $sum, expected $IMGUI_BUILT_SUM); nothing was changed"
  exit 1; }
grep -q '^#define IMGUI_HAS_DOCK' "$stage/imgui.h" || { log "imgui.h lacks the docking API"; exit 1; }
rm -rf "$DIR"
mv "$stage" "$DIR"
trap - EXIT
