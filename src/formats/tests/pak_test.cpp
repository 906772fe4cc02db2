/*
 * Packs sample data with a small imploder and checks that the decoder under test gives the bytes
 * back. implode() turns data into literals and copies, builds its codes from their counts through
 * Code, and sends trees and tokens to one byte stream. That stream goes straight to explode(),
 * into a one-entry ZIP for unzip as an independent judge, or into an archive from pak_bytes() for
 * Pak::parse and extract. The remaining tests damage a tree, a table or an entry header and
 * compare the whole error message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <queue>

#include <vlk/formats/pak.hpp>

#include "disc_fixtures.hpp"

using namespace vlk::formats;
using vlk::testing::TempDir;
using vlk_fixtures::error_of;
using vlk_fixtures::shell_quote;

namespace {

// ---- an imploder, so that streams can be checked against unzip's decoder ------------------------

class BitWriter {
 public:
  // Sends the low bit of value first and fills each byte from bit 0 upwards. For example, put(1,
  // 1) followed by put(5, 3) gives the bits 1, 1, 0, 1 and thus the byte 0x0B.
  void put(std::uint32_t value, int n) {
    for (int i = 0; i < n; ++i) {
      // A byte is added just before its first bit is written, so the stream does not end in an
      // empty byte when the bit count is a multiple of 8.
      if (count_ == 0) bytes.push_back(0);
      bytes.back() |= static_cast<std::uint8_t>(((value >> i) & 1u) << count_);
      count_ = (count_ + 1) % 8;
    }
  }
  std::vector<std::uint8_t> bytes;

 private:
  // Bits used in the last byte, modulo 8. Zero means that the next bit opens a new byte, either
  // because nothing was written yet or because the last byte is full.
  int count_ = 0;
};

// A Shannon-Fano code as the format stores it: code lengths per symbol, canonical codes by
// length and then symbol value, each code sent from its top bit with every bit inverted.
struct Code {
  std::vector<int> lengths;
  std::vector<std::uint32_t> codes;

  // Builds a Huffman tree over the counts and keeps just the depth of each leaf; assign() then
  // derives the codes from those depths. Counts {0, 0, 1} become weights 1, 1, 2 and give lengths
  // 2, 2, 1 and codes 10, 11, 0.
  static Code from_frequencies(std::vector<std::uint64_t> freq) {
    const std::size_t n = freq.size();
    for (auto& f : freq) f += 1;  // every symbol needs a code
    // Huffman lengths.
    using Node = std::pair<std::uint64_t, std::size_t>;
    // Smallest weight on top. Equal weights are ordered by node number, which makes the tree, and
    // so the stream, the same on every run.
    std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
    std::vector<std::size_t> parent(2 * n, SIZE_MAX);  // SIZE_MAX: no parent (the root)
    for (std::size_t s = 0; s < n; ++s) queue.push({freq[s], s});
    // Numbers below n are the symbols, and merged nodes count up from n. Merging n leaves takes n
    // - 1 steps, so 2 * n parent slots are enough.
    std::size_t next = n;
    while (queue.size() > 1) {
      const auto a = queue.top();
      queue.pop();
      const auto b = queue.top();
      queue.pop();
      parent[a.second] = parent[b.second] = next;
      queue.push({a.first + b.first, next++});
    }
    Code c;
    c.lengths.assign(n, 0);
    for (std::size_t s = 0; s < n; ++s) {
      // The number of steps from a leaf up to the root is its code length.
      for (std::size_t p = s; parent[p] != SIZE_MAX; p = parent[p]) ++c.lengths[s];
    }
    c.assign();
    return c;
  }

  // Needs lengths of at most 16, the last index of count and next, and has to run again whenever
  // lengths change, since write() reads both vectors.
  void assign() {
    int count[17] = {};
    for (const int l : lengths) ++count[l];
    // The first code of each length.
    std::uint32_t next[17] = {};
    std::uint32_t code = 0;
    // Symbols of length 0 have no code and must not push up the first code of length 1.
    count[0] = 0;
    for (int l = 1; l <= 16; ++l) {
      // Steps past the codes of the previous length and appends a zero bit, which keeps a shorter
      // code from being the start of a longer one. With one code of length 1 and two of length 2,
      // the first codes are 0 and (0 + 1) << 1 = 2.
      code = (code + static_cast<std::uint32_t>(count[l - 1])) << 1;
      next[l] = code;
    }
    codes.assign(lengths.size(), 0);
    for (std::size_t s = 0; s < lengths.size(); ++s) codes[s] = next[lengths[s]]++;
  }

  void write(BitWriter& out, std::size_t symbol) const {
    // One put() per bit, because put() sends the low bit first and would reverse a code handed
    // over whole. The code 10 goes out as 0, then 1.
    for (int i = lengths[symbol] - 1; i >= 0; --i) out.put(((codes[symbol] >> i) & 1u) ^ 1u, 1);
  }

  // The tree description: a count byte, then runs of equal lengths (at most 16 per byte).
  void describe(std::vector<std::uint8_t>& out) const {
    // The runs are collected first because their number has to stand in front of them.
    std::vector<std::uint8_t> runs;
    for (std::size_t s = 0; s < lengths.size();) {
      std::size_t e = s;
      while (e < lengths.size() && lengths[e] == lengths[s] && e - s < 16) ++e;
      // The high half holds the run length minus 1 and the low half the code length minus 1, so 1
      // to 16 fits either half. Sixteen symbols of 6 bits give 0xF5.
      runs.push_back(static_cast<std::uint8_t>((e - s - 1) << 4 | static_cast<std::size_t>(lengths[s] - 1)));
      s = e;
    }
    // Stored minus 1, so that even 256 runs, one for each byte value, fit in the count byte.
    out.push_back(static_cast<std::uint8_t>(runs.size() - 1));
    out.insert(out.end(), runs.begin(), runs.end());
  }
};

// One step of the unpacked output. A literal uses byte alone; a copy uses length and distance,
// where distance 1 is the byte just before the current position.
struct Token {
  bool literal;
  std::uint8_t byte;
  std::uint32_t length, distance;
};

// The two fields after the stream record which special cases the tokens reached, so that a test
// can prove its sample exercised them.
struct Imploded {
  std::vector<std::uint8_t> stream;
  std::uint32_t longest_copy = 0;
  bool copies_before_start = false;
};

// Greedy matching; when the data starts with zero bytes, the first token is a copy from before
// the start of the output (which yields zeros).
Imploded implode(const std::vector<std::uint8_t>& data, bool large_window, bool literal_tree) {
  // The window is 64 times the span of the low distance bits (64 * 128 = 8192, 64 * 64 = 4096), so
  // the rest of a distance fits the 64 symbols of the distance tree.
  const std::uint32_t window = large_window ? 8192 : 4096;
  const int low_bits = large_window ? 7 : 6;
  const std::uint32_t min_length = literal_tree ? 3 : 2;
  // Length symbol 63 is followed by an extra byte of up to 255. That gives 321 with a literal tree
  // and 320 without.
  const std::uint32_t max_length = min_length + 63 + 255;
  std::vector<Token> tokens;
  std::size_t pos = 0;
  std::size_t zeros = 0;
  while (zeros < data.size() && zeros < max_length && data[zeros] == 0) ++zeros;
  if (zeros >= min_length) {
    // Any distance of at least 1 would do here: the source lies before the output or in zeros
    // already copied. Distance 5 at position 0 makes the decoder supply five bytes that were not
    // output.
    tokens.push_back({false, 0, static_cast<std::uint32_t>(zeros), 5});
    pos = zeros;
  }
  while (pos < data.size()) {
    std::uint32_t best = 0;
    std::uint32_t best_distance = 0;
    // Keeps the distance within the window. At the limit of 8192, (8192 - 1) >> 7 is 63, the last
    // distance symbol.
    const std::size_t from = pos > window ? pos - window : 0;
    // Tries the nearest candidate first, from pos - 1 down to from. At position 0 the body does
    // not run.
    for (std::size_t cand = pos; cand-- > from;) {
      // A match may run on past pos into the bytes it is producing. That is how a run of one value
      // becomes copies at distance 1.
      std::uint32_t len = 0;
      while (len < max_length && pos + len < data.size() && data[cand + len] == data[pos + len]) ++len;
      // Strictly greater, so among equally long matches the nearest one stays.
      if (len > best) {
        best = len;
        best_distance = static_cast<std::uint32_t>(pos - cand);
        if (len == max_length) break;
      }
    }
    if (best >= min_length) {
      tokens.push_back({false, 0, best, best_distance});
      pos += best;
    } else {
      tokens.push_back({true, data[pos], 0, 0});
      ++pos;
    }
  }
  // The trees stand in front of the data, so the tokens are counted in full before any bit is
  // written. The symbols counted here must be the ones written below, or the codes would be fitted
  // to the wrong counts.
  std::vector<std::uint64_t> lit_freq(256), len_freq(64), dist_freq(64);
  for (const auto& t : tokens) {
    if (t.literal) {
      ++lit_freq[t.byte];
    } else {
      ++len_freq[std::min<std::uint32_t>(t.length - min_length, 63)];
      ++dist_freq[(t.distance - 1) >> low_bits];
    }
  }
  const Code lit = Code::from_frequencies(lit_freq);
  const Code len = Code::from_frequencies(len_freq);
  const Code dist = Code::from_frequencies(dist_freq);
  Imploded result;
  // The decoder tells the trees apart by position alone: the literal tree if present, then
  // lengths, then distances.
  if (literal_tree) lit.describe(result.stream);
  len.describe(result.stream);
  dist.describe(result.stream);
  BitWriter bits;
  // Unpacked bytes so far, used to notice a copy whose distance reaches back before the start.
  std::size_t out = 0;
  for (const auto& t : tokens) {
    if (t.literal) {
      bits.put(1, 1);
      if (literal_tree) {
        lit.write(bits, t.byte);
      } else {
        bits.put(t.byte, 8);
      }
      ++out;
      continue;
    }
    bits.put(0, 1);
    // The low distance bits go out uncoded ahead of the coded high part. With the large window,
    // distance 300 is sent as 299 = 2 * 128 + 43: 43 in seven bits, then symbol 2.
    bits.put((t.distance - 1) & ((1u << low_bits) - 1), low_bits);
    dist.write(bits, (t.distance - 1) >> low_bits);
    const std::uint32_t symbol = t.length - min_length;
    len.write(bits, std::min<std::uint32_t>(symbol, 63));
    // The extra byte follows symbol 63 even when it is 0. Without a literal tree, length 65 sends
    // 63 and 0, and length 320 sends 63 and 255.
    if (symbol >= 63) bits.put(symbol - 63, 8);
    result.longest_copy = std::max(result.longest_copy, t.length);
    if (t.distance > out) result.copies_before_start = true;
    out += t.length;
  }
  result.stream.insert(result.stream.end(), bits.bytes.begin(), bits.bytes.end());
  // A tree description has four bits for a length, so 16 is the longest code it can express. The
  // literal code is checked even when it is not sent.
  for (const int l : lit.lengths) EXPECT_LE(l, 16);
  for (const int l : len.lengths) EXPECT_LE(l, 16);
  for (const int l : dist.lengths) EXPECT_LE(l, 16);
  return result;
}

// Leading zeros, text with repeats, noise, and a long run that needs the extra length byte.
std::vector<std::uint8_t> sample(std::size_t noise) {
  std::vector<std::uint8_t> d(40, 0);
  const std::string text = "the quick brown fox jumps over the lazy dog; THE QUICK BROWN FOX. ";
  // The varying start shifts the distance between repeats, so the copies do not share one
  // distance.
  for (int i = 0; i < 60; ++i) d.insert(d.end(), text.begin() + i % 7, text.end());
  const auto random = vlk_fixtures::pattern_bytes(noise, 42);
  d.insert(d.end(), random.begin(), random.end());
  // Longer than the maximum copy of 321 bytes, so one copy of full length is certain.
  d.insert(d.end(), 900, 'Z');
  // The squares modulo 251 repeat every 251 bytes, which gives copies at a longer distance.
  for (int i = 0; i < 3000; ++i) d.push_back(static_cast<std::uint8_t>(i * i % 251));
  return d;
}

// The CRC-32 that ZIP uses, one bit at a time. unzip compares it with the data it unpacked.
std::uint32_t crc32(const std::vector<std::uint8_t>& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t b : data) {
    crc ^= b;
    // 0u - (crc & 1u) is a mask of 32 ones or 32 zeros, so the polynomial is applied just when the
    // bit shifted out is 1.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A ZIP file with one entry of method 6; the general-purpose flags carry the dictionary size
// (bit 1) and the number of trees (bit 2), as in the PAK flags byte.
std::vector<std::uint8_t> zip_imploded(const std::string& name, const std::vector<std::uint8_t>& data,
                                       const std::vector<std::uint8_t>& stream, bool large_window, bool literal_tree) {
  std::vector<std::uint8_t> z;
  auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) z.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const std::uint32_t flags = (large_window ? 2u : 0u) | (literal_tree ? 4u : 0u);
  const std::uint32_t crc = crc32(data);
  // The fields that the local and the central header share, in the same order; the central header
  // has one more version field in front. The lambda must write them alike in both places.
  auto common = [&] {
    put(10, 2), put(flags, 2), put(6, 2), put(0, 2), put(0x21, 2), put(crc, 4);
    put(static_cast<std::uint32_t>(stream.size()), 4), put(static_cast<std::uint32_t>(data.size()), 4);
    put(static_cast<std::uint32_t>(name.size()), 2), put(0, 2);
  };
  put(0x04034b50, 4);
  common();
  z.insert(z.end(), name.begin(), name.end());
  z.insert(z.end(), stream.begin(), stream.end());
  // The end record needs the offset and the size of the central directory, so both are taken from
  // the size of z at the moments when it starts and ends.
  const auto central = static_cast<std::uint32_t>(z.size());
  put(0x02014b50, 4);
  put(10, 2);
  common();
  // The last of these fields is the offset of the local header, 0 because the entry opens the
  // file.
  put(0, 2), put(0, 2), put(0, 2), put(0, 4), put(0, 4);
  z.insert(z.end(), name.begin(), name.end());
  const auto central_size = static_cast<std::uint32_t>(z.size()) - central;
  put(0x06054b50, 4), put(0, 2), put(0, 2), put(1, 2), put(1, 2), put(central_size, 4), put(central, 4), put(0, 2);
  return z;
}

// ---- PAK archives --------------------------------------------------------------------------------

struct PakItem {
  std::string name;
  std::vector<std::uint8_t> data;  // stored bytes or the imploded stream
  std::uint32_t size;              // unpacked size
  std::uint8_t method = 0;
  std::uint8_t flags = 0;
};

std::vector<std::uint8_t> pak_bytes(const std::vector<PakItem>& items) {
  // One zero word, then an offset per entry. With two items the table takes 12 bytes, so the first
  // entry starts at 0xc, as the error tests below expect.
  std::vector<std::uint8_t> out(4 + 4 * items.size(), 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::size_t at = out.size();
    put32(4 + 4 * i, static_cast<std::uint32_t>(at));
    // Makes room for the 36-byte header and the data, zero-filled, before the fields are written
    // by position. Header bytes not set below stay 0.
    out.resize(at + 36 + items[i].data.size(), 0);
    put32(at + 4, static_cast<std::uint32_t>(items[i].data.size()));
    put32(at + 8, items[i].size);
    out[at + 12] = items[i].method;
    out[at + 13] = items[i].flags;
    // At most 13 name bytes are copied. A shorter name is ended by the zeros from the resize.
    std::copy_n(items[i].name.begin(), std::min<std::size_t>(13, items[i].name.size()), out.begin() + static_cast<std::ptrdiff_t>(at + 18));
    std::copy(items[i].data.begin(), items[i].data.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 36));
  }
  return out;
}

// Method and flags keep their default of 0, and the unpacked size equals the packed one, which
// parse demands of a stored entry.
PakItem stored(const std::string& name, const std::vector<std::uint8_t>& data) {
  return {name, data, static_cast<std::uint32_t>(data.size())};
}

TEST(PakImplode, StreamsDecodeLikeUnzipInAllFourVariants) {
  vlk_fixtures::require_tools({"unzip"});
  TempDir dir;
  const auto data = sample(6000);
  for (const bool large : {false, true}) {
    for (const bool tree : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "8k=" << large << " literal tree=" << tree);
      const Imploded imp = implode(data, large, tree);
      EXPECT_EQ(imp.longest_copy, tree ? 321u : 320u);  // length symbol 63 with the extra byte 255
      // Without this check a change to the sample could quietly drop the copy from before the
      // start.
      EXPECT_TRUE(imp.copies_before_start);
      const auto zip = dir.write("x.zip", zip_imploded("DATA.BIN", data, imp.stream, large, tree));
      const auto unzipped = vlk::testing::run("unzip -p " + shell_quote(zip.string()) + " DATA.BIN");
      ASSERT_EQ(unzipped.exit_code, 0);
      EXPECT_EQ(unzipped.out, std::string(data.begin(), data.end()));
      // The stream has no end mark, so the decoder stops on the unpacked size passed in.
      EXPECT_EQ(explode(imp.stream, static_cast<std::uint32_t>(data.size()), large, tree, "x"), data);
      // A shorter unpacked size cuts the output inside a copy.
      EXPECT_EQ(explode(imp.stream, 100, large, tree, "x"), std::vector<std::uint8_t>(data.begin(), data.begin() + 100));
      // Cutting off the end of the data where bits are still needed.
      const std::vector<std::uint8_t> cut(imp.stream.begin(), imp.stream.end() - 3);
      EXPECT_EQ(error_of([&] { (void)explode(cut, static_cast<std::uint32_t>(data.size()), large, tree, "x"); }),
                "x: compressed data ends early (" + std::to_string(cut.size()) + " bytes read)");
    }
  }
}

TEST(PakImplode, RefusesDamagedTrees) {
  // 64 codes of 6 bits fill the code space exactly, so this tree is valid and lets the later cases
  // get as far as the distance tree.
  const std::vector<std::uint8_t> six_bit_tree = {3, 0xF5, 0xF5, 0xF5, 0xF5};  // 64 symbols of length 6
  auto with = [&](std::vector<std::uint8_t> head, std::vector<std::uint8_t> tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // With no literal tree the length tree comes first. 0xF4 gives 16 symbols of 5 bits, and four of
  // them ask for 64 codes where 32 exist. In the last case the codes are 0 to 63 out of 128, so
  // their top bit is 0 and is sent as 1; a first bit of 0 matches none.
  const std::pair<std::vector<std::uint8_t>, std::string> cases[] = {
      {{}, "x: compressed data ends in the length tree"},
      {{3, 0xF5, 0xF5}, "x: compressed data ends in the length tree (4 bytes announced)"},
      {{2, 0xF5, 0xF5, 0xF5}, "x: the length tree describes 48 symbols, expected 64"},
      {{4, 0xF5, 0xF5, 0xF5, 0xF5, 0x05}, "x: the length tree describes 65 symbols, expected 64"},
      {{3, 0xF4, 0xF4, 0xF4, 0xF4}, "x: the length tree is over-subscribed at bit length 5"},
      {six_bit_tree, "x: compressed data ends in the distance tree"},
      // 64 codes of 7 bits fill half the code space: an input of 0 bits never meets one.
      {with(with(six_bit_tree, {3, 0xF6, 0xF6, 0xF6, 0xF6}), {0x00, 0x00, 0x00, 0x00}), "x: invalid code in the compressed data"},
  };
  for (const auto& [stream, message] : cases) EXPECT_EQ(error_of([&] { (void)explode(stream, 10, false, false, "x"); }), message);
  // 0x07 describes a single symbol of 8 bits. The message names the literal tree because that one
  // is read first when present.
  EXPECT_EQ(error_of([&] { (void)explode(std::vector<std::uint8_t>{0, 0x07}, 10, false, true, "x"); }), "x: the literal tree describes 1 symbols, expected 256");
  // Size 0: the trees are still read and checked, no data is needed.
  EXPECT_TRUE(explode(with(six_bit_tree, six_bit_tree), 0, false, false, "x").empty());
}

TEST(PakArchive, ListsAndUnpacksStoredAndImplodedEntries) {
  const auto data = sample(2000);
  std::vector<PakItem> items = {stored("README.TXT", {'h', 'i'}), stored("THIRTEENCHARS", vlk_fixtures::pattern_bytes(10, 1))};
  for (const std::uint8_t flags : std::initializer_list<std::uint8_t>{0x00, 0x02, 0x04, 0x06}) {
    const Imploded imp = implode(data, (flags & 2) != 0, (flags & 4) != 0);
    // Method 1 marks an imploded entry. The flags must match the arguments of implode(), or
    // extract would read the stream with the wrong trees or distance bits.
    items.push_back({"I" + std::to_string(flags) + ".DAT", imp.stream, static_cast<std::uint32_t>(data.size()), 1, flags});
  }
  const Pak pak = Pak::parse(pak_bytes(items), "INSTALL.PAK");
  ASSERT_EQ(pak.entries().size(), items.size());
  EXPECT_EQ(pak.entries()[1].name, "THIRTEENCHARS");
  EXPECT_EQ(pak.extract(pak.entries()[0]), (std::vector<std::uint8_t>{'h', 'i'}));
  EXPECT_EQ(pak.extract(pak.entries()[1]), vlk_fixtures::pattern_bytes(10, 1));
  for (std::size_t i = 2; i < items.size(); ++i) {
    const PakEntry& e = pak.entries()[i];
    EXPECT_EQ(e.method, 1);
    EXPECT_EQ(e.large_window, (items[i].flags & 2) != 0);
    EXPECT_EQ(e.literal_tree, (items[i].flags & 4) != 0);
    EXPECT_EQ(e.data_offset, e.offset + 36);
    EXPECT_EQ(pak.extract(e), data) << e.name;
  }
  // Damaged compressed data names the archive and the entry.
  items[2].data.resize(items[2].data.size() / 2);
  const Pak cut = Pak::parse(pak_bytes(items), "INSTALL.PAK");
  EXPECT_EQ(error_of([&] { (void)cut.extract(cut.entries()[2]); }),
            "INSTALL.PAK: 'I0.DAT': compressed data ends early (" + std::to_string(items[2].data.size()) + " bytes read)");
}

TEST(PakArchive, RefusesBadTablesEntriesAndSizes) {
  // Builds a valid archive and then changes it, so that a case differs from a good archive in one
  // respect.
  auto archive = [](const std::vector<PakItem>& items, const std::function<void(std::vector<std::uint8_t>&)>& damage) {
    auto b = pak_bytes(items);
    damage(b);
    return b;
  };
  const auto ten = vlk_fixtures::pattern_bytes(10, 3);
  const std::vector<PakItem> two = {stored("A.TXT", ten), stored("B.TXT", ten)};
  auto set32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  // The two-item archive has entries at 12 and 58 (12 + 36 + 10) and ends at 104. Removing the
  // last byte therefore leaves the second entry room for 9 data bytes. In the message for the
  // unknown method, the flags byte is the high half: method 2 with flags 6 reads 0x602.
  const std::pair<std::vector<std::uint8_t>, std::string> cases[] = {
      {{0, 0, 0, 0, 8, 0, 0}, "p: too small for a PAK archive (7 bytes)"},
      {{0, 0, 0, 0, 8, 0, 0, 0}, "p: entry 0 has a bad offset 0x8 (next 0x8, archive size 8)"},
      {archive(two, [&](auto& b) { b[0] = 1; }), "p: not a PAK archive: table words 0x1 0xc (archive size 104)"},
      {archive(two, [&](auto& b) { set32(b, 4, 6); }), "p: not a PAK archive: table words 0x0 0x6 (archive size 104)"},
      {archive(two, [&](auto& b) { set32(b, 4, 10); }), "p: not a PAK archive: table words 0x0 0xa (archive size 104)"},
      {archive(two, [&](auto& b) { set32(b, 4, 200); }), "p: not a PAK archive: table words 0x0 0xc8 (archive size 104)"},
      {archive(two, [&](auto& b) { set32(b, 8, 20); }), "p: entry 0 has a bad offset 0xc (next 0x14, archive size 104)"},
      {archive(two, [&](auto& b) { set32(b, 8, 4); }), "p: entry 0 has a bad offset 0xc (next 0x4, archive size 104)"},
      {archive(two, [&](auto& b) { b.pop_back(); }), "p: entry 1 'B.TXT' has bad sizes: packed 10, unpacked 10, room 9"},
      {archive(two, [&](auto& b) { set32(b, 12 + 8, 11); }), "p: entry 0 'A.TXT' has bad sizes: packed 10, unpacked 11, room 10"},
      {archive(two, [&](auto& b) { set32(b, 12 + 4, 11); }), "p: entry 0 'A.TXT' has bad sizes: packed 11, unpacked 10, room 10"},
      {archive(two, [&](auto& b) { b[12 + 18] = 0; }), "p: entry 0 at 0xc has no name"},
      {archive(two, [&](auto& b) { b[12 + 12] = 2; b[12 + 13] = 6; }), "p: entry 0 'A.TXT' uses an unknown method 0x602"},
      {archive({{"BIG", {1, 2}, 67108865, 1, 0}}, [](auto&) {}), "p: entry 0 'BIG' has bad sizes: packed 2, unpacked 67108865, room 2"},
      {archive({stored("../EVIL.EXE", ten)}, [](auto&) {}), "p: entry 0 '../EVIL.EXE' has a name that is not a plain file name"},
      {archive({stored("A\x1b[2J", ten)}, [](auto&) {}), "p: entry 0 'A\\x1b[2J' has a name that is not a plain file name"},
  };
  for (const auto& [bytes, message] : cases) EXPECT_EQ(error_of([&] { (void)Pak::parse(bytes, "p"); }), message);
  // The size limit itself is accepted.
  EXPECT_EQ(Pak::parse(archive({{"BIG", {1, 2}, 67108864, 1, 0}}, [](auto&) {}), "p").entries()[0].size, 67108864u);
}

}  // namespace
