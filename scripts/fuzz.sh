#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each of them for a while,
# starting from seeds that real tools make (genisoimage, mkfs.fat with mtools, sox) or, for
# formats no installed tool writes, scripts/fuzz_seeds.py.
#   scripts/fuzz.sh [seconds per target, default 180] [target ...]
# Without targets every fuzz/*.cpp of every module runs. Findings land in
# build-fuzz/artifacts/<target>/, the grown corpora in build-fuzz/corpus/. Any finding (a crash,
# a sanitizer report including undefined behaviour, a timeout, running out of memory) makes the
# script exit 1.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
seconds=${1:-180}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in src/*/fuzz/*.cpp; do
    t=${src##*/}
    targets+=("${t%.cpp}")
  done
fi

bash "$root/scripts/bootstrap.sh"
# clang 16 with libFuzzer's runtime: clang 14 lacks C++20 pieces the code uses
# (std::source_location, captured structured bindings). Only this script needs them.
fuzz_pkgs=(clang-16 libclang-rt-16-dev)
if ! dpkg-query -W -f='${db:Status-Status}\n' "${fuzz_pkgs[@]}" 2>/dev/null | grep -qv '^installed$' &&
   [ "$(dpkg-query -W -f='${db:Status-Status}\n' "${fuzz_pkgs[@]}" 2>/dev/null | grep -c '^installed$')" = ${#fuzz_pkgs[@]} ]; then
  :
else
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${fuzz_pkgs[@]}" >/dev/null
fi
export VELKOR_CACHE=${VELKOR_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velkor-deps}
build=build-fuzz
if [ ! -f "$build/build.ninja" ]; then
  CC=clang-16 CXX=clang++-16 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKOR_FUZZ=ON \
    -DVELKOR_BENCH=OFF -DVELKOR_CACHE="$VELKOR_CACHE" >/dev/null
fi
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

seeds() {
  local t=$1 dir=$build/corpus/$1 tmp
  mkdir -p "$dir"
  [ -z "$(ls -A "$dir")" ] || return 0
  tmp=$(mktemp -d)
  case $t in
    iso9660_fuzz)
      mkdir -p "$tmp/src/A/B"
      printf 'hello' >"$tmp/src/A/B/HELLO.TXT"
      printf 'x' >"$tmp/src/ONE.TXT"
      genisoimage -quiet -o "$tmp/s.iso" "$tmp/src"
      # The fuzz target lays its input from sector 16 on.
      tail -c +32769 "$tmp/s.iso" >"$dir/small.iso" ;;
    cue_fuzz)
      printf '\0FILE "a.bin" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:00:10\nINDEX 01 00:00:20\n' >"$dir/two.cue"
      printf '\0FILE a BINARY\nTRACK 01 MODE1/2048\nPREGAP 00:02:00\nINDEX 01 00:00:00\nFILE bb BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n' >"$dir/files.cue"
      printf '\1[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=1\nINDEX 1=0\n[TRACK 2]\nMODE=0\nINDEX 0=10\nINDEX 1=20\n' >"$dir/two.ccd" ;;
    fat12_fuzz)
      mkfs.fat -C -F 12 -n SEED "$tmp/f.ima" 64 >/dev/null
      printf 'hello' >"$tmp/h.txt"
      MTOOLS_SKIP_CHECK=1 mmd -i "$tmp/f.ima" ::/DIR
      MTOOLS_SKIP_CHECK=1 mcopy -i "$tmp/f.ima" "$tmp/h.txt" ::/DIR/HELLO.TXT
      MTOOLS_SKIP_CHECK=1 mcopy -i "$tmp/f.ima" "$tmp/h.txt" ::/TOP.TXT
      cp "$tmp/f.ima" "$dir/seed.ima" ;;
    entries_plan_fuzz)
      # "%S" is the fuzz program's own writer stamp.
      printf 'velkor files 1\nput\t.velkor-%%S-7.part\tAV.DAT\nput\t.velkor-%%S-8.part\tmaps/a/MB.DAT\nremove\tSAV\n' >"$dir/plan"
      printf 'velkor files 1\nput\t.velkor-%%S-7.part\t../outside.txt\nput\t.velkor-/../../away.part\ttaken\nremove\tdeep/keep.txt\nremove\tdeep\nput\t.velkor-%%S-8.part\tup/x\n' >"$dir/lying" ;;
    json_fuzz)
      printf '{"a":[1,-0.5e+3,"\\u00e9\\ud83d\\ude00"],"b":{"c":null,"d":true}}' >"$dir/mixed.json"
      printf '[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]' >"$dir/deep.json" ;;
    mods_json_fuzz)
      printf '{"manifest":1,"id":"my_mod","name":{"en":"A","de":"\\u00e4"},"version":"1.0.0-rc.1","authors":["A"],"license":"MIT","game":">=1.0.0 <2.0.0","api":"1.0","dependencies":{"base":"^1.2.3","x":{"version":"~0.1.0","optional":true}},"contents":{"rules":["r.json"],"scripts":{"sim":"s.lua"}},"settings":[{"id":"s","type":"choice","default":"a","choices":["a","b"],"name":"S"},{"id":"n","type":"int","default":2,"min":1,"max":3,"name":"N"}],"tags":["rules"]}' >"$dir/manifest.json"
      printf '{"a":[1,-0.5e+3,1e999,"\\ud83d\\ude00"],"b":{"c":null,"d":true}}' >"$dir/mixed.json" ;;
    mods_data_fuzz)
      printf '{"set":{"economy.newgame.map_divisor":7,"economy.bank.rate_min":3.0,"a/b~c":1}}' >"$dir/rules.json"
      printf '{"fmt":{"0/1":"GO","001/0":"NEW TITLE","0/0":"A,B"},"messages":{"dialh.txt/2":"\u00c4RGER"},"remake":{"bank_closed":"BANK"},"mod":{"k":"X"}}' >"$dir/texts.json"
      printf '{"name":{"de":"HAFEN","en":"HARBOUR"},"description":{"en":"x"},"scenario":3,"remake_only":{"start_cash":5,"start_date":{"year":1,"month":2,"day":31},"dosbox_ignores":true}}' >"$dir/map.json"
      printf '{"cell_height":16,"glyphs":"AB\u00c4 "}' >"$dir/metrics.json" ;;
    zip_reader_fuzz)
      mkdir -p "$tmp/p/maps" && printf '{"id":"m"}' >"$tmp/p/mod.json" && printf 'hello' >"$tmp/p/README"
      head -c 70000 /dev/zero >"$tmp/p/maps/MB.DAT"
      (cd "$tmp/p" && zip -q -r "$root/$dir/deflate.zip" . && zip -q -0 -r "$root/$dir/stored.zip" mod.json README \
        && ln -s mod.json link.json && zip -q -y "$root/$dir/link.zip" link.json) ;;
    png_decode_fuzz)
      convert -size 7x5 plasma:fractal -seed 3 +dither -colors 12 -type Palette "$dir/pal4.png"
      convert -size 5x3 plasma:fractal -seed 2 -depth 8 -alpha set -channel A -fx 'i/w' +channel \
        -define png:color-type=6 "$dir/rgba.png"
      convert -size 9x3 gradient:black-white -colorspace Gray -depth 4 -type Grayscale "$dir/grey4.png"
      printf 'P3\n5 2\n255\n255 0 0 0 0 255 255 0 0 255 0 0 0 0 255\n0 0 255 0 0 255 255 0 0 255 0 0 255 0 0\n' \
        | pnmtopng -transparent =rgb:ff/00/00 >"$dir/pal1t.png" 2>/dev/null ;;
    mods_package_fuzz)
      mkdir -p "$tmp/p/rules" "$tmp/p/maps/MAP01"
      printf '{"manifest":1,"id":"my_mod","name":"M","version":"1.0.0","authors":["A"],"license":"MIT","game":"*","contents":{"rules":["rules/a.json"]}}' >"$tmp/p/mod.json"
      printf '{"a":1}' >"$tmp/p/rules/a.json" && printf 'hello' >"$tmp/p/README"
      printf 'map%.0s' $(seq 1000) >"$tmp/p/maps/MAP01/MB.DAT"
      (cd "$tmp/p" && zip -q -r "$root/$dir/mod.zip" . && zip -q -0 "$root/$dir/stored.zip" mod.json rules/a.json \
        && zip -q "$root/$dir/nomanifest.zip" README) ;;
    sidecar_fuzz)
      cat >"$dir/full.json" <<'JSON'
{"format":"velkor-save","version":2,"release":"Velkor 1.0.0","vanilla":false,"remake_only":true,
 "options":{"fix.x":true},"rules_hash":"ab","mods":[{"id":"m","version":"1","rng":"00ff",
 "suspended":{},"errors":3,"extra":1},{"id":"m"},{"id":""}],
 "pending_events":[{"hook":"mod.event","name":"m.ping","args":[1,2,3,4,5],"depth":9},
 {"hook":"time.day"},{"hook":"economy.tax.due"}],"catalogue":{"scenario":3},"history":[]}
JSON
      ;;
    game_sidecar_fuzz)
      printf '[{"date":"3-5-4 14","kind":"construction","speaker":"B\\u00c4R","text":"T","at":[127,-64,15]},{"date":"003-05-04 14","kind":"news","speaker":"","text":"ZEITUNGSBILD 12","news":149},{"date":"1-1-1 0","kind":"Advisor"}]' >"$dir/log.json"
      printf '{"version":1,"samples":[[3,4,125000,0,410,2000],[3,5,-9007199254740992,1,2,3],[0,1]],"vehicles":[[0,12,3,4,5200,1800,0,0,640000,1000],[62,1,1,1,0,0,0,0,0,0]]}' >"$dir/history.json" ;;
    manifest_fuzz)
      sha=$(printf 'x' | sha256sum | cut -c1-64)
      printf '# c\nformat\t1\nid\ta-1\nname\tN\nlanguage\tde\nmedium\tcd\npriority\t10\nstatus\tfull\nexe\tHD/_.EXE\nexe-size\t1\nexe-sha256\t%s\ninstall-prefix\tHD/\naudio\t2\t4\t%s\nfile\tgame\t1\t%s\tHD/_.EXE\nfile\tmap\t0\t%s\tMAP01/SAV\n' \
        "$sha" "$sha" "$sha" "$sha" >"$dir/full.tsv"
      printf 'format\t1\r\nid\tx\r\nname\tN\r\nlanguage\ten\r\nmedium\tfloppy\r\nstatus\texe-only\r\nexe\t_.EXE\r\nexe-size\t1\r\nexe-sha256\t%s\r\ninstall-prefix\r\n' \
        "$sha" >"$dir/exe-only.tsv" ;;
    map_scroller_fuzz)
      # Comfort options on, a frame with the pointer at the left edge, then a pick in a 640x480 view.
      printf '\x00\x0f\x01\x00\x00\x00\xe0\x01\x00\x00\x7d\x00\x00\x00\x02\x00\x00\x00' >"$dir/options"
      printf '\x09\x32\x00\x00\x00\x00\x00\x00\x00\x00\xc8\x00\x00\x00\x80\x02\x00\x00\xe0\x01\x00\x00\x01' >>"$dir/options"
      printf '\x0d\x00\x00\x00\x00\x00\x00\x00\x00\x80\x02\x00\x00\xe0\x01\x00\x00\x00\x0f\x00\x00\x00\x74\x00\x00\x00\x3a\x00\x00\x00' >"$dir/pick" ;;
    map_view_fuzz)
      # Header only (rotated, tunnels, cut level 15), and one with edits of MH, DB and the tables.
      printf '\003\017\050\050\000\000\004\000' >"$dir/rotated-tunnels"
      printf '\177\005\020\100\005\373\307\000\002\020\000\070\004\100\000\226\010\100\000\011' >"$dir/edited"
      # Recorded into the tiled HD map over two frames, scrolled, with the world edge.
      printf '\204\017\050\050\005\003\004\000' >"$dir/hd-map" ;;
    voc_fuzz)
      sox -q -n -r 11025 -c 1 -b 8 -e unsigned-integer "$dir/mono8.voc" synth 0.02 sine 440
      sox -q -n -r 22050 -c 2 -b 8 -e unsigned-integer "$dir/stereo8.voc" synth 0.01 square 300 sine 500
      sox -q -n -r 22050 -c 2 -b 16 -e signed-integer "$dir/stereo16.voc" synth 0.01 square 300 sine 500
      python3 "$root/scripts/fuzz_seeds.py" "$t" "$dir" ;;
    sound_file_fuzz)
      # The first byte picks the kind: 0 WAV, 1 Ogg Vorbis, 2 FLAC.
      sox -q -n -r 8000 -c 1 -b 16 "$tmp/mono.wav" synth 0.05 sine 440
      sox -q -n -r 44100 -c 2 -b 16 "$tmp/cd.wav" synth 0.02 sine 300 sine 500
      oggenc -Q -o "$tmp/mono.ogg" "$tmp/mono.wav"
      flac -s -o "$tmp/cd.flac" "$tmp/cd.wav"
      { printf '\0'; cat "$tmp/mono.wav"; } >"$dir/mono.wav"
      { printf '\1'; cat "$tmp/mono.ogg"; } >"$dir/mono.ogg"
      { printf '\2'; cat "$tmp/cd.flac"; } >"$dir/cd.flac" ;;
    flac_decode_fuzz)
      sox -q -n -r 44100 -c 2 -b 16 "$dir/cd.flac" synth 0.05 sine 440 sine 660
      sox -q -n -r 44100 -c 2 -b 16 -C 0 "$dir/cd0.flac" synth 0.02 square 300 whitenoise
      sox -q -n -r 22050 -c 1 -b 24 "$dir/mono24.flac" synth 0.02 sine 440 ;;
    wav_fuzz)
      sox -q -n -r 11025 -c 1 -b 8 -e unsigned-integer "$dir/mono8.wav" synth 0.02 sine 440
      sox -q -n -r 22050 -c 2 -b 16 -e signed-integer "$dir/stereo16.wav" synth 0.01 square 300 sine 500 ;;
    language_pack_fuzz)
      printf '\xef\xbb\xbfpack.language = fr\r\npack.name = Fran\xc3\xa7\x61is\r\n# note\r\nbank_closed = FERM\xc3\x89E\r\n' >"$dir/bom.txt"
      printf 'portal_cost = CO\xc3\x9bT %%2\nok = D\xe2\x80\x99ACCORD\nok =\nnothing\nmods_changed = A\\nB \\\\ \\x\n' >"$dir/issues.txt" ;;
    settings_fuzz)
      printf '{"language":"de","speed":40,"zoom":2,"keys":{"help":"f2","message_log":"k","map_overlay":"ctrl++","cancel":"x","quick_save":"f6"},"extras":{"classic_canvas":false}}' >"$dir/keys.json"
      printf '{"music_volume":150,"resolution":[1280,720],"keys":{"fullscreen":"shift+alt+f12","x":"pageup"}}' >"$dir/ranges.json" ;;
    lua_sandbox_fuzz)
      # The escape suite of the sandbox tests, in both contexts (first byte: even sim, odd ui).
      i=0
      while IFS= read -r line; do
        printf '\0%s' "$line" >"$dir/sim$i.lua"; printf '\1%s' "$line" >"$dir/ui$i.lua"; i=$((i + 1))
      done <<'LUA'
io.write('x') os.exit(1) debug.sethook() package.loadlib('libc.so.6', 'system')
load('return 1')() collectgarbage('stop') string.dump(print) local mt = getmetatable('') mt.__index = nil
require('../x') require('os') S = require('util') setmetatable({}, {__gc = function() end})
while true do end
while true do pcall(function() while true do end end) end
xpcall(function() while true do end end, function(m) return m end) require('loop')
local co = coroutine.create(function() while true do end end) coroutine.resume(co)
string.find(string.rep('a', 40), string.rep('a?', 40) .. string.rep('a', 40) .. 'b')
local t = {} local i = 0 while true do i = i + 1 t[i] = {i, i, i, i} end
local s = string.rep('x', 1048577) local u = string.rep('x', 1 << 40)
local function f(n) return 1 + f(n + 1) end f(1)
local t = setmetatable({}, {__index = function(t, k) return t[k .. 'x'] end}) return t.a
error({}) error(42) error(0.5)
S = {count = 3, [1] = true, name = 'caf\xe9', nested = {[-5] = {deep = 'x'}}} function f() return 2 ^ 0.5 end
print(string.format('%.2f %5.1e %s', 0/0, 1/0, -(0/0)), string.pack('l', 1), tostring(1/0), utf8.len('\xe4'))
local t = {} for i = 1, 1000 do t[i] = (i * 7919) % 1000 end table.sort(t) S = {t = t}
LUA
      ;;
    lua_lint_fuzz)
      # Shapes the lint's lexer and checker take apart, in both contexts (first byte: even sim, odd
      # ui); \n in a line is a line feed.
      i=0
      while IFS= read -r line; do
        printf '\0%b' "$line" >"$dir/sim$i.lua"; printf '\1%b' "$line" >"$dir/ui$i.lua"; i=$((i + 1))
      done <<'LUA'
#!/usr/bin/lua\nlocal n = #t // 2 .. "x" ... end
--[==[ a ]] b\n]==] local s = [=[ keeps ]] inside ]=] x = 'it\\'s' y = "q\\"q"
local a, b, c, d, e = 0x1p4, 0x1.8, 1e-3, .5, 2. local f, g = 0xE, 0x1e5 local h = 3 / 4
local cache = {} local n = 0\nvlk.on('time.hour', function(ev) n = n + 1 cache[ev.hour] = n table.insert(cache, 1) end)
vlk.on('game.load', function() cache = {} end) for k, v in pairs(vlk.storage.list) do print(k) end
local x = math.random(6) + math.sin(1) os.time() io.write('x') debug.traceback() load('x') string.dump(f)
string.pack('!4 i8', 1) string.pack('!a', 1) string.pack('!', 1) string.unpack('l', s) string.packsize('T')
vlk.commands.nope() vlk.nothing.here() vlk.ui.message('k') vlk.rules.get('no.such.key') vlk.text('missing')
vlk.messages.show('greet', 1) vlk.ui.extras_entry('entry', f) local t = {os = 1, io = {write = 2}}
local function f(os) return os.time() end local s = 'never closed\nprint(1)
--[[ never closed
LUA
      ;;
    storage_text_fuzz)
      printf '{"i:1":true,"s:count":3}' >"$dir/small.json"
      printf '{"s:v":"\\u0000\\"\\\\\\u007f\\u00e9","i:-9223372036854775808":{"s:x":9223372036854775807}}' >"$dir/bytes.json"
      printf '{"s:a":{"s:a":{"s:a":{"s:a":{"s:a":{"s:a":{"s:a":{"s:a":{"s:a":{"s:a":{"s:a":{"s:a":{"s:a":{"s:a":{"s:a":{}}}}}}}}}}}}}}}}' >"$dir/deep.json"
      printf '{"s:b":1000000000000000000,"s:a":-1,"i:01":false,"i:1":"x"}' >"$dir/order.json" ;;
    memory_snapshot_fuzz)
      # DGROUP 413248 (load segment 0xa0), 640 KiB of conventional and 320 KiB of upper memory
      # filled with the far pointer D000:0000: every layer lies inside; with and without the check.
      printf '\004\006\000\000\240\000\120413248\000\000\000\320' >"$dir/layers"
      printf '\007\006\000\000\240\000\120413248\000\000\000\320' >"$dir/checked"
      printf '\000\027\000\001\000\001\000{"dgroup_base": 410704}\001' >"$dir/manifest" ;;
    command_list_fuzz)
      jq -n -c '{format: "velkor-commands", version: 1, commands: [{tick: 5, cmd: "set_pause"},
        {tick: 7, free: true, cmd: "set_rule", option: "fix.market.sell_fee", value: 1},
        {tick: 7, cmd: "vehicle_buy", slot: 3, model: 5, cars: 2}, {tick: 9, cmd: "demolish_goods", remove: true}]}' >"$dir/list.json"
      jq -n -c '[{tick: 1, cmd: "set_rule", option: 12345, value: -3}, {tick: 2, cmd: "station_rename", t0: 65}]' >"$dir/bare.json" ;;
    sidecar_sections_fuzz)
      jq -n -c '{options: {no_tax: true, "tweak.monthly_payment": true, "tweak.monthly_payment.amount": 7000000},
        money64: {cash: 3000000000, aktiva: [1,2,3,4,5,6,7,8,9,10,11,12], cash_hist: [[1],[2],[3]]},
        count_limits: {ships: [[1,2,3,4,5,6,7,8,9,10]], ship_current: 5, planes: [[range(24)], [range(24)]]},
        freight_stops: {stops: [[29, 59, 3], [30, 0, 1]], origins: [[2, 5, 6]]},
        extra_buses: {vehicles: [[52, [0, 44] + [range(62) | 0]]], stops: [[0, 52, 1, 0, 5]], junctions: [[0, 61, 9]],
          diagram_vehicle: 52},
        piece_layer: {format: 1, cells: [[5, 6, 2, 1, 2], [1, 1, 1, 0, 0]]}}' >"$dir/sections.json"
      jq -n -c '{catalogue: {format: 1, rows: 513, db: ["A8FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"],
        mx: [range(128) | "00" * 128]}}' >"$dir/catalogue.json" ;;
    replay_file_fuzz)
      # A recording with every member, and one from before the mods and the budget were kept.
      jq -n -c '{format: "velkor-replay", version: 1, release: "Velkor 1.0.0", map: "hgfen", modern: true,
        from_save: false, scenario: 3, first_of_run: true, day_night: false, new_game_setup: true,
        rules: {"fix.market.sell_fee": true}, ticks: 120, end: {year: 1, month: 2, day: 3}, final_hash: "ab12",
        checkpoints: [[60, "cd"], [120, "ab12"]], day_night_changes: [[5, true], [9, false]],
        mods: [{id: "m", version: "1.0.0", package: "sha256:00"}, {id: "n", version: "2"}], budget_charging: 2,
        journal: [{tick: 5, cmd: "set_pause"}, {tick: 7, cmd: "vehicle_buy", slot: 3, model: 5, cars: 2}]}' >"$dir/full.json"
      jq -n -c '{format: "velkor-replay", version: 1, map: "HAFEN", from_save: true, ticks: 3,
        journal: [{tick: 1, cmd: "set_rule", option: "fix.market.sell_fee", value: 1}]}' >"$dir/old.json" ;;
    game_script_fuzz)
      printf '# play\n{"do":"key","name":"f5","mods":["ctrl","shift"]}\n\n{"do":"click_cell","cell_x":3,"cell_y":4,"level":1}\n' >"$dir/steps.jsonl"
      printf '{"do":"drag","x":10,"y":20,"to_x":30,"to_y":40,"steps":4}\r\n{"do":"wait","n":2.5}\r\n{"do":5}\r\n' >"$dir/crlf.jsonl"
      printf '{"do":"mark"} # note\n{"do":"expect","cash":{"min":5}}' >"$dir/bad.jsonl" ;;
    editor_script_fuzz)
      printf '# paint\n{"do":"tool","name":"ground"}\n\n  {"do":"drag","x":10,"y":10,"x2":13,"y2":11}\t\r\n{"cmd":"set_map_name","name":"A","allow_refusal":true}\n' >"$dir/steps.jsonl"
      printf '{"do":"expect","level":null,"tooltip":"rail","contains":"R"}\n{"do": }\n' >"$dir/bad.jsonl"
      printf '[1,2]\n' >"$dir/array.jsonl" ;;
    video_list_fuzz)
      printf 'intro1.mux\nlogo.mux\n' >"$dir/lf.cfg"
      printf '  INTRO1.MUX \t\r\n\r\n\tlogo.mux\f\r\nend.mux' >"$dir/crlf.cfg" ;;
    *)
      python3 "$root/scripts/fuzz_seeds.py" "$t" "$dir" ;;
  esac
  rm -rf "$tmp"
}

# Undefined behaviour is compiled to abort (-fno-sanitize-recover); halt_on_error keeps it so
# should a part be built without that flag.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
# Stack traces with function names and lines: the sanitizers refuse the symbolizer through the
# versionless link, so they get its real path.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && command -v llvm-symbolizer >/dev/null 2>&1; then
  ASAN_SYMBOLIZER_PATH=$(readlink -f "$(command -v llvm-symbolizer)")
  export ASAN_SYMBOLIZER_PATH
fi
status=0
for t in "${targets[@]}"; do
  seeds "$t"
  mkdir -p "$build/artifacts/$t"
  echo "fuzz: $t for ${seconds}s"
  log=$build/artifacts/$t.log
  found=0
  "$build/fuzz/fuzz_$t" "$build/corpus/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/artifacts/$t/" -print_final_stats=1 >"$log" 2>&1 || found=1
  # A report that did not stop the run (a sanitizer left recoverable by its options) is a
  # finding as well.
  if grep -qE "runtime error:|ERROR: [A-Za-z]*Sanitizer|WARNING: [A-Za-z]*Sanitizer|^SUMMARY: " "$log"; then found=1; fi
  if [ $found = 1 ]; then
    echo "fuzz: $t FOUND A PROBLEM, see $log"
    status=1
  fi
  grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ *DONE)" "$log" || true
done
exit $status
