#pragma once
// The slot folders below the user folder's `saves`, as files on disk: the numbered player slots
// SAV01..SAV40, the three rotating autosave folders AUTO01..AUTO03 and the quick-save folder QUICK
// (the save store that gives their writes to the writer thread is store.hpp). A slot folder
// holds a save folder with its sidecar, the small record SLOT.JSON that the slot lists show
// without loading the game, and THUMB.PNG, a 64 x 60 picture of the map.
//
// A slot is replaced as a whole through the file layer (vlk/core/files.hpp): the new save is
// written into a fresh hidden sibling ".<slot>.new-<writer>-<n>", which then trades names with
// the slot in one step (the old save ends up under the staging name; where the file system cannot
// exchange names, the old one is first moved aside to ".<slot>.old-<writer>-<n>"), and the old one
// is removed. A stop anywhere on the way is repaired by `recover_slot`, which leaves one complete
// folder: the old save when the new one was not in place yet, the new one otherwise. The writer's
// process id and start time in the names keep the repair off the work of another program that
// writes at the same moment, even when a process id has been given to another program since.
//
// The slot list's summary of a slot folder (`read_slot_info`) lives here too.
//
// Free functions without state. Reading never throws: a bad file, or a slot or folder that
// cannot be looked at (no permission on the saves folder or on the slot, no descriptor left),
// gives no record, no picture or a damaged slot with its reason. A slot is written by one
// thread at a time, and repaired only while no write of it runs (the game writes on its writer
// thread, see store.hpp: the lists show a slot being written as the store knows it, and its load
// is carried out once the write has landed). A read of a slot being replaced sees the old save or
// the new one whole.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/user_data.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/save/save_set.hpp>

namespace vlk::app {

enum class SlotKind : std::uint8_t { player = 0, autosave = 1, quick = 2 };

struct SlotId {
  SlotKind kind = SlotKind::player;
  // 1..40 for player slots, 1..3 for autosaves; unused for the quick slot.
  std::uint32_t index = 0;
  bool operator==(const SlotId&) const = default;
};

// The contents of SLOT.JSON.
struct SlotMeta {
  std::string label;     // the player's name for the save; empty for autosaves and quick saves
  std::string map_name;  // the map name of AV.DAT, in the game's 8-bit text
  std::int64_t company_value = 0;
  std::string saved_at;  // utc_timestamp at saving
  std::uint64_t sequence = 0;  // the autosave counter; 0 in player and quick slots
  bool operator==(const SlotMeta&) const = default;
};

// A thumbnail scaled for display: width x height pixels of red, green, blue, row by row from the
// top; 0 x 0 without bytes when none could be read.
struct ThumbRgb {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;
};

// Which autosave folder the next autosave replaces, and the sequence it stores.
struct AutosaveTarget {
  std::uint32_t index = 1;
  std::uint64_t sequence = 1;
  bool operator==(const AutosaveTarget&) const = default;
};

inline constexpr std::string_view kSlotMetaFile = "SLOT.JSON";
inline constexpr std::string_view kSlotThumbFile = "THUMB.PNG";
inline constexpr std::uint32_t kThumbWidth = 64;
inline constexpr std::uint32_t kThumbHeight = 60;
// A SLOT.JSON above this size is not read.
inline constexpr std::uint64_t kSlotMetaSizeLimit = 65536;
// A THUMB.PNG above this size is not read (a 64 x 60 picture takes about 15 KB even unpacked).
inline constexpr std::uint64_t kThumbSizeLimit = 262144;
// Label and map name are cut to this many bytes when read.
inline constexpr std::size_t kSlotTextLimit = 20;

// The colour index of the source picture at (x, y).
using ThumbColour = std::function<std::uint8_t(std::int32_t x, std::int32_t y)>;
// Writes the save set with its sidecar into the folder; the report's issues say what failed.
using SlotWriter = std::function<save::IoReport(const std::filesystem::path& folder)>;

// saves/SAV{:02}, saves/AUTO{:02} or saves/QUICK; the index is not checked.
std::filesystem::path slot_path(const UserDirs& dirs, SlotId id);

// The pretty JSON text of the record, a line feed at the end.
std::string slot_meta_to_json(const SlotMeta& meta);
// None when the text is not a JSON object; bad members read as their defaults. The sequence is
// read over the whole unsigned 64-bit range it is written in (a negative or larger number, or a
// fraction, reads as 0).
std::optional<SlotMeta> slot_meta_from_json(std::string_view text);
// The record of the folder's SLOT.JSON; none when it is missing, too large, not a regular file (a
// link is not followed), cannot be read or is unusable. Never throws.
std::optional<SlotMeta> read_slot_meta(const std::filesystem::path& folder);

// The 64 x 60 RGBA PNG of every second pixel of the source rows 6..125 and columns 0..127,
// coloured from the palette. Throws std::invalid_argument for an empty colour function; the
// encoder's errors pass.
std::vector<std::uint8_t> make_thumbnail_png(const ThumbColour& colour, const formats::Palette& palette);
// The folder's THUMB.PNG scaled to width x height (nearest neighbour); empty when there is none,
// it is not a regular file of at most kThumbSizeLimit bytes (a link is not followed), it is not a
// true-colour 64 x 60 picture, or a size is 0. Never throws.
ThumbRgb read_thumbnail(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height);

// The present UTC time as "YYYY-MM-DDThh:mm:ssZ".
std::string utc_timestamp();
// A stamp of that form as local time "YYYY-MM-DD hh:mm:ss"; empty for anything else.
std::string local_timestamp(std::string_view utc);

// Replaces the slot folder by what `write` puts into a fresh sibling folder, plus SLOT.JSON
// from `meta` and THUMB.PNG from `thumbnail` when they are given (a Classic save passes no meta
// and gets neither). True when the new save is in place; otherwise the slot keeps its previous
// save and the failure text goes to `*error` and the log. Something other than a folder in the
// slot's place (a file, a link) is replaced, never written through.
bool write_slot_atomic(const std::filesystem::path& folder, const SlotWriter& write,
                       const std::optional<SlotMeta>& meta, std::span<const std::uint8_t> thumbnail,
                       std::string* error = nullptr);
// The same with SLOT.JSON's text made beforehand (`slot_meta_to_json`): none gives neither
// SLOT.JSON nor THUMB.PNG. Touches nothing but its arguments and the file system, so it may run
// on a writer thread (one write of a slot at a time).
bool write_slot_files(const std::filesystem::path& folder, const SlotWriter& write,
                      const std::optional<std::string>& meta_json, std::span<const std::uint8_t> thumbnail,
                      std::string* error = nullptr);
// The folder the slot lists read a slot from without repairing it: the slot folder itself, or the
// old save that an interrupted write moved aside when only that is left (the repair before
// loading or writing puts it back under the slot's name). Never throws: where the slot's place
// cannot be looked at, the slot folder itself (whose reading says why).
std::filesystem::path slot_folder_to_read(const std::filesystem::path& folder);
// Finishes or undoes an interrupted write of the slot, this release's or an earlier one's
// ("<slot>.new", "<slot>.old"): a missing slot gets the old save back that was moved aside, when
// that is a real folder (never a file or a link); half-written new folders and old ones whose
// removal was cut short are removed, but only those of writers that are gone. An earlier
// release's "<slot>.old" folder beside a slot that is there is left for the next write of the
// slot, which removes it once the new save is in place. True when anything was repaired or
// removed (a leftover that cannot be removed stays, is logged and counts for nothing). Never
// throws: what cannot be looked at is logged and left for a later repair.
bool recover_slot(const std::filesystem::path& folder);
// What stopped writes (a crash, a kill) left in the saves folder, whatever slot they were
// writing: an old save moved aside from a slot that is missing goes back, every other staging
// leftover of a writer that is gone is removed, each logged. Run once at start, so that nothing
// waits until its slot is written again; folders of other names are never touched.
void sweep_slot_leftovers(const std::filesystem::path& saves);
// A save folder summarised for a slot list.
struct SlotInfo {
  bool used = false;
  std::uint32_t scenario = 0;
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::string name;
  std::int64_t company_value = 0;
  bool modded = false;
  bool vanilla = false;
  bool remake_only = false;
  // The slot holds something that cannot be a save of this program (a file that is a link, a
  // folder or a pipe, too large or missing, an AV.DAT that cannot be decoded, or a file or link in
  // the slot's own place), or cannot be looked at or read: listed as damaged, not loaded, and
  // written over only after a question. `problem` says what is wrong.
  bool damaged = false;
  std::string problem;
};

// How much of the sidecar read_slot_info reads: all its facts (before loading), or for the slot
// lists only the scenario that a remake-only save keeps there (the lists show nothing else of
// it, and a sidecar may hold up to 64 MiB).
enum class SlotFacts : std::uint8_t { all, list };
// A save folder summarised for a slot list; never throws. The files are found as the save-set
// reader finds them, in any letter case; the one it would take must be a regular file (no link),
// within the size of its format, and a used save must have all of them. Only such files are
// read. A link or a file in the slot's own place is damage, too, and so is a slot that cannot be
// looked at, listed or read (no permission on the saves folder or on the slot, no descriptor
// left): its problem is the file layer's message, which names the path and the system's reason.
SlotInfo read_slot_info(const std::filesystem::path& folder, SlotFacts facts = SlotFacts::all);

// What a slot list shows of one slot folder.
struct ListedSlotFolder {
  // The folder read for it: `slot_folder_to_read` of the slot folder.
  std::filesystem::path folder;
  // A folder of its own is in that place (no file, no link, and it could be looked at): only then
  // are its record and picture read.
  bool real_folder = false;
  SlotInfo info;  // read_slot_info with SlotFacts::list
  // Its SLOT.JSON, read when it is a real folder whose row is used or damaged.
  std::optional<SlotMeta> meta;
};
// The row of a slot list for the slot folder, read without repairing anything; never throws.
ListedSlotFolder read_listed_slot(const std::filesystem::path& slot_folder);

// The autosave folder that the next autosave takes, chosen from what the three folders hold now:
// the first free one (nothing there, or a folder without an AV.DAT, found in any letter case as
// the save-set reader finds it), else the one holding the oldest autosave (the lowest sequence of
// SLOT.JSON, 0 without one; the lower number among equals). The sequence goes on from the highest
// one on disk, that of every folder holding a save counted, damaged ones too; at the top of the
// 64-bit range it stays there (never wrapping to 0), and the folders holding the top sequence are
// then told apart by when their SLOT.JSON was written, the oldest taken first. A folder marked in
// `avoid` (its last write failed) is taken only when no other can be. Anything but a folder in a
// folder's place (a file, a link, which is never read through) and a damaged slot, also one that
// cannot be looked at or read, are passed over and named. Repairs and reads the three folders;
// the writer of autosaves calls it before each one. Never throws.
struct AutosaveChoice {
  std::optional<AutosaveTarget> target;  // none: no folder may take an autosave
  struct PassedOver {
    std::uint32_t index = 0;
    std::string why;
  };
  std::vector<PassedOver> passed_over;
};
AutosaveChoice choose_autosave(const UserDirs& dirs, const std::array<bool, 3>& avoid = {});
// The target of `choose_autosave` without folders to avoid; index 0 when no folder may take one.
AutosaveTarget next_autosave(const UserDirs& dirs);
// Whether an autosave is due on entering the month (1..12).
bool autosave_due(AutosaveMode mode, std::uint32_t month) noexcept;

}  // namespace vlk::app
