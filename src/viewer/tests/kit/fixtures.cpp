/*
 * Builds small game files in memory whose bytes follow from the arguments alone, so a test can
 * work out any expected colour or pixel by formula. Numbers in the .256 header and the sprite
 * directory are stored low byte first, those in the IFF picture high byte first through the two
 * put helpers. Only add_edition_file touches the disk: it takes bytes from the builders, or any
 * others, and lays them out as an edition folder.
 */
#include <vlk/viewer/fixtures.hpp>

#include <vlk/core/format.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::viewer_fixtures {

namespace fs = std::filesystem;

// A bank takes 768 bytes, and every value stays within 0 to 63. Colour 70 of bank 3 is (6, 3, 57);
// the middle value tells banks apart up to 64 of them.
Bytes col_file(unsigned banks) {
  Bytes bytes;
  for (unsigned b = 0; b < banks; ++b) {
    for (unsigned i = 0; i < 256; ++i) {
      bytes.push_back(static_cast<std::uint8_t>(i % 64));
      bytes.push_back(static_cast<std::uint8_t>(b % 64));
      bytes.push_back(static_cast<std::uint8_t>(63 - i % 64));
    }
  }
  return bytes;
}

Bytes pal_file() {
  Bytes bytes;
  for (unsigned i = 0; i < 256; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(i));
    bytes.push_back(static_cast<std::uint8_t>(255 - i));
    bytes.push_back(static_cast<std::uint8_t>(i / 2));
  }
  return bytes;
}

Bytes image256_file(std::uint32_t width, std::uint32_t height, std::uint8_t seed) {
  Bytes bytes(32, 0);
  const std::string_view name = "PICTURE";
  std::copy(name.begin(), name.end(), bytes.begin());
  bytes[24] = 0x34;
  bytes[25] = 0x12;
  // The size fields hold 16 bits, so width and height must stay below 65536 to agree with the
  // pixels that follow.
  bytes[26] = static_cast<std::uint8_t>(height & 0xFF);
  bytes[27] = static_cast<std::uint8_t>(height >> 8);
  bytes[28] = static_cast<std::uint8_t>(width & 0xFF);
  bytes[29] = static_cast<std::uint8_t>(width >> 8);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) bytes.push_back(static_cast<std::uint8_t>((seed + x + 3 * y) & 0xFF));
  }
  return bytes;
}

namespace {

void put_be(Bytes& bytes, std::uint32_t value, int count) {
  // Starts at the highest byte wanted: value 0x0102 with count 2 uses shifts 8 and 0 and appends
  // 01, 02.
  for (int shift = 8 * (count - 1); shift >= 0; shift -= 8) {
    bytes.push_back(static_cast<std::uint8_t>(value >> shift & 0xFF));
  }
}

void put_chunk(Bytes& out, std::string_view id, const Bytes& data) {
  out.insert(out.end(), id.begin(), id.end());
  put_be(out, static_cast<std::uint32_t>(data.size()), 4);
  out.insert(out.end(), data.begin(), data.end());
  // The size field holds the length without this pad byte: 9 bytes of data are recorded as 9 but
  // take up 10, which keeps the next chunk at an even offset.
  if (data.size() % 2 != 0) out.push_back(0);
}

}  // namespace

Bytes pbm_file(std::uint16_t width, std::uint16_t height, std::uint8_t seed) {
  Bytes bmhd;
  put_be(bmhd, width, 2);
  put_be(bmhd, height, 2);
  put_be(bmhd, 0, 4);                     // x, y
  bmhd.insert(bmhd.end(), {8, 0, 0, 0});  // planes, masking, compression, pad
  put_be(bmhd, 0, 2);                     // transparent colour
  bmhd.insert(bmhd.end(), {1, 1});        // aspect
  put_be(bmhd, width, 2);
  put_be(bmhd, height, 2);
  Bytes cmap;
  for (unsigned i = 0; i < 256; ++i) {
    cmap.insert(cmap.end(),
                {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 2), static_cast<std::uint8_t>(255 - i)});
  }
  Bytes body;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) body.push_back(static_cast<std::uint8_t>((seed + x + 2 * y) & 0xFF));
  }
  // The form type is part of the FORM chunk's data, so it must go in before the inner chunks and
  // is counted in the outer size.
  Bytes form = {'P', 'B', 'M', ' '};
  put_chunk(form, "BMHD", bmhd);
  put_chunk(form, "CMAP", cmap);
  put_chunk(form, "BODY", body);
  Bytes out;
  put_chunk(out, "FORM", form);
  return out;
}

Bytes font_file(std::uint32_t cell_height, std::uint32_t glyphs) {
  Bytes bytes(static_cast<std::size_t>(cell_height) * glyphs);
  // The top bit is set in each byte and the rest is at most 126, so a byte is never 0 and never
  // 0xFF. Byte 4 is 0x80 | 21 = 0x95.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x80 | (i * 37 % 127));
  return bytes;
}

Bytes tile_dat_file(std::uint32_t sprites, std::uint16_t height) {
  Bytes bytes(4096, 0);
  // Id 0 keeps its zeros, and the limit of 512 keeps offsets inside the first 2048 bytes. With
  // height 4, id 1 starts at 0 and id 2 at 128.
  for (std::uint32_t i = 1; i < sprites && i < 512; ++i) {
    const std::uint32_t offset = 32u * height * (i - 1);
    std::uint8_t* o = bytes.data() + 4 * i;  // offsets, then y offsets at 2048, heights at 3072
    o[0] = static_cast<std::uint8_t>(offset & 0xFF);
    o[1] = static_cast<std::uint8_t>(offset >> 8 & 0xFF);
    o[2] = static_cast<std::uint8_t>(offset >> 16 & 0xFF);
    o[3] = static_cast<std::uint8_t>(offset >> 24);
    bytes[2048 + 2 * i] = static_cast<std::uint8_t>(i & 0xFF);
    bytes[2048 + 2 * i + 1] = static_cast<std::uint8_t>(i >> 8);
    bytes[3072 + 2 * i] = static_cast<std::uint8_t>(height & 0xFF);
    bytes[3072 + 2 * i + 1] = static_cast<std::uint8_t>(height >> 8);
  }
  return bytes;
}

Bytes sheet_file(std::uint32_t rows) {
  Bytes bytes(32u * rows);
  // As 251 is no multiple of 32, neighbouring rows differ: row 8 starts with 256 % 251 = 5, not 0.
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(k % 251);
  return bytes;
}

fs::path add_edition_file(const fs::path& root, std::string_view edition, std::string_view name, const Bytes& bytes,
                          int priority, std::string_view language) {
  const fs::path folder = root / "editions" / std::string(edition);
  const fs::path manifest = folder / "manifest.tsv";
  // Only the first call for an edition writes the manifest; priority and language passed in later
  // calls for it have no effect.
  if (!fs::exists(manifest)) {
    fs::create_directories(folder);
    const std::string text = fmt::format("format\t1\nid\t{}\nlanguage\t{}\npriority\t{}\n", edition, language, priority);
    vlk::testing::write_file(manifest, Bytes(text.begin(), text.end()));
  }
  const fs::path path = folder / "files" / std::string(name);
  fs::create_directories(path.parent_path());
  vlk::testing::write_file(path, bytes);
  return path;
}

}  // namespace vlk::viewer_fixtures
