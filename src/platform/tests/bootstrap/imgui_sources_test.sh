#!/usr/bin/env bash
# scripts/imgui_sources.sh takes Dear ImGui with docking from the vendor patch or, without a vendor
# folder, from upstream's archive, checks the built files before use and, where neither way
# works, names both in one message. Upstream's archive is stood in for by a file:// address to an
# archive made from the build's own sources (this machine has no network).
#   imgui_sources_test.sh <repository> <the build's Dear ImGui folder> <cache with src/imgui_*.orig.tar.xz>
set -euo pipefail
repo=$1
sources=$2
real_cache=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
script="$repo/scripts/imgui_sources.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Upstream's archive has one top folder named after the tag.
mkdir -p "$work/upstream/imgui-1.92.2b-docking"
cp -a "$sources/." "$work/upstream/imgui-1.92.2b-docking/"
tar -C "$work/upstream" -czf "$work/good.tar.gz" imgui-1.92.2b-docking
echo '// changed' >>"$work/upstream/imgui-1.92.2b-docking/imgui_widgets.cpp"
tar -C "$work/upstream" -czf "$work/changed.tar.gz" imgui-1.92.2b-docking
mkdir "$work/no-vendor"

# No vendor folder, the archive reachable: the sources are put in place.
VELKOR_VENDOR="$work/no-vendor" VELKOR_IMGUI_URL="file://$work/good.tar.gz" bash "$script" "$work/c1" 2>"$work/log1" ||
  { cat "$work/log1" >&2; fail "the upstream archive was not taken"; }
grep -q '^#define IMGUI_HAS_DOCK' "$work/c1/ext/imgui-1.92.2b-docking/imgui.h" || fail "no docking imgui.h after the upstream way"
[ -f "$work/c1/ext/imgui-1.92.2b-docking/backends/imgui_impl_sdlrenderer3.cpp" ] || fail "no back end after the upstream way"
grep -q "fetching upstream's archive" "$work/log1" || fail "the upstream way was not said"

# An archive whose built files differ is refused, and nothing is left in place.
if VELKOR_VENDOR="$work/no-vendor" VELKOR_IMGUI_URL="file://$work/changed.tar.gz" bash "$script" "$work/c2" 2>"$work/log2"; then
  fail "a changed archive was taken"
fi
grep -q 'not the expected ones' "$work/log2" || { cat "$work/log2" >&2; fail "the refusal does not say why"; }
[ ! -e "$work/c2/ext/imgui-1.92.2b-docking" ] || fail "a changed archive left its folder"
[ -z "$(ls -A "$work/c2/ext")" ] || fail "a changed archive left staging behind"

# Neither way: one message that names both.
if VELKOR_VENDOR="$work/no-vendor" VELKOR_IMGUI_URL="file://$work/missing.tar.gz" bash "$script" "$work/c3" 2>"$work/log3"; then
  fail "no way at all succeeded"
fi
grep -q 'could not be had' "$work/log3" && grep -q "$work/no-vendor" "$work/log3" && grep -q 'VELKOR_VENDOR' "$work/log3" &&
  grep -q "file://$work/missing.tar.gz" "$work/log3" || { cat "$work/log3" >&2; fail "the message does not name both ways"; }

# The vendor way, where the vendor folder is there.
vendor=""
for d in "$repo/../shared/vendor" "$(dirname "$(git -C "$repo" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || echo /x/x)")/../shared/vendor"; do
  if [ -f "$d/imgui-1.92.2b-docking.patch.xz" ]; then vendor=$d; break; fi
done
if [ -n "$vendor" ] && [ -f "$real_cache/src/imgui_1.92.2b+ds.orig.tar.xz" ]; then
  mkdir -p "$work/c4/src"
  cp "$real_cache/src/imgui_1.92.2b+ds.orig.tar.xz" "$work/c4/src/"
  VELKOR_VENDOR="$vendor" VELKOR_IMGUI_URL="file://$work/missing.tar.gz" bash "$script" "$work/c4" 2>"$work/log4" ||
    { cat "$work/log4" >&2; fail "the vendor way failed"; }
  cmp "$work/c4/ext/imgui-1.92.2b-docking/imgui.cpp" "$sources/imgui.cpp" || fail "the vendor way gave other sources"
fi
echo "imgui sources: both ways and their refusals hold"
