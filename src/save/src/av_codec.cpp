/*
 * Turns the bytes of AV.DAT into a game state and back. One table walk serves both directions:
 * decoding copies the file into the image's raw bytes and fills the state from them, while
 * encoding lays the state over a copy of those raw bytes. Bytes that the walk does not cover
 * therefore survive a load and a save. Canonical encoding additionally zeroes the unused ranges
 * and stores a check word, computed by a replaceable rule that all threads share.
 */
#include <vlk/save/av_codec.hpp>

#include <algorithm>
#include <atomic>
#include <limits>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>

namespace vlk::save {

namespace {

// The number of ship and plane records that the file has room for. The walk indexes that many
// without a check, so a state must be filled up to these counts first; records beyond them are not
// visited.
constexpr std::size_t kFileShips = 5;
constexpr std::size_t kFilePlanes = 2;

// Offset and size in bytes; the last range ends at 6880 + 288 = 7168, the end of the file.
// Canonical encoding zeroes these after the walk, so a range must be taken out or split here
// before one of its bytes gets an entry in the walk, or the new value would be wiped.
constexpr std::array<ByteRange, 20> kUnused{{
    {76, 4},   {82, 2},   {128, 2},  {140, 2},  {192, 8},  {202, 4},   {290, 4},
    {296, 6},  {312, 4},  {324, 4},  {352, 8},  {364, 4},  {378, 2},   {390, 6},
    {3702, 4}, {3738, 4}, {4776, 2}, {4858, 26}, {4896, 4}, {6880, 288},
}};

// The words at 4, 28 and 30. The walk has no entry for them, so they exist only in the image's raw
// bytes.
constexpr std::array<ByteRange, 3> kLostOnLoad{{{4, 2}, {28, 2}, {30, 2}}};

// Words that canonical encoding clears besides the unused ranges.
constexpr std::array<std::size_t, 3> kClearedWords{72, 74, 80};

// Never null: it starts as the placeholder, and installing null puts the placeholder back, so the
// encoders call it without a test. Being atomic, it can be exchanged while another thread encodes.
std::atomic<AvCheckRule> g_check_rule{&av_placeholder_check};

// Little-endian whatever the host's byte order: the bytes 34 12 give 0x1234. Reading single bytes
// also means that the offset needs no alignment.
std::uint16_t get16(const std::uint8_t* p) noexcept {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void put16(std::uint8_t* p, std::uint16_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint32_t get32(const std::uint8_t* p) noexcept {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void put32(std::uint8_t* p, std::uint32_t v) noexcept {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

// Clamps instead of cutting off high bits: 3000000000 becomes 2147483647, where a plain cast would
// give a negative amount.
std::int32_t saturate32(std::int64_t v) noexcept {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// The cursor of the one walk over the file's table. Decoding reads every value into its field;
// encoding compares every value with its field and writes, by the value's form, only those
// that differ, so bytes of unchanged values stay exactly as they were.
class Fields {
 public:
  // Keeps the pointer without owning the buffer. No offset is checked, so the buffer must hold the
  // whole file and outlive the walk.
  Fields(std::uint8_t* raw, bool decode) : raw_(raw), decode_(decode) {}

  void u16(std::size_t off, std::uint16_t& field) {
    const std::uint16_t stored = get16(raw_ + off);
    if (decode_)
      field = stored;
    else if (stored != field)
      put16(raw_ + off, field);
  }

  void i16(std::size_t off, std::int16_t& field) {
    const auto stored = static_cast<std::int16_t>(get16(raw_ + off));
    if (decode_)
      field = stored;
    else if (stored != field)
      put16(raw_ + off, static_cast<std::uint16_t>(field));
  }

  // The low byte of the word; the high byte is ignored on reading and becomes 0 on a change.
  void byte_in_word(std::size_t off, std::uint8_t& field) {
    // Only the low byte is compared: a stored 0x0305 with the field at 5 stays 0x0305, while a
    // field of 6 makes it 0x0006.
    const std::uint8_t stored = raw_[off];
    if (decode_)
      field = stored;
    else if (stored != field)
      put16(raw_ + off, field);
  }

  // Any non-zero word is true; a changed truth value is written as 1 or 0.
  void flag_word(std::size_t off, bool& field) {
    // Compares truth, not numbers: a stored 7 stays 7 while the field is true and becomes 0 when
    // it turns false.
    const bool stored = get16(raw_ + off) != 0;
    if (decode_)
      field = stored;
    else if (stored != field)
      put16(raw_ + off, field ? 1 : 0);
  }

  // Bit 0 of the word; the other 15 bits are never touched.
  void bit0(std::size_t off, bool& field) {
    const bool stored = (raw_[off] & 1) != 0;
    if (decode_)
      field = stored;
    else if (stored != field)
      raw_[off] = static_cast<std::uint8_t>(field ? (raw_[off] | 1) : (raw_[off] & 0xFE));
  }

  // A signed word widened to 32 bits; a changed field is written as its low 16 bits.
  void i16_into_i32(std::size_t off, std::int32_t& field) {
    // A field outside -32768..32767 never equals the stored word and is cut on writing: 40000 is
    // written as 0x9C40 and reads back as -25536.
    const std::int32_t stored = static_cast<std::int16_t>(get16(raw_ + off));
    if (decode_)
      field = stored;
    else if (stored != field)
      put16(raw_ + off, static_cast<std::uint16_t>(static_cast<std::uint32_t>(field) & 0xFFFF));
  }

  void i32(std::size_t off, std::int32_t& field) {
    const auto stored = static_cast<std::int32_t>(get32(raw_ + off));
    if (decode_)
      field = stored;
    else if (stored != field)
      put32(raw_ + off, static_cast<std::uint32_t>(field));
  }

  void u32(std::size_t off, std::uint32_t& field) {
    const std::uint32_t stored = get32(raw_ + off);
    if (decode_)
      field = stored;
    else if (stored != field)
      put32(raw_ + off, field);
  }

  // A signed 32-bit value widened to 64 bits; written saturated to the 32-bit range.
  void i32_for_i64(std::size_t off, std::int64_t& field) {
    const auto stored = static_cast<std::int32_t>(get32(raw_ + off));
    if (decode_) {
      field = stored;
      return;
    }
    // The saturated value is what gets compared, so cash of 3000000000 over a stored 2147483647
    // changes nothing. The amount above the limit is lost here and has to be kept elsewhere, as
    // the sidecar's "money64" does.
    const std::int32_t value = saturate32(field);
    if (stored != value) put32(raw_ + off, static_cast<std::uint32_t>(value));
  }

 private:
  std::uint8_t* raw_;
  bool decode_;
};

void walk_ship_cell(Fields& f, std::size_t off, sim::ShipCell& c) {
  f.i16(off, c.x);
  f.i16(off + 2, c.y);
}

void walk_plane_cell(Fields& f, std::size_t off, sim::PlaneCell& c) {
  f.i16(off, c.x);
  f.i16(off + 2, c.y);
  f.i16(off + 4, c.level);
}

// One record takes 48 bytes, the last word being at 46; the caller's step between planes must
// match.
void walk_plane(Fields& f, std::size_t off, sim::PlaneRecord& p) {
  f.i16(off, p.active);
  f.i16(off + 2, p.dir);
  f.i16(off + 4, p.phase);
  f.i16(off + 6, p.counter);
  walk_plane_cell(f, off + 8, p.pos);
  walk_plane_cell(f, off + 14, p.prev);
  f.i16(off + 20, p.home_x);
  f.i16(off + 22, p.home_y);
  f.i16(off + 24, p.ground);
  walk_plane_cell(f, off + 26, p.entry);
  f.i16(off + 32, p.approach);
  f.i16(off + 34, p.liftoff_x);
  f.i16(off + 36, p.liftoff_y);
  f.i16(off + 38, p.descent_x);
  f.i16(off + 40, p.descent_y);
  f.i16(off + 42, p.steps);
  f.i16(off + 44, p.spare[0]);
  f.i16(off + 46, p.spare[1]);
}

// Takes 40 bytes, so that the header at 6540 ends where the first ship record begins, at 6580.
void walk_ship_header(Fields& f, std::size_t off, sim::Ships& s) {
  f.i16(off, s.phase);
  walk_ship_cell(f, off + 2, s.mid);
  f.i16(off + 6, s.dir);
  f.i16(off + 8, s.cargo);
  f.i16(off + 10, s.hours);
  walk_ship_cell(f, off + 12, s.head);
  walk_ship_cell(f, off + 16, s.tail);
  walk_ship_cell(f, off + 20, s.prev_mid);
  walk_ship_cell(f, off + 24, s.prev_head);
  walk_ship_cell(f, off + 28, s.prev_tail);
  f.i16(off + 32, s.current);
  f.i16(off + 34, s.spare[0]);
  f.i16(off + 36, s.spare[1]);
  f.i16(off + 38, s.spare[2]);
}

// One record takes 20 bytes: five of them fill 6580 to 6679.
void walk_ship(Fields& f, std::size_t off, sim::ShipRecord& r) {
  f.i16(off, r.active);
  walk_ship_cell(f, off + 2, r.dock);
  f.i16(off + 6, r.dir);
  walk_ship_cell(f, off + 8, r.entry);
  f.i16(off + 12, r.in_dir);
  walk_ship_cell(f, off + 14, r.edge);
  f.i16(off + 18, r.cargo);
}

// The file's table: the only place that knows offsets and forms. No two entries overlap, so the
// order of the walk does not matter. The state holds at least five ship and two plane records.
void walk(Fields& f, sim::GameState& s) {
  f.byte_in_word(2, s.vehicle_slot);
  f.u16(6, s.year);
  f.u16(8, s.month);
  f.u16(10, s.day);
  f.u16(12, s.hour);
  f.u16(14, s.sub_tick);
  f.u16(16, s.weekday);
  f.byte_in_word(18, s.economy_phase);
  f.bit0(20, s.year_overflow);
  f.u16(54, s.milestone_level);
  f.u16(56, s.milestone2_level);
  f.u16(60, s.season);
  f.flag_word(304, s.vehicle_value_discount);
  f.flag_word(372, s.land_valuation_active);
  f.i32(374, s.land_sum);
  f.u16(380, s.subsidiary_category);
  f.u16(382, s.subsidiary_row);
  f.u16(384, s.subsidiary_list);
  f.u16(386, s.subsidiary_view);
  f.i16(388, s.subsidiary_sales);

  for (std::size_t k = 0; k < 18; ++k) f.u16(3666 + 2 * k, s.population_history[k]);
  // Each of the 36 rows has 26 bytes: two prices and eleven history words. The last row ends at
  // 4688, where the shares held begin.
  for (std::size_t i = 0; i < 36; ++i) {
    const std::size_t off = 3752 + 26 * i;
    f.u16(off, s.share_price[i]);
    f.u16(off + 2, s.share_price2[i]);
    for (std::size_t k = 0; k < 11; ++k) f.u16(off + 4 + 2 * k, s.share_history[i][k]);
  }
  for (std::size_t i = 0; i < 36; ++i) f.u16(4688 + 2 * i, s.shares_held[i]);

  f.i16_into_i32(4766, s.bank_rate);
  f.byte_in_word(4768, s.day_type);
  f.byte_in_word(4772, s.office_hours);
  f.i16(4774, s.economy_index);
  // A loan slot is split in the file: the rates lie together here, the amounts and due values in
  // pairs from 6232.
  for (std::size_t i = 0; i < 5; ++i) f.u16(4778 + 2 * i, s.loan_slots[i].rate);

  for (std::size_t i = 0; i < 2; ++i) {
    const std::size_t off = 4810 + 22 * i;
    sim::SuperProject& p = s.super_projects[i];
    f.i16(off, p.state);
    f.i16(off + 2, p.flag);
    f.i16(off + 4, p.level);
    f.i16(off + 6, p.px);
    f.i16(off + 8, p.py);
    f.i16(off + 10, p.hx);
    f.i16(off + 12, p.hy);
    for (std::size_t l = 1; l < 5; ++l) f.i16(off + 14 + 2 * (l - 1), p.lines[l]);
    f.i16(4854 + 2 * i, p.lines[0]);
  }

  // Three blocks of twelve values in a row: j = 13 is block 1, column 1, at 4900 + 52 = 4952.
  for (std::size_t j = 0; j < 36; ++j) f.i32_for_i64(4900 + 4 * j, s.cash_hist[j / 12][j % 12]);

  f.i32_for_i64(5044, s.cash);
  f.i32_for_i64(5048, s.min_cash);
  f.i32(5052, s.land);
  f.i32(5056, s.buildings);
  f.i32(5060, s.vehicles);
  f.i32(5064, s.subsidiaries);
  f.i32(5068, s.shares);

  for (std::size_t c = 0; c < 12; ++c) {
    const std::size_t off = 5072 + 20 * c;
    f.i32_for_i64(off, s.aktiva[c]);
    f.i32(off + 4, s.expenses_col[c]);
    f.i32(off + 8, s.liabilities[c]);
    f.i32_for_i64(off + 12, s.capital[c]);
    f.i32(off + 16, s.revenue_col[c]);
  }

  // Each of the 36 groups holds three expenses and then three incomes. For j = 25, block 2 and
  // column 1, the group starts at 5312 + 600 = 5912 and its incomes at 5924.
  for (std::size_t j = 0; j < 36; ++j) {
    const std::size_t off = 5312 + 24 * j;
    const std::size_t b = j / 12;
    const std::size_t m = j % 12;
    for (std::size_t cat = 0; cat < 3; ++cat) {
      f.i32(off + 4 * cat, s.expense[cat][b][m]);
      f.i32(off + 12 + 4 * cat, s.income[cat][b][m]);
    }
  }

  f.i32(6176, s.expense_misc);
  f.i32(6180, s.expense_fees);
  f.i32(6184, s.expense_loan_interest);
  f.i32(6188, s.loans);
  f.i32(6192, s.income_tax);
  f.i32(6196, s.wealth_tax);
  f.i32(6200, s.tax_due);
  f.i32(6204, s.stammkapital);
  f.i32_for_i64(6208, s.profit);
  f.i32(6212, s.sales_gain);
  f.i32(6224, s.interest_income);
  f.u16(6228, s.shares_total);

  for (std::size_t i = 0; i < 5; ++i) {
    f.i32(6232 + 8 * i, s.loan_slots[i].amount);
    f.u32(6236 + 8 * i, s.loan_slots[i].due);
  }

  f.i32(6360, s.ytd_profit);

  for (std::size_t i = 0; i < kFilePlanes; ++i) walk_plane(f, 6444 + 48 * i, s.planes.records[i]);
  walk_ship_header(f, 6540, s.ships);
  for (std::size_t i = 0; i < kFileShips; ++i) walk_ship(f, 6580 + 20 * i, s.ships.records[i]);
}

void check_word_offset(std::size_t offset) {
  // The last offset accepted is 7166, since a word needs two bytes; 7167 throws. Odd offsets are
  // allowed.
  if (offset > kAvSize - 2) throw formats::FormatError(fmt::format("AV.DAT word offset 0x{:04X} outside the file", offset));
}

std::vector<std::uint8_t> encode(const AvImage& image, AvWriteMode mode, AvCheckRule rule) {
  // Works on a copy, because the walk takes its fields by non-const reference and the lines below
  // adjust the ships and planes; the caller's image stays as it is.
  sim::GameState state = image.state;
  // The file cannot name a ship beyond its fifth record, so with eight ships and ship 6 current it
  // gets 4. With five records or fewer the value is written unchanged.
  if (state.ships.records.size() > kFileShips && state.ships.current > 4) state.ships.current = 4;
  if (state.ships.records.size() < kFileShips || state.planes.records.size() < kFilePlanes) {
    // The file always holds five ship and two plane records: missing ones are written as the
    // records a new state starts with.
    const sim::GameState defaults;
    for (std::size_t i = state.ships.records.size(); i < kFileShips; ++i) state.ships.records.push_back(defaults.ships.records[i]);
    for (std::size_t i = state.planes.records.size(); i < kFilePlanes; ++i) state.planes.records.push_back(defaults.planes.records[i]);
  }

  // Starting from the raw bytes instead of zeroes keeps whatever the walk does not cover, such as
  // the name at 32 to 47.
  std::vector<std::uint8_t> out(image.raw.begin(), image.raw.end());
  Fields fields(out.data(), false);
  walk(fields, state);

  if (mode == AvWriteMode::canonical) {
    for (const ByteRange& r : kUnused) std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(r.offset), r.size, std::uint8_t{0});
    for (std::size_t off : kClearedWords) put16(out.data() + off, 0);
    // Must come after the clearing, since the rule is given the whole buffer and its result has to
    // match the bytes that are returned.
    const std::uint16_t check = rule(std::span<const std::uint8_t, kAvSize>(out.data(), kAvSize));
    put16(out.data() + kAvCheckOffset, check);
  }
  return out;
}

}  // namespace

std::uint16_t AvImage::word(std::size_t offset) const {
  check_word_offset(offset);
  return get16(raw.data() + offset);
}

void AvImage::set_word(std::size_t offset, std::uint16_t value) {
  check_word_offset(offset);
  put16(raw.data() + offset, value);
}

std::string AvImage::name() const {
  constexpr std::size_t kOffset = 32;
  constexpr std::size_t kLength = 16;
  // Trims zeros and spaces from the end only, so a zero between two letters stays in the name. A
  // field of nothing but zeros and spaces gives an empty string.
  std::size_t n = kLength;
  while (n > 0 && (raw[kOffset + n - 1] == 0x00 || raw[kOffset + n - 1] == 0x20)) --n;
  const auto* first = reinterpret_cast<const char*>(raw.data() + kOffset);
  return std::string(first, n);
}

AvImage decode_av(std::span<const std::uint8_t> bytes) {
  // Checked before anything else, because neither the copy into the fixed-size raw bytes nor the
  // walk checks bounds.
  if (bytes.size() != kAvSize) throw formats::FormatError(fmt::format("AV.DAT: expected {} bytes, got {}", kAvSize, bytes.size()));
  AvImage image;
  std::copy(bytes.begin(), bytes.end(), image.raw.begin());
  Fields fields(image.raw.data(), true);
  walk(fields, image.state);
  const sim::GameState& s = image.state;
  VLK_LOG_TRACE("save", "decode_av: scenario {} date {}-{:02}-{:02} {:02}:{:03} cash {}", get16(image.raw.data()), s.year,
                s.month, s.day, s.hour, s.sub_tick, s.cash);
  return image;
}

std::vector<std::uint8_t> encode_av(const AvImage& image, AvWriteMode mode) {
  return encode(image, mode, g_check_rule.load());
}

std::uint16_t av_check_value(const AvImage& image) noexcept {
  try {
    const AvCheckRule rule = g_check_rule.load();
    // Preserve mode leaves the unused ranges and the cleared words as they are, so the result can
    // differ from the check word of a canonical encoding when those bytes are not zero.
    const std::vector<std::uint8_t> out = encode(image, AvWriteMode::preserve, rule);
    return rule(std::span<const std::uint8_t, kAvSize>(out.data(), kAvSize));
  } catch (...) {
    // Reached when encoding or the rule throws. The placeholder rule returns 0 too, so a caller
    // cannot tell the two apart.
    return 0;
  }
}

std::span<const ByteRange> av_unused_ranges() noexcept { return kUnused; }

std::span<const ByteRange> av_lost_on_load_ranges() noexcept { return kLostOnLoad; }

std::uint16_t av_placeholder_check(std::span<const std::uint8_t, kAvSize>) noexcept { return 0; }

AvCheckRule install_av_check_rule(AvCheckRule rule) noexcept {
  // Returns the rule that was in force, never null, so a caller can put it back later with a
  // second call.
  return g_check_rule.exchange(rule != nullptr ? rule : &av_placeholder_check);
}

}  // namespace vlk::save
