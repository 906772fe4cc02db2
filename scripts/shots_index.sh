#!/usr/bin/env bash
# Writes <folder>/index.html, a page that shows pictures side by side with their captions.
#   scripts/shots_index.sh <folder> <title>
# Each line on stdin names one picture as "<name>|<caption>" (the picture is <name>.png in the
# folder); a line "!<name>|<caption>" names a picture that is missing, listed with its log
# <name>.log.
set -euo pipefail
out=$1
title=$2
html() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g' <<<"$1"; }
shown=()
missing=()
while IFS= read -r line; do
  [ -n "$line" ] || continue
  if [ "${line:0:1}" = '!' ]; then missing+=("${line:1}"); else shown+=("$line"); fi
done
{
  echo "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>$(html "$title")</title>"
  echo '<style>body{font-family:sans-serif;background:rgb(34,34,51);color:rgb(238,238,238)}figure{display:inline-block;margin:8px;'
  echo 'vertical-align:top}img{max-width:640px;image-rendering:pixelated;border:1px solid gray}</style></head><body>'
  echo "<h1>$(html "$title")</h1>"
  for s in ${shown[@]+"${shown[@]}"}; do
    name=$(html "${s%%|*}") caption=$(html "${s#*|}")
    echo "<figure><img src=\"$name.png\" alt=\"$caption\"><figcaption>$caption ($name.png)</figcaption></figure>"
  done
  for s in ${missing[@]+"${missing[@]}"}; do
    name=$(html "${s%%|*}") caption=$(html "${s#*|}")
    echo "<p>No picture: $caption (see <a href=\"$name.log\">$name.log</a>)</p>"
  done
  echo '</body></html>'
} >"$out/index.html"
