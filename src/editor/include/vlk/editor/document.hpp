#pragma once
// The editor's document: the model of one map while the map editor works on it. It owns the
// folder's files as a save set, the model built from them (the transport network with its map
// layers, the city, the decoded AV.DAT, the rule options under which player commands run), a
// 16-slot file image regenerated from the model after every change, and the SHA-256 state hash
// over that image, which names a map state in logs, journals, autosaves and exports.
//
// A document comes from a map or save folder, a save set in memory (a package map), a new blank
// map or a cleared copy of another document; it is held by unique pointer and never copied.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/editor/commands.hpp>
#include <vlk/editor/history.hpp>
#include <vlk/editor/journal.hpp>
#include <vlk/editor/result.hpp>
#include <vlk/editor/transport_tools.hpp>
#include <vlk/save/av_codec.hpp>
#include <vlk/save/folder_write.hpp>
#include <vlk/save/json.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/city/city_tables.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/tables.hpp>
#include <vlk/world/game_tables.hpp>

namespace vlk::editor {

// The program-file tables the model needs; built once when the editor starts.
struct Tables {
  sim::transport::Tables transport;
  sim::city::CityTables city;
};

// Where a document's content comes from.
enum class Origin : std::uint8_t {
  blank = 0,         // made from nothing: a new map, a package map, a cleared copy of a blank one
  original = 1,      // read from a map or save folder of the game
  cleared_copy = 2,  // a cleared copy of a document that is not blank
};

std::string_view origin_name(Origin origin) noexcept;

struct Provenance {
  Origin origin = Origin::blank;
  std::string base_sha256;  // the state hash of the opened map the content derives from, or empty
  std::string base_name;    // that map's name as AV.DAT stores it

  // Content from the player's copy of the game: "local only"; otherwise "shareable".
  bool derived_from_original() const noexcept { return origin != Origin::blank; }
  bool operator==(const Provenance&) const = default;
};

// One catalogue use count that saving repaired.
struct DcRepair {
  std::size_t index = 0;
  std::uint16_t stored = 0;
  std::uint16_t recount = 0;
  bool operator==(const DcRepair&) const = default;
};

// Folders, save sets and undo data that cannot become a model.
class EditorError : public std::runtime_error {
 public:
  explicit EditorError(const std::string& message) : std::runtime_error(message) {}
};

// The outcome of a dry run: the command's result and the map cells it would change.
struct CommandPreview {
  Result result;
  std::vector<MapCell> cells;
};

// What `save`, `write_copy`, `execute`, `undo` and `redo` report once a failed restore has left
// the model out of step with its files.
inline constexpr std::string_view kInconsistentText = "the document is inconsistent after a failed restore; reopen it";

// The state hash: SHA-256 of the 16 slots concatenated in slot order, 64 lower-case hex digits.
std::string hash_of(const FileImage& image);

// The editor's tables from the program file's tables; logs a warning when either set is
// incomplete (commands then read zeros) and returns them in any case.
Tables tables_from_game(const world::GameTables& game);

class Document {
 public:
  // The history budget of every document.
  static constexpr HistoryLimits kHistoryLimits{268435456, 200};

  // A map or save folder, read through one files::FolderRead (a write stopped in it is read as
  // finished); fills `report`. Throws EditorError "{folder} cannot be opened: {why}" (a refused
  // read's reason among them) and the model's errors.
  static std::unique_ptr<Document> open(const std::filesystem::path& folder, const Tables& tables,
                                        save::IoReport& report);
  // The same through a read of the folder that the caller holds.
  static std::unique_ptr<Document> open(const files::FolderRead& read, const Tables& tables, save::IoReport& report);
  // A save set in memory (a package map); `source` names it in messages, `info` (when an object)
  // becomes the map info. A sidecar of the set is dropped. Throws EditorError.
  static std::unique_ptr<Document> open_set(save::SaveSet set, const Tables& tables, std::string_view source,
                                            const save::Json& info);
  // A new blank map for MAPnn slot `profile` (1..10) named `name` (at most 16 printable ASCII
  // characters). Throws EditorError.
  static std::unique_ptr<Document> create_blank(const Tables& tables, unsigned profile, std::string_view name);
  // A new map with the source's map files and tables and its content removed.
  static std::unique_ptr<Document> create_cleared_copy(const Document& source);

  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  Document(Document&&) = delete;
  Document& operator=(Document&&) = delete;
  ~Document();

  const sim::transport::Network& network() const noexcept { return *net_; }
  const sim::transport::MapLayers& map() const noexcept { return net_->map; }
  const save::AvImage& av() const noexcept { return av_; }
  const sim::city::City& city() const noexcept { return *city_; }
  const sim::RuleOptions& rules() const noexcept { return rules_; }
  const Provenance& provenance() const noexcept { return provenance_; }
  const FileImage& files() const noexcept { return image_; }
  const std::string& state_hash() const noexcept { return hash_; }
  const std::string& saved_hash() const noexcept { return saved_hash_; }
  const std::string& opened_hash() const noexcept { return opened_hash_; }
  const std::filesystem::path& source() const noexcept { return source_; }
  const save::Json& map_info() const noexcept { return map_info_; }
  const History& history() const noexcept { return history_; }
  const Journal& journal() const noexcept { return journal_; }
  const std::vector<DcRepair>& dc_repairs() const noexcept { return dc_repairs_; }
  bool is_save() const noexcept { return set_.is_save(); }
  // The map name as AV.DAT stores it (the game's code page), and converted to UTF-8.
  std::string name() const;
  std::string display_name() const;
  // Unsaved changes: the image left the last saved state, or the map info changed.
  bool dirty() const noexcept { return hash_ != saved_hash_ || info_dirty_; }
  // Not the state it was opened in (new maps and cleared copies always are).
  bool edited() const noexcept { return opened_hash_.empty() || opened_hash_ != hash_; }
  bool unlimited_catalogue() const noexcept { return net_->map.unlimited_catalogue; }
  // The catalogue holds more rows than the game's files: only this program can load the map.
  bool remake_only_catalogue() const noexcept { return net_->map.extended(); }

  // A document read from a copy of its map (the map's autosave): `hash` is the state the map was
  // last saved in, empty for a map never saved. The document is dirty until it is saved or back
  // in that state.
  void set_saved_hash(std::string hash) { saved_hash_ = std::move(hash); }
  // Replaces the map info (an object; anything else is logged and ignored). The state hash does
  // not change.
  void set_map_info(save::Json info);
  // ---- commands, transactions, undo ----
  // Journals the command, runs it (in an implicit transaction of its own when none is open),
  // rebuilds the image and, outside an explicit transaction, stores a changing command as one undo
  // step. Refusals come back in the result; what an executor or the rebuild throws rolls the open
  // transaction back and is passed on. Throws EditorError when the document is inconsistent.
  Result execute(const Command& command);
  // A dry run on copies of the network, city, game state and rule options: nothing is changed or
  // journaled. `layers`, when given, receives the map layers as they would be afterwards.
  CommandPreview try_command(const Command& command) const;
  CommandPreview try_command(const Command& command, sim::transport::MapLayers* layers) const;
  // Opens a transaction, or one more nesting level (whose label only the journal keeps).
  void begin(std::string label);
  // Closes one level; the outermost close stores everything since `begin` as one undo step.
  // False (logged) without a transaction.
  bool commit();
  // Throws the whole open transaction away, whatever its depth. False (logged) without one.
  bool rollback();
  bool in_transaction() const noexcept { return depth_ > 0; }
  int transaction_depth() const noexcept { return depth_; }
  // The open transaction's label; empty when none is open.
  const std::string& transaction_label() const noexcept { return txn_.label; }
  // One history step back or forward; false (logged) inside a transaction, at the end of the
  // history, or when the step's data does not fit. Throw EditorError when inconsistent.
  bool undo();
  bool redo();
  bool can_undo() const noexcept { return depth_ == 0 && history_.can_undo(); }
  bool can_redo() const noexcept { return depth_ == 0 && history_.can_redo(); }
  // A restore failed: the model no longer matches any file image, and nothing may be saved.
  bool inconsistent() const noexcept { return inconsistent_; }

  // ---- saving ----
  // Saves into the folder, repairing land class and catalogue counters of an edited map first.
  // An unchanged map saved into its own folder is not rewritten (empty report). The set's files
  // are written into the folder among its other entries, which stay but for the files that
  // would make it the other kind of folder (save::write_into_folder): a write that fails before
  // its files take their names leaves the folder as it was, with the reason in the report. A
  // report without issues marks the document saved; a failed write leaves it dirty. Never throws
  // for I/O. `options` go to the write: a guard that looks at the folder under its lock, and how
  // long to wait while another program writes into it (a refusal sets `refused`: `guard`, or
  // `busy` for the wait).
  save::IoReport save(const std::filesystem::path& folder, const save::WriteOptions& options = {});
  // Writes `written_set` into the folder as `save` does, with `extra` files beside it (the
  // autosave's journal and record), without marking the document saved (autosave, exports).
  save::IoReport write_copy(const std::filesystem::path& folder, std::span<const save::NamedFile> extra = {},
                            const save::WriteOptions& options = {});
  // The file set as `write_copy` writes it: the document's own set brought up to date, and for
  // an edited map a copy with recomputed land class and recounted catalogue counters.
  save::SaveSet written_set();
  // The document as a save set for starting a game from the map; repairs nothing.
  save::SaveSet to_save_set() const;
  // The state hash a document would have for these files.
  static std::string files_hash(const save::SaveSet& set);
  // The document's (key, value) lines for a crash report.
  std::vector<std::pair<std::string, std::string>> crash_info() const;

  // Switches the unlimited cell catalogue. Switching off an extended catalogue compacts it into
  // the game's 511 rows as one undo step "compact catalogue"; refused inside a transaction and
  // when the stacks in use do not fit.
  Result set_unlimited_catalogue(bool on);

 private:
  Document(const Tables& tables, save::SaveSet set);

  // Builds the model from `set_` and the image from the model. Throws EditorError.
  void load_model();
  // The image and the state hash from the model.
  void refresh_image();
  // The subsidiary table between the city and AV.DAT's raw bytes.
  void sync_city_to_av();
  void load_city_from_av();
  // The city's derived data for the current map; the document's game state stays as it is.
  void rebuild_derived();
  // Brings the save set up to date with the model, with the sidecar's "map" section.
  void sync_set();
  // Dispatches a command to its executor.
  Result run(const Command& command);
  // The document's own executors.
  Result run_own(const SetHeight& command);
  Result run_own(const SetCellSprite& command);
  Result run_own(const SetTrackSprite& command);
  Result run_own(const SetBuildingState& command);
  Result run_own(const SetMapName& command);
  Result run_own(const SetScenarioProfile& command);
  Result run_own(const SetStartCamera& command);
  Result run_own(const SetLoan& command);
  Result run_own(const SetStammkapital& command);
  Result run_own(const SetEconomyIndex& command);
  // Rebuilds the whole model from a file image. Throws EditorError (and marks the document
  // inconsistent) when the image does not load.
  void restore(const FileImage& image);
  // Throws EditorError when a failed restore left the document inconsistent.
  void require_consistent() const;
  // Recomputes the land class of every block; whether MR changed.
  bool recompute_landclass();
  // Sets DC (and DCX) to a fresh recount; the counts that differed in the game's 512 rows.
  static std::vector<DcRepair> repair_catalogue_counts(sim::transport::MapLayers& layers);

  std::unique_ptr<sim::transport::Network> net_;
  std::unique_ptr<sim::city::City> city_;
  save::AvImage av_;
  save::SaveSet set_;
  sim::RuleOptions rules_;
  Provenance provenance_;
  save::Json map_info_ = save::Json::object();
  bool info_dirty_ = false;
  std::vector<DcRepair> dc_repairs_;
  FileImage image_;
  std::string hash_;
  std::string saved_hash_;
  std::string opened_hash_;
  std::filesystem::path source_;
  FileImage txn_base_;
  int depth_ = 0;
  Step txn_;
  History history_{kHistoryLimits};
  Journal journal_;
  bool inconsistent_ = false;

  friend struct DocumentAccess;
};

// Puts image slot 15 (the extra buses' JSON) into the set's sidecar as "extra_buses", or erases
// that member when the slot is empty.
void store_extra_buses(save::SaveSet& set, const FileImage& image);

}  // namespace vlk::editor
