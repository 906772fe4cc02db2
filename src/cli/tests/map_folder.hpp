#pragma once
// A map folder written by python's struct for the tests of the map commands: the eight fixed
// files at their sizes (no AT.DAT). Every cell has type 0 but (3, 4) and (127, 127), which have
// type 5; (3, 4) has the MR word 0x0234 (track entry 564) and the height byte 0xC7, (127, 127) the
// height byte 0x05. Type 5 has sprite 0x10 at level 0 and the underground sprite 0x36 at level 2;
// track entry 564 has sprite 0x21 at level 1; every other catalogue slot is empty (255). AV.DAT
// names the map "RIVER", a bell byte, "TOWN" and the byte 0xE4, on 1923-04-17 at 9 o'clock.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>

namespace vlk_cli_test {

inline constexpr const char* kMapFolderScript = R"(import os, struct, sys
d = sys.argv[1]
os.makedirs(d, exist_ok=True)
mb, mr, mh = bytearray(16384), bytearray(32768), bytearray(16384)
db, dr = bytearray(b'\xff' * 8192), bytearray(b'\xff' * 12288)
av = bytearray(7168)
def cell(x, y): return y * 128 + x
for x, y in ((3, 4), (127, 127)): mb[cell(x, y)] = 5
struct.pack_into('<H', mr, 2 * cell(3, 4), 0x0234)
mh[cell(3, 4)] = 0xC7
mh[cell(127, 127)] = 0x05
db[5 * 16 + 0] = 0x10
db[5 * 16 + 2] = 0x36
dr[564 * 12 + 1] = 0x21
struct.pack_into('<HHHH', av, 6, 1923, 4, 17, 9)
av[32:43] = b'RIVER\x07TOWN\xe4'
files = {'MB.DAT': mb, 'MR.DAT': mr, 'MH.DAT': mh, 'MA.DAT': bytearray(16384), 'DB.DAT': db,
         'DR.DAT': dr, 'DC.DAT': bytearray(3072), 'AV.DAT': av}
for name, data in files.items(): open(os.path.join(d, name), 'wb').write(data)
)";

inline void write_map_folder(const vlk::testing::TempDir& dir, const std::filesystem::path& folder) {
  const std::filesystem::path script = dir.write("map_folder.py", kMapFolderScript);
  const auto r = vlk::testing::run("python3 " + vlk::testing::shell_quote(script.string()) + " " +
                                   vlk::testing::shell_quote(folder.string()));
  ASSERT_EQ(r.exit_code, 0);
}

}  // namespace vlk_cli_test
