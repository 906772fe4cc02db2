#include <vlk/formats/lbm.hpp>

#include <algorithm>
#include <optional>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/formats/entry_name.hpp>

#include "detail.hpp"
#include "le_bytes.hpp"

namespace vlk::formats {

namespace {

using detail::le16;

std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

constexpr std::uint32_t kMaxLbmSide = 16384;

struct Bmhd {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t planes = 0;
  std::uint8_t masking = 0;
  std::uint8_t compression = 0;
  std::uint16_t transparent_color = 0;
};

struct ChunkPlace {
  std::uint64_t offset = 0;  // of the data
  std::uint64_t size = 0;
};

// Unpacks ByteRun1 data until exactly `expected` bytes are produced.
std::vector<std::uint8_t> unpack_byterun1(const std::string& name, const std::vector<std::uint8_t>& body,
                                          std::uint64_t expected) {
  std::vector<std::uint8_t> out;
  // Two input bytes make at most 128 output bytes: a damaged header cannot make this reserve more
  // than the BODY can fill.
  const std::uint64_t most = (static_cast<std::uint64_t>(body.size()) / 2 + 1) * 128;
  out.reserve(static_cast<std::size_t>(std::min(expected, most)));
  std::size_t pos = 0;
  while (out.size() < expected) {
    if (pos >= body.size()) detail::fail(name, ": ByteRun1 BODY ends after ", out.size(), " of ", expected, " bytes");
    const std::size_t control_at = pos;
    const unsigned n = body[pos++];
    if (n == 128) continue;
    if (n < 128) {
      const std::size_t count = n + 1;
      if (body.size() - pos < count) {
        detail::fail(name, ": ByteRun1 literal run of ", count, " bytes at BODY offset ", control_at,
                     " runs past the end (", body.size(), " bytes)");
      }
      if (out.size() + count > expected) {
        detail::fail(name, ": ByteRun1 data decodes to ", out.size() + count, " bytes, expected ", expected);
      }
      out.insert(out.end(), body.begin() + static_cast<std::ptrdiff_t>(pos),
                 body.begin() + static_cast<std::ptrdiff_t>(pos + count));
      pos += count;
    } else {
      if (pos >= body.size()) {
        detail::fail(name, ": ByteRun1 repeat at BODY offset ", control_at, " has no value byte");
      }
      const std::size_t count = 257 - n;
      if (out.size() + count > expected) {
        detail::fail(name, ": ByteRun1 data decodes to ", out.size() + count, " bytes, expected ", expected);
      }
      out.insert(out.end(), count, body[pos++]);
    }
  }
  return out;
}

}  // namespace

Image256 read_256(const ByteSource& source) {
  VLK_LOG_SCOPE("read_256", "file={} size={}", printable_name(source.name()), source.size());
  const std::uint64_t size = source.size();
  if (size < Image256::kHeaderSize) {
    detail::fail(source.name(), ": .256 file is ", size, " bytes, shorter than its ", Image256::kHeaderSize,
                 "-byte header");
  }
  Image256 result;
  source.read(0, result.raw_header);
  const std::uint8_t* h = result.raw_header.data();
  result.name.assign(reinterpret_cast<const char*>(h), 12);
  result.flags = le16(h + 24);
  const std::uint32_t height = le16(h + 26);
  const std::uint32_t width = le16(h + 28);
  if (width == 0 || height == 0) {
    detail::fail(source.name(), ": header says ", width, "x", height, " pixels (flags ", detail::hex(result.flags),
                 ")");
  }
  const std::uint64_t pixel_count = static_cast<std::uint64_t>(width) * height;
  const std::uint64_t expected = Image256::kHeaderSize + pixel_count;
  if (size < expected) {
    detail::fail(source.name(), ": header says ", width, "x", height, " = ", expected, " bytes in total, file has only ",
                 size);
  }
  result.image.width = width;
  result.image.height = height;
  result.image.pixels = source.read_vector(Image256::kHeaderSize, static_cast<std::size_t>(pixel_count));
  result.trailing_bytes = size - expected;
  if (result.trailing_bytes != 0) {
    VLK_LOG_WARN("formats", "{}: {} unexpected bytes after the {}x{} pixel data (expected size {}, actual {})",
                 printable_name(source.name()), result.trailing_bytes, width, height, expected, size);
  }
  return result;
}

Lbm read_lbm(const ByteSource& source) {
  VLK_LOG_SCOPE("read_lbm", "file={} size={}", printable_name(source.name()), source.size());
  const std::string& name = source.name();
  const std::uint64_t size = source.size();
  if (size < 12) detail::fail(name, ": ", size, " bytes is too short for an IFF file");
  const auto head = source.read_vector(0, 12);
  if (std::string_view(reinterpret_cast<const char*>(head.data()), 4) != "FORM") {
    detail::fail(name, ": not an IFF file (expected 'FORM' at offset 0)");
  }
  Lbm result;
  result.form_type.assign(reinterpret_cast<const char*>(head.data() + 8), 4);
  const bool pbm = result.form_type == "PBM ";
  if (!pbm && result.form_type != "ILBM") {
    detail::fail(name, ": FORM type '", result.form_type, "' at offset 8 is neither ILBM nor PBM");
  }

  // The chunk walk: headers must lie inside the FORM (and the file); chunk data inside the file.
  const std::uint64_t end = std::min<std::uint64_t>(size, std::uint64_t{be32(head.data() + 4)} + 8);
  std::optional<Bmhd> bmhd;
  std::optional<ChunkPlace> body_place;
  std::uint64_t pos = 12;
  while (pos <= end && end - pos >= 8) {
    const auto header = source.read_vector(pos, 8);
    const std::string id(reinterpret_cast<const char*>(header.data()), 4);
    const std::uint64_t chunk_size = be32(header.data() + 4);
    const std::uint64_t data = pos + 8;
    if (data > size || size - data < chunk_size) {
      detail::fail(name, ": chunk '", id, "' at offset ", detail::hex(pos), " claims ", chunk_size,
                   " bytes but the file ends at ", size);
    }
    if (id == "BMHD") {
      if (chunk_size < 20) detail::fail(name, ": BMHD chunk at ", detail::hex(pos), " is ", chunk_size, " bytes, needs 20");
      const auto b = source.read_vector(data, 20);
      bmhd = Bmhd{be16(&b[0]), be16(&b[2]), b[8], b[9], b[10], be16(&b[12])};
    } else if (id == "CMAP") {
      const auto colours = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_size / 3, Palette::kColors));
      const auto c = source.read_vector(data, colours * 3);
      for (std::size_t i = 0; i < colours; ++i) result.palette.colors[i] = Rgb{c[i * 3], c[i * 3 + 1], c[i * 3 + 2]};
      result.palette_entries = static_cast<std::uint32_t>(colours);
      result.has_palette = true;
    } else if (id == "BODY") {
      body_place = ChunkPlace{data, chunk_size};
    }
    pos = data + chunk_size + (chunk_size & 1);
  }
  if (!bmhd) detail::fail(name, ": no BMHD chunk");
  if (!body_place) detail::fail(name, ": no BODY chunk");

  const std::uint32_t width = bmhd->width;
  const std::uint32_t height = bmhd->height;
  if (width < 1 || width > kMaxLbmSide || height < 1 || height > kMaxLbmSide) {
    detail::fail(name, ": BMHD size ", width, "x", height, " is not plausible");
  }
  if (bmhd->compression > 1) {
    detail::fail(name, ": unsupported compression ", unsigned{bmhd->compression}, " (only 0 and 1)");
  }
  if (bmhd->planes < 1 || bmhd->planes > 8) {
    detail::fail(name, ": ", unsigned{bmhd->planes}, " bitplanes are not supported (1..8)");
  }
  if (pbm && bmhd->planes != 8) {
    detail::fail(name, ": PBM with ", unsigned{bmhd->planes}, " planes is not supported (8)");
  }
  result.planes = bmhd->planes;
  result.masking = bmhd->masking;
  result.compression = bmhd->compression;
  result.transparent_color = bmhd->transparent_color;

  const std::size_t plane_row = (width + 15) / 16 * 2;
  const std::size_t picture_row =
      pbm ? width + (width & 1) : plane_row * (bmhd->planes + (bmhd->masking == 1 ? 1u : 0u));
  const std::uint64_t expected = static_cast<std::uint64_t>(picture_row) * height;

  std::vector<std::uint8_t> data;
  if (bmhd->compression == 0) {
    if (body_place->size < expected) {
      detail::fail(name, ": uncompressed BODY has ", body_place->size, " bytes, expected ", expected);
    }
    data = source.read_vector(body_place->offset, static_cast<std::size_t>(expected));
  } else {
    const auto body = source.read_vector(body_place->offset, static_cast<std::size_t>(body_place->size));
    data = unpack_byterun1(name, body, expected);
  }

  // The pixel area is allocated only once the data behind it has been read.
  IndexedImage& image = result.image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = data.data() + static_cast<std::size_t>(y) * picture_row;
    std::uint8_t* out = image.pixels.data() + static_cast<std::size_t>(y) * width;
    if (pbm) {
      std::copy(row, row + width, out);
      continue;
    }
    for (unsigned p = 0; p < bmhd->planes; ++p) {
      const std::uint8_t* plane = row + p * plane_row;
      for (std::uint32_t x = 0; x < width; ++x) {
        if (plane[x / 8] >> (7 - x % 8) & 1) out[x] = static_cast<std::uint8_t>(out[x] | 1u << p);
      }
    }
  }
  return result;
}

}  // namespace vlk::formats
