#pragma once
// The identification form's three files written by real tools into a folder: ACCRED.LBM (a 640 x
// 480 picture of four colour columns and rows, made an ILBM by netpbm), SWITCH.VSC with three
// sprites, and a program file ACCRED.EXE whose form font lies elsewhere than in the known program
// (written with python's struct). Nothing here comes from the game.
#include <filesystem>

#include <vlk/testing/tools.hpp>

namespace vlk::app {

inline void write_accred_files(const std::filesystem::path& dir) {
  testing::require_tools({"python3", "ppmtoilbm"});
  // The picture: a 640 x 480 PPM of four colours, made an ILBM by netpbm.
  testing::sh("python3 -c " + testing::shell_quote(R"(
import sys
w, h = 640, 480
px = bytearray()
for y in range(h):
    for x in range(w):
        px += bytes([(x // 160) * 60, (y // 120) * 60, 30])
sys.stdout.buffer.write(b'P6 %d %d 255\n' % (w, h) + px)
)") + " > " + testing::shell_quote((dir / "a.ppm").string()));
  testing::sh("ppmtoilbm -maxplanes 8 " + testing::shell_quote((dir / "a.ppm").string()) + " > " +
              testing::shell_quote((dir / "ACCRED.LBM").string()) + " 2>/dev/null");
  // SWITCH.VSC with three sprites and a program file whose font block lies elsewhere than in the
  // known program, written with struct.
  testing::sh("cd " + testing::shell_quote(dir.string()) + " && python3 -c " + testing::shell_quote(R"(
import struct
sprites = [(2, 2), (2, 2), (3, 1)]
table = 8
body = b''
offsets = []
at = 4 * len(sprites) + 2
for w, h in sprites:
    offsets.append(at)
    s = struct.pack('<HH', w, h) + b''.join(b'\0' * 4 + bytes([7] * w) + b'\0' for _ in range(h))
    body += s
    at += len(s)
head = b'VSC0' + struct.pack('<HH', table, 0)
tab = b''.join(struct.pack('<HH', o, 0) for o in offsets) + b'\0\0'
open('SWITCH.VSC', 'wb').write(head + tab + body)
first, last = 0x20, 0xFF
n = last - first + 1
recs = b''
pix = b''
base = 8 + 10 * n
for c in range(first, last + 1):
    recs += struct.pack('<IBBBBBB', base + len(pix), 5, 8, 0, 7, 6, 0)
    pix += bytes([2] * 40)
block = struct.pack('<BBBB', 1, 0, first, last) + b'\0' * 4 + recs + pix
open('ACCRED.EXE', 'wb').write(b'MZ' + b'\0' * 998 + block)
)"));
}

}  // namespace vlk::app
