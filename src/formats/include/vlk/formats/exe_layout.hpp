#pragma once
// The known builds of the game's program file (_.EXE) and their data-segment layouts.
//
// Table addresses are written as reference DS offsets: offsets into the data segment of the
// German CD build. `ExeDgroup` translates such an offset into a file offset of whichever known
// build the player owns.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vlk::formats {

// A stretch of the reference data segment that another build keeps at a fixed distance.
struct DsBlock {
  std::uint16_t begin = 0;  // first reference DS offset of the stretch
  std::uint16_t end = 0;    // first reference DS offset after it (exclusive)
  std::int16_t delta = 0;   // added to a reference offset inside the stretch gives this build's offset
};

// A text or pointer table that a build keeps at a place of its own.
struct DsMove {
  std::uint16_t reference = 0;  // the reference DS offset that names the item
  std::uint16_t here = 0;       // this build's own DS offset; 0 when the build lacks the item
};

// One data-segment layout; constant data.
struct ExeLayout {
  std::string_view id;    // "de-cd", "us-cd", "en-floppy" or "de-floppy"
  std::string_view name;  // label used in messages
  std::size_t ds_file = 0;      // file offset of DS:0
  std::size_t cursor_file = 0;  // file offset of the 16 x 16 mouse pointer (256 mask bytes, 256 image bytes)
  std::span<const DsBlock> blocks;
  std::span<const DsMove> texts;
  std::span<const DsMove> pointer_tables;
  bool english_date = false;

  bool is_reference() const { return blocks.empty(); }
};

// One known build of the program file.
struct KnownExe {
  std::string_view edition;
  std::uint64_t size = 0;   // exact file size in bytes; 0 while not recorded
  std::string_view sha256;  // 64 lower-case hex digits; empty while not recorded
  const ExeLayout* layout = nullptr;

  bool recorded() const { return !sha256.empty(); }
};

// The six known builds, in table order. Rows whose size and digest are not recorded are listed
// but never match a file.
std::span<const KnownExe> known_exes();
// The German CD layout, the fallback of callers that accept an unknown build.
const ExeLayout& reference_exe_layout();

// The layout of the first recorded row with exactly this size and digest (lower case).
const ExeLayout* find_exe_layout(std::uint64_t size, std::string_view sha256,
                                 std::span<const KnownExe> known = known_exes());
// The layout of a whole program file, or null. No digest is computed unless a row has the
// file's length.
const ExeLayout* find_exe_layout(std::span<const std::uint8_t> exe, std::span<const KnownExe> known = known_exes());

// A view of one program file with its build's layout. The caller keeps the bytes alive.
class ExeDgroup {
 public:
  ExeDgroup(std::span<const std::uint8_t> exe, const ExeLayout& layout) : exe_(exe), layout_(&layout) {}

  const ExeLayout& layout() const { return *layout_; }
  std::span<const std::uint8_t> bytes() const { return exe_; }

  // This build's DS offset of a reference DS offset; none when no block holds it.
  std::optional<std::uint32_t> map(std::uint32_t ds) const;
  // File offset of `count` bytes at reference DS `ds`; the range maps as one piece and lies in the file.
  std::size_t at(std::uint32_t ds, std::size_t count) const;
  std::uint8_t u8(std::uint32_t ds) const;
  std::uint16_t u16(std::uint32_t ds) const;
  // File offset of `count` bytes at this build's own DS offset (no translation).
  std::size_t own(std::uint32_t ds, std::size_t count) const;
  // File offset of `count` bytes at the far address seg:off of the program's load image.
  std::size_t far(std::uint16_t seg, std::uint16_t off, std::size_t count) const;
  // This build's DS offset of a text or pointer table that the reference build keeps at `ds`.
  std::optional<std::uint32_t> text(std::uint32_t ds) const;
  std::optional<std::uint32_t> pointer_table(std::uint32_t ds) const;
  // `file` when `count` bytes from there lie inside the file; otherwise throws FormatError.
  std::size_t checked(std::size_t file, std::size_t count, std::uint32_t ds, std::string_view what) const;

 private:
  std::span<const std::uint8_t> exe_;
  const ExeLayout* layout_;
};

}  // namespace vlk::formats
