/*
 * Turns data-segment addresses written for one reference build of the executable into file offsets
 * in whichever recognised build is at hand. A file is first matched by size and SHA-256 to a
 * layout, and ExeDgroup then reads through that layout. Tables move in blocks with one delta each,
 * while texts and pointer tables are looked up one address at a time. The reference layout leaves
 * addresses unchanged, and each file offset handed out has passed the bounds check in checked().
 */
#include <vlk/formats/exe_layout.hpp>

#include <array>
#include <limits>

#include <vlk/core/format.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/formats/error.hpp>

namespace vlk::formats {

namespace {

// Ranges are half-open and in reference addresses; the delta is added to reach this build. DS
// 0x1000 lies in the second block and becomes 0x0FFC. Addresses between blocks are unmapped.
constexpr std::array<DsBlock, 7> kUsBlocks{{
    {0x0000, 0x0310, 0},
    {0x0EE0, 0x1F08, -4},
    {0x32F0, 0x33F4, -120},
    {0x3410, 0x3EE0, -132},
    {0x4410, 0x46E0, -202},
    {0x47B0, 0x4C10, -206},
    {0x5420, 0x57C8, -220},
}};

// The stretch from 0x47B0 to 0x4C10 is one block for the US CD but four here, because the shift
// changes inside it: 0x4B2D goes to 0x4BFB, the next byte 0x4B2E to 0x4FE4.
constexpr std::array<DsBlock, 10> kFloppyBlocks{{
    {0x0000, 0x0310, 0},
    {0x0EE0, 0x1F08, 2},
    {0x32F0, 0x33F4, 16},
    {0x3410, 0x3EE0, 4},
    {0x4410, 0x46E0, 44},
    {0x47B0, 0x488E, 40},
    {0x488E, 0x4B04, 88},
    {0x4B04, 0x4B2E, 206},
    {0x4B2E, 0x4C10, 1206},
    {0x5420, 0x57C8, -2084},
}};

constexpr std::array<DsBlock, 10> kGermanFloppyBlocks{{
    {0x0000, 0x0310, 0},
    {0x0EE0, 0x1F08, 6},
    {0x32F0, 0x33F4, 160},
    {0x3410, 0x3EE0, 160},
    {0x4410, 0x46E0, 260},
    {0x47B0, 0x488E, 260},
    {0x488E, 0x4B04, 296},
    {0x4B04, 0x4B2E, 404},
    {0x4B2E, 0x4C10, 1404},
    {0x5420, 0x57C8, -1886},
}};

constexpr std::array<DsMove, 10> kUsTexts{{
    {0x3222, 0x31C6},
    {0x3259, 0x31ED},
    {0x52D3, 0x5205},
    {0x5884, 0x57B2},
    {0x58BB, 0x57EE},
    {0x5922, 0x5831},
    {0x5B86, 0x5A98},
    {0x5BBC, 0x5ACF},
    {0x5C26, 0x5B36},
    {0x5C69, 0x5B95},
}};

// A zero second value, as for 0x5C69, marks a text with no place in this build.
constexpr std::array<DsMove, 10> kFloppyTexts{{
    {0x3222, 0x320C},
    {0x3259, 0x3233},
    {0x52D3, 0x543E},
    {0x5884, 0x511A},
    {0x58BB, 0x5156},
    {0x5922, 0x5199},
    {0x5B86, 0x570C},
    {0x5BBC, 0x5743},
    {0x5C26, 0x51C8},
    {0x5C69, 0},
}};

constexpr std::array<DsMove, 10> kGermanFloppyTexts{{
    {0x3222, 0x327E},
    {0x3259, 0x32B5},
    {0x52D3, 0x5576},
    {0x5884, 0x51E0},
    {0x58BB, 0x5217},
    {0x5922, 0x527E},
    {0x5B86, 0x5852},
    {0x5BBC, 0x5888},
    {0x5C26, 0x52AC},
    {0x5C69, 0},
}};

constexpr std::array<DsMove, 7> kEnglishPointerTables{{
    {0x034E, 0x034E},
    {0x038C, 0x038C},
    {0x07C0, 0x07BA},
    {0x0A3C, 0x0A36},
    {0x0BB8, 0x0BB4},
    {0x0BD4, 0x0BD0},
    {0x0DB2, 0x0DAE},
}};

// These rows map to themselves but are still needed: find_move reports an unlisted address as
// absent, so pointer_table would find nothing for this build without them.
constexpr std::array<DsMove, 7> kGermanPointerTables{{
    {0x034E, 0x034E},
    {0x038C, 0x038C},
    {0x07C0, 0x07C0},
    {0x0A3C, 0x0A3C},
    {0x0BB8, 0x0BB8},
    {0x0BD4, 0x0BD4},
    {0x0DB2, 0x0DB2},
}};

const ExeLayout kGermanCd{"de-cd", "German CD", 0x6A240, 0x26CF7, {}, {}, {}, false};
const ExeLayout kUsCd{"us-cd", "US CD (Meridan)", 0x6A270, 0x26CCF, kUsBlocks, kUsTexts, kEnglishPointerTables, true};
const ExeLayout kEnglishFloppy{"en-floppy",   "English floppy", 0x68BE0,
                               0x27175,       kFloppyBlocks,    kFloppyTexts,
                               kEnglishPointerTables, true};
const ExeLayout kGermanFloppy{"de-floppy",         "German floppy",    0x68DE0,
                              0x27191,             kGermanFloppyBlocks, kGermanFloppyTexts,
                              kGermanPointerTables, false};

// The known builds. Each row's size and SHA-256 are those of that build's genuine, unpatched
// _.EXE, taken at build time from the exe-size and exe-sha256 lines of the built-in edition
// manifest of the row's edition (cmake/Manifests.cmake). A manifest that does not record them
// leaves its row unrecorded, and no player's file is recognised as that build: a wrong row would
// accept a file whose tables lie elsewhere.
struct RecordedExe {
  std::string_view edition;
  std::uint64_t size = 0;
  std::string_view sha256;
};

#include "recorded_exes.inc"

// The row keeps the address of the layout, so only layouts with static lifetime may be passed.
constexpr KnownExe known_row(std::string_view edition, const ExeLayout& layout) {
  for (const RecordedExe& r : kRecordedExes) {
    if (!r.edition.empty() && r.edition == edition) return KnownExe{edition, r.size, r.sha256, &layout};
  }
  return KnownExe{edition, 0, "", &layout};
}

const std::array<KnownExe, 6> kKnown{{
    known_row("de-cd", kGermanCd),
    known_row("us-cd-meridan", kUsCd),
    known_row("us-meridan-netplay", kUsCd),
    known_row("en-floppy-a", kEnglishFloppy),
    known_row("en-floppy-v1122", kEnglishFloppy),
    known_row("de-floppy-v106", kGermanFloppy),
}};

// Matches exact addresses only: 0x3222 is found, 0x3223 is not. An unlisted address and one with
// no place in this build give the same empty result.
std::optional<std::uint32_t> find_move(std::span<const DsMove> moves, std::uint32_t ds) {
  for (const auto& move : moves) {
    if (move.reference != ds) continue;
    if (move.here == 0) return std::nullopt;
    return move.here;
  }
  return std::nullopt;
}

}  // namespace

std::span<const KnownExe> known_exes() { return kKnown; }

const ExeLayout& reference_exe_layout() { return kGermanCd; }

const ExeLayout* find_exe_layout(std::uint64_t size, std::string_view sha256, std::span<const KnownExe> known) {
  for (const auto& row : known) {
    if (row.recorded() && row.size == size && row.sha256 == sha256) return row.layout;
  }
  return nullptr;
}

// The digest needs a pass over the whole file, so it is computed only when some recorded row has
// this size.
const ExeLayout* find_exe_layout(std::span<const std::uint8_t> exe, std::span<const KnownExe> known) {
  bool size_known = false;
  for (const auto& row : known) size_known = size_known || (row.recorded() && row.size == exe.size());
  if (!size_known) return nullptr;
  return find_exe_layout(exe.size(), sha256_hex(exe), known);
}

std::optional<std::uint32_t> ExeDgroup::map(std::uint32_t ds) const {
  if (layout_->is_reference()) return ds;
  for (const auto& block : layout_->blocks) {
    if (block.begin <= ds && ds < block.end) {
      // Signed 64-bit arithmetic lets a negative delta subtract: 0x5420 with -2084 gives 0x4BFC.
      return static_cast<std::uint32_t>(static_cast<std::int64_t>(ds) + block.delta);
    }
  }
  return std::nullopt;
}

std::size_t ExeDgroup::at(std::uint32_t ds, std::size_t count) const {
  // An empty range is treated as one byte for mapping, so its start must still be a mapped
  // address.
  const std::uint64_t n = count == 0 ? 1 : count;
  const std::uint64_t last = std::uint64_t{ds} + n - 1;
  const auto first_here = map(ds);
  bool one_piece = first_here.has_value() && last <= std::numeric_limits<std::uint32_t>::max();
  if (one_piece && !layout_->is_reference()) {
    // Every byte of the range must be mapped by the same distance. Checking the two ends alone
    // would let a range pass over an unmapped gap between two blocks that share their delta.
    const std::int64_t delta = std::int64_t{*first_here} - std::int64_t{ds};
    // Walks block by block to the last byte. In the German floppy layout, 0x30 bytes at 0x33F0
    // start and end in blocks with delta 160, but the cursor stops at 0x33F4, which no block
    // covers, and the range is refused.
    std::uint64_t cursor = ds;
    while (one_piece) {
      const DsBlock* block = nullptr;
      for (const auto& b : layout_->blocks) {
        if (b.begin <= cursor && cursor < b.end) {
          block = &b;
          break;
        }
      }
      one_piece = block != nullptr && block->delta == delta;
      if (!one_piece || last < block->end) break;
      cursor = block->end;
    }
  }
  if (!one_piece) {
    throw FormatError(fmt::format("reference DS:{:#06x} (+{}) is not mapped for the {} build", ds, count, layout_->name));
  }
  return checked(layout_->ds_file + *first_here, count, ds, "reference");
}

std::uint8_t ExeDgroup::u8(std::uint32_t ds) const { return exe_[at(ds, 1)]; }

std::uint16_t ExeDgroup::u16(std::uint32_t ds) const {
  // Asking for both bytes at once ensures they are adjacent in this build too, not split by a
  // change of delta.
  const std::size_t file = at(ds, 2);
  return static_cast<std::uint16_t>(exe_[file] | (exe_[file + 1] << 8));
}

// Takes an address already in this build's own numbering, such as a result of text() or a pointer
// read from its data, so no mapping is applied.
std::size_t ExeDgroup::own(std::uint32_t ds, std::size_t count) const {
  return checked(layout_->ds_file + ds, count, ds, "own");
}

std::size_t ExeDgroup::far(std::uint16_t seg, std::uint16_t off, std::size_t count) const {
  if (exe_.size() <= 9) {
    throw FormatError(fmt::format("far address {:04X}:{:04X}: the file has only {} bytes", seg, off, exe_.size()));
  }
  // Bytes 8 and 9 of the MZ header give its length in 16-byte paragraphs, and segments count from
  // the end of the header. With a header of 0x20 paragraphs, 0010:0005 is at file offset 0x305.
  const std::size_t header_paragraphs = std::size_t{exe_[8]} | std::size_t{exe_[9]} << 8;
  return checked((header_paragraphs + seg) * 16 + off, count, off, "far");
}

std::optional<std::uint32_t> ExeDgroup::text(std::uint32_t ds) const {
  if (layout_->is_reference()) return ds;
  return find_move(layout_->texts, ds);
}

std::optional<std::uint32_t> ExeDgroup::pointer_table(std::uint32_t ds) const {
  if (layout_->is_reference()) return ds;
  return find_move(layout_->pointer_tables, ds);
}

std::size_t ExeDgroup::checked(std::size_t file, std::size_t count, std::uint32_t ds, std::string_view what) const {
  // The start is compared first so that the subtraction cannot wrap; adding file and count instead
  // could overflow.
  if (file <= exe_.size() && exe_.size() - file >= count) return file;
  throw FormatError(fmt::format("{} DS:{:#06x} of the {} build is at file offset {:#x} (+{}), outside the {}-byte file",
                                what, ds, layout_->name, file, count, exe_.size()));
}

}  // namespace vlk::formats
