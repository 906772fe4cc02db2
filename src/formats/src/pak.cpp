/*
 * Reads an archive held in memory and unpacks its entries. Pak::parse checks the offset table and
 * each entry header before it records an entry; Pak::extract relies on those checks and copies the
 * stored bytes or passes them to explode. explode reads two or three code trees from the front of
 * the data and then a bit stream of literals and of copies from earlier output.
 */
#include <vlk/formats/pak.hpp>

#include <algorithm>
#include <array>

#include <vlk/core/log.hpp>
#include <vlk/formats/entry_name.hpp>

#include "detail.hpp"
#include "le_bytes.hpp"

namespace vlk::formats {

namespace {

constexpr std::uint32_t kHeaderSize = 36;
constexpr std::size_t kNameBytes = 13;

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t o) { return detail::le32(b.data() + o); }

// Takes bits from the input bytes, least significant bit first.
class BitReader {
 public:
  BitReader(std::span<const std::uint8_t> in, std::size_t pos, const std::string& what) : in_(in), pos_(pos), what_(what) {}

  // Fewer than eight bits are left over after a call, so the 32-bit buffer has ample room for the
  // requests made here, which are of at most 8 bits. With the byte 0xB4, two requests for 4 bits
  // give 4 and then 0xB.
  std::uint32_t bits(int n) {
    while (count_ < n) {
      if (pos_ >= in_.size()) detail::fail(what_, ": compressed data ends early (", in_.size(), " bytes read)");
      buf_ |= std::uint32_t{in_[pos_++]} << count_;
      count_ += 8;
    }
    const std::uint32_t value = buf_ & ((1u << n) - 1);
    buf_ >>= n;
    count_ -= n;
    return value;
  }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t pos_;
  std::uint32_t buf_ = 0;
  int count_ = 0;
  const std::string& what_;
};

// A canonical decoding table of a Shannon-Fano tree of the implode format.
class Tree {
 public:
  // Reads a tree description at `pos` and moves `pos` past it.
  void read(std::span<const std::uint8_t> in, std::size_t& pos, int symbols, const char* tree, const std::string& what) {
    if (pos >= in.size()) detail::fail(what, ": compressed data ends in the ", tree, " tree");
    const std::size_t announced = std::size_t{in[pos]} + 1;
    if (in.size() - pos - 1 < announced) {
      detail::fail(what, ": compressed data ends in the ", tree, " tree (", announced, " bytes announced)");
    }
    std::vector<std::size_t> lengths;
    int described = 0;
    for (std::size_t i = 0; i < announced; ++i) {
      // A byte holds the code length less one in its low half and the repeat count less one in its
      // high half: 0x35 means four symbols with codes of 6 bits.
      const std::uint8_t run = in[pos + 1 + i];
      const std::size_t length = (run & 0x0Fu) + 1;
      const int repeat = (run >> 4) + 1;
      described += repeat;
      // The list stops growing at the expected size while described keeps the full total, so a
      // description that is too long is still noticed below.
      for (int k = 0; k < repeat && static_cast<int>(lengths.size()) < symbols; ++k) lengths.push_back(length);
    }
    if (described != symbols) detail::fail(what, ": the ", tree, " tree describes ", described, " symbols, expected ", symbols);
    pos += 1 + announced;

    count_.fill(0);
    for (const std::size_t length : lengths) ++count_[length];
    int left = 1;
    for (std::size_t length = 1; length <= 16; ++length) {
      // Counts the codes still free at this length. Three codes of one bit give 2 - 3 = -1, more
      // than can exist. Free codes left at the end are accepted here, and decode fails if the data
      // uses one.
      left = left * 2 - count_[length];
      if (left < 0) detail::fail(what, ": the ", tree, " tree is over-subscribed at bit length ", length);
    }
    // Has 18 places because the loop also writes the entry after length 16.
    std::array<std::size_t, 18> offsets{};
    for (std::size_t length = 1; length <= 16; ++length)
      offsets[length + 1] = offsets[length] + static_cast<std::size_t>(count_[length]);
    symbol_.assign(lengths.size(), 0);
    // A counting sort by code length, with equal lengths in symbol order. The lengths 2, 1, 2 give
    // the symbols 1, 0, 2.
    for (std::size_t s = 0; s < lengths.size(); ++s) symbol_[offsets[lengths[s]]++] = static_cast<int>(s);
  }

  // Walks the lengths upwards; first is the lowest code of the current length and index the number
  // of shorter codes. The bits are inverted as they arrive. With the lengths 2, 1, 2 the input bit
  // 1 becomes code 0 and gives symbol 1. The bits 0, 1 become code 2, which equals first, and give
  // symbol_[1], symbol 0.
  int decode(BitReader& in, const std::string& what) const {
    int code = 0;
    int first = 0;
    int index = 0;
    for (std::size_t length = 1; length <= 16; ++length) {
      code |= static_cast<int>(in.bits(1) ^ 1u);
      const int count = count_[length];
      // The code is at least the first code of its length, so the index is not negative.
      if (code < first + count) return symbol_[static_cast<std::size_t>(index + code - first)];
      index += count;
      first = (first + count) * 2;
      code *= 2;
    }
    detail::fail(what, ": invalid code in the compressed data");
  }

 private:
  std::array<int, 17> count_{};
  std::vector<int> symbol_;
};

}  // namespace

std::vector<std::uint8_t> explode(std::span<const std::uint8_t> in, std::uint32_t size, bool large_window,
                                  bool literal_tree, const std::string& what) {
  std::size_t pos = 0;
  Tree literals;
  Tree lengths;
  Tree distances;
  if (literal_tree) literals.read(in, pos, 256, "literal", what);
  lengths.read(in, pos, 64, "length", what);
  distances.read(in, pos, 64, "distance", what);

  // One copy yields at most 321 bytes from at least 17 bits, so the input bounds what the
  // output can become; a damaged size field cannot make this reserve more than that.
  const std::uint64_t reachable = std::uint64_t{in.size()} * 152 + 512;
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, reachable)));
  // Starts at the byte after the last tree, so it has to be created after the trees have been
  // read.
  BitReader bits(in, pos, what);
  const int low_bits = large_window ? 7 : 6;
  const std::uint32_t min_length = literal_tree ? 3 : 2;
  while (out.size() < size) {
    if (bits.bits(1) != 0) {
      out.push_back(static_cast<std::uint8_t>(literal_tree ? literals.decode(bits, what) : static_cast<int>(bits.bits(8))));
      continue;
    }
    // The reads follow the order of the fields in the stream: low distance bits, distance code,
    // length code and, for length 63 only, an extra byte.
    const std::uint32_t low = bits.bits(low_bits);
    const auto high = static_cast<std::uint32_t>(distances.decode(bits, what));
    auto length = static_cast<std::uint32_t>(lengths.decode(bits, what));
    if (length == 63) length += bits.bits(8);
    length += min_length;
    // With the large window, high 2 and low 5 give 2 * 128 + 5 + 1 = 262. The reach is 8192 bytes,
    // or 4096 with the small window.
    const std::size_t distance = (std::size_t{high} << low_bits) + low + 1;
    for (std::uint32_t i = 0; i < length && out.size() < size; ++i) {
      // A distance that reaches back before the start of the output yields zeros and is not an
      // error. The size is looked up for each byte, so a copy may overlap its own output.
      out.push_back(out.size() >= distance ? out[out.size() - distance] : 0);
    }
  }
  return out;
}

Pak Pak::parse(std::vector<std::uint8_t> bytes, std::string name) {
  VLK_LOG_SCOPE("Pak::parse", "file={} size={}", vlk::log::untrusted(name, 1024), bytes.size());
  Pak pak;
  pak.name_ = std::move(name);
  pak.bytes_ = std::move(bytes);
  // Bound after the moves, so both refer to the members of pak and not to the emptied parameters.
  const auto& b = pak.bytes_;
  const std::string& n = pak.name_;
  if (b.size() < 8) detail::fail(n, ": too small for a PAK archive (", b.size(), " bytes)");
  const std::uint32_t word0 = le32(b, 0);
  const std::uint32_t first = le32(b, 4);
  if (word0 != 0 || first < 8 || first % 4 != 0 || first > b.size()) {
    detail::fail(n, ": not a PAK archive: table words ", detail::hex(word0), " ", detail::hex(first), " (archive size ",
                 b.size(), ")");
  }
  // The first entry starts where the table ends, so its offset also gives the table's length: 16
  // means three offsets, at 4, 8 and 12.
  const std::size_t count = (first - 4) / 4;
  // Every entry needs at least its header, so the table cannot justify more than this.
  pak.entries_.reserve(std::min<std::size_t>(count, b.size() / kHeaderSize));
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t offset = le32(b, 4 + 4 * i);
    // An entry reaches up to the next one, and the last up to the end of the archive. Offsets must
    // therefore rise by at least a header each time. The 64-bit sums keep an offset near the
    // 32-bit limit from wrapping past the check.
    const std::uint64_t end = i + 1 < count ? le32(b, 4 + 4 * (i + 1)) : b.size();
    if (offset < first || end < std::uint64_t{offset} + kHeaderSize || end > b.size()) {
      detail::fail(n, ": entry ", i, " has a bad offset ", detail::hex(offset), " (next ", detail::hex(end),
                   ", archive size ", b.size(), ")");
    }
    PakEntry e;
    e.offset = offset;
    e.data_offset = offset + kHeaderSize;
    e.packed_size = le32(b, offset + 4);
    e.size = le32(b, offset + 8);
    const std::uint8_t method = b[offset + 12];
    const std::uint8_t flags = b[offset + 13];
    const char* raw_name = reinterpret_cast<const char*>(b.data() + offset + 18);
    // The name ends at the first zero byte or after 13 bytes, so a full-length name needs no
    // terminator.
    e.name.assign(raw_name, std::find(raw_name, raw_name + kNameBytes, '\0'));
    if (e.name.empty()) detail::fail(n, ": entry ", i, " at ", detail::hex(offset), " has no name");
    const std::string shown = printable_name(e.name);
    if (method > 1) {
      detail::fail(n, ": entry ", i, " '", shown, "' uses an unknown method ",
                   detail::hex(unsigned{method} | unsigned{flags} << 8));
    }
    e.method = method;
    e.large_window = (flags & 0x02) != 0;
    e.literal_tree = (flags & 0x04) != 0;
    const std::uint64_t room = end - e.data_offset;
    // Packed data may be shorter than its room but not longer. A stored entry must have equal
    // sizes because extract copies packed_size bytes and never looks at size.
    if (e.size > kMaxEntrySize || e.packed_size > room || (method == 0 && e.size != e.packed_size)) {
      detail::fail(n, ": entry ", i, " '", shown, "' has bad sizes: packed ", e.packed_size, ", unpacked ", e.size,
                   ", room ", room);
    }
    // The importer writes entries under their names; a name that is not one plain path
    // component could place a file outside the folder it unpacks into.
    if (!is_plain_name(e.name)) detail::fail(n, ": entry ", i, " '", shown, "' has a name that is not a plain file name");
    pak.entries_.push_back(std::move(e));
  }
  VLK_LOG_DEBUG("formats", "pak {}: {} entries", vlk::log::untrusted(n, 1024), pak.entries_.size());
  return pak;
}

// The entry must come from this archive, since its offset and packed size are used without another
// check.
std::vector<std::uint8_t> Pak::extract(const PakEntry& entry) const {
  const auto data = std::span<const std::uint8_t>(bytes_).subspan(entry.data_offset, entry.packed_size);
  if (entry.method == 0) return std::vector<std::uint8_t>(data.begin(), data.end());
  return explode(data, entry.size, entry.large_window, entry.literal_tree, name_ + ": '" + printable_name(entry.name) + "'");
}

}  // namespace vlk::formats
