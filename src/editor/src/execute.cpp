// Command execution on a document: the journal entry, the implicit or explicit transaction, the
// dispatch to the executors, the document's own executors, player commands, dry runs, and undo,
// redo and rollback, which all rebuild the model from a file image.
#include <vlk/editor/document.hpp>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/catalogue.hpp>
#include <vlk/editor/super_project.hpp>
#include <vlk/editor/template.hpp>
#include <vlk/editor/tower.hpp>
#include <vlk/editor/vehicle_tools.hpp>
#include <vlk/save/sidecar_sections.hpp>
#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/movement.hpp>

namespace vlk::editor {

namespace {

using sim::transport::MapLayers;
using sim::transport::Network;

// Longest command text a log line carries.
constexpr std::size_t kLogText = 512;
// Equal bytes closer than this join one undo run.
constexpr std::size_t kDiffGap = 8;
// Whole units, before the factor of 4 that the loan and stammkapital executors apply: 100000000
// becomes 400000000, and even five loan slots at this maximum sum to 2000000000, which still fits
// a signed 32-bit total.
constexpr std::int64_t kMaxAmount = 100000000;

// AV.DAT offsets of the start camera's words (two windows each).
constexpr std::size_t kCameraX = 62;
constexpr std::size_t kCameraY = 66;
constexpr std::size_t kCameraZoom = 84;
constexpr std::size_t kCameraLevel = 92;

// Command text, labels and exception messages pass through here before they are logged, so one
// long name cannot flood a log line.
std::string shown(std::string_view text) { return log::untrusted(text, kLogText); }

// The cast turns a negative coordinate into a huge number (-1 becomes 4294967295), so a single
// comparison per axis rejects both ends. Executors that index a layer through cell_index call this
// first.
bool on_map(std::int32_t x, std::int32_t y) noexcept {
  return static_cast<std::uint32_t>(x) < MapLayers::kSide && static_cast<std::uint32_t>(y) < MapLayers::kSide;
}

// 0 <= value <= max, checked as an unsigned value so that negative numbers fail.
bool within(std::int32_t value, std::uint32_t max) noexcept { return static_cast<std::uint32_t>(value) <= max; }

// Row by row: cell (3, 2) lies at 2 * kSide + 3. There is no range check here; a negative
// coordinate would wrap to an index far outside the layer.
std::size_t cell_index(std::int32_t x, std::int32_t y) noexcept {
  return static_cast<std::size_t>(y) * MapLayers::kSide + static_cast<std::size_t>(x);
}

// The cast keeps the low 16 bits without complaint, so callers check the range first; the largest
// value passed in this way is 127.
void put_av_word(save::AvImage& av, std::size_t offset, std::int32_t value) {
  av.set_word(offset, static_cast<std::uint16_t>(value));
}

// A player command on a target: admission, the free run and the translation of its refusal.
Result run_sim(const sim::cmd::Command& command, const sim::cmd::Target& target) {
  // Admission comes before apply, so a command the editor does not offer never reaches the target,
  // whether that is the live model or a trial.
  if (!allowed_in_editor(command)) {
    return refuse(Refusal::not_in_editor,
                  fmt::format("'{}' changes no map content and is not available in the editor", sim::cmd::name(command)));
  }
  const sim::cmd::Result sim = sim::cmd::apply(command, target, true);
  if (sim.reason == sim::cmd::Reason::none) {
    // The simulation's own result travels along on success as well as on refusal, so the caller
    // can read its details in either case.
    Result ok;
    ok.sim = sim;
    return ok;
  }
  Result result;
  result.sim = sim;
  // This pair of message numbers is reported as a full catalogue, with a message built from the
  // target's map; target.net must therefore be set. Other refusals keep their reason, both message
  // numbers and the code in the text.
  if (sim.message_a == 0x23 && sim.message_b == 0xD1) {
    result.refusal = Refusal::catalogue_full;
    result.message = catalogue_full_message(target.net->map, sim::cmd::to_string(command));
  } else {
    result.refusal = Refusal::sim_refused;
    result.message = fmt::format("{}: refused ({}, message {:#x}/{:#x}, code {})", sim::cmd::to_string(command),
                                 sim::cmd::reason_name(sim.reason), sim.message_a, sim.message_b, sim.code);
  }
  return result;
}

// Translates the outcome of a terrain edit into the refusal kinds shared by the other executors,
// keeping the plan's message.
Result from_terrain(const terrain::Plan& plan) {
  switch (plan.outcome) {
    case terrain::Outcome::ok:
      return Result{};
    case terrain::Outcome::invalid_argument:
      return refuse(Refusal::invalid_argument, plan.message);
    case terrain::Outcome::occupied:
      return refuse(Refusal::occupied, plan.message);
    case terrain::Outcome::catalogue_full:
      return refuse(Refusal::catalogue_full, plan.message);
    case terrain::Outcome::conflict:
      return refuse(Refusal::terrain_conflict, plan.message);
  }
  // Reached only by an outcome that matches no case above. The switch has no default, which lets a
  // compiler warn when an enumerator is added without a translation.
  return refuse(Refusal::invalid_argument, plan.message);
}

// The commands that have a dry run, on a trial's copies.
Result dry_run(const Command& command, sim::city::Trial& trial, const sim::RuleOptions& rules) {
  // The target points into the trial's copies, so the same executors that change the live model in
  // run() work on the trial here.
  const sim::cmd::Target target{&trial.state, &rules, &trial.net, &trial.city, nullptr, nullptr};
  // The branch is picked at compile time. A command type missing from this chain still compiles
  // and is refused at run time, as SetHeight or TerrainEdit are; a new command that should have a
  // preview needs its own branch here as well as in run().
  return std::visit(
      [&](const auto& c) -> Result {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, SimCommand>) {
          return run_sim(c.command, target);
        } else if constexpr (std::is_same_v<T, SetPortal> || std::is_same_v<T, SetTrackPiece> ||
                             std::is_same_v<T, SetStopName> || std::is_same_v<T, RepairJunctions>) {
          return detail::run_transport(c, trial.net);
        } else if constexpr (std::is_same_v<T, SetVehicleName>) {
          return detail::run_vehicle(c, target);
        } else if constexpr (std::is_same_v<T, SetJunctionChoice>) {
          return detail::run_vehicle(c, trial.net);
        } else if constexpr (std::is_same_v<T, SetSuperProject> || std::is_same_v<T, ClearSuperProject>) {
          return detail::run_super_project(c, trial.net, trial.state);
        } else if constexpr (std::is_same_v<T, SetTower> || std::is_same_v<T, RemoveTower>) {
          return detail::run_tower(c, trial.city);
        } else {
          return refuse(Refusal::invalid_argument, fmt::format("{}: no dry run for this command", T::kName));
        }
      },
      command);
}

}  // namespace

// ---- execute and dispatch ----

void Document::require_consistent() const {
  // restore() raises the flag and lowers it after a full rebuild. A restore that threw halfway
  // therefore blocks further commands, undo and redo, which would otherwise work on a half-loaded
  // model.
  if (inconsistent_) throw EditorError(std::string(kInconsistentText));
}

// Runs one command against the live model and brings the derived data and the file image up to
// date. Outside a transaction the command gets one of its own and becomes a single undo step;
// inside one it adds to the open step, and commit() computes the diff.
Result Document::execute(const Command& command) {
  require_consistent();
  const std::string text = shown(to_string(command));
  VLK_LOG_SCOPE("Document::execute", "cmd={} depth={}", text, depth_);
  // Written before the command runs, so the journal also holds commands that are refused or throw.
  journal_.append(JournalEntry{JournalOp::command, {}, command});
  const bool implicit = depth_ == 0;
  if (implicit) {
    // The whole file image is kept as the base: the undo data is the difference from it, and a
    // throwing command is reverted to it.
    txn_base_ = image_;
    txn_ = Step{std::string(editor::name(command)), {}, {}};
    depth_ = 1;
  }
  Result result;
  try {
    result = run(command);
  } catch (...) {
    VLK_LOG_ERROR("editor.cmd", "{} threw; the transaction is rolled back", text);
    // A throw ends the whole transaction, explicit and nested levels included. If two commands
    // succeeded after begin() and the third throws, all three are reverted, and a later commit()
    // finds depth 0 and returns false. Should restore() throw too, its exception replaces the
    // original one.
    depth_ = 0;
    const FileImage base = std::exchange(txn_base_, FileImage{});
    txn_ = Step{};
    restore(base);
    throw;
  }
  // Done for refused commands too, so that image_ describes the model as the executor left it.
  // Derived data comes first, as in restore().
  rebuild_derived();
  refresh_image();
  if (result.ok()) {
    // The step lists successful commands only, with their full text instead of the shortened log
    // form.
    txn_.commands.push_back(to_string(command));
    VLK_LOG_DEBUG("editor.cmd", "{}: ok", text);
  } else {
    // A refusal does not close an explicit transaction; the caller decides between going on,
    // commit() and rollback().
    VLK_LOG_WARN("editor.cmd", "{} ({})", shown(result.message), refusal_name(result.refusal));
  }
  if (implicit) {
    depth_ = 0;
    std::vector<FileDiff> diffs = diff(txn_base_, image_, kDiffGap);
    // A command that succeeds without changing a byte, such as setting a height to its present
    // value, leaves no undo step.
    if (!diffs.empty()) {
      txn_.diffs = std::move(diffs);
      history_.push(std::exchange(txn_, Step{}));
    }
    txn_ = Step{};
    txn_base_ = FileImage{};
  }
  return result;
}

// Sends the command to its executor on the live model. Types not named in the chain go to a
// run_own overload, so a new command without an executor fails to compile here, while dry_run
// would merely refuse it.
Result Document::run(const Command& command) {
  return std::visit(
      [this](const auto& c) -> Result {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, SimCommand>) {
          return run_sim(c.command, sim::cmd::Target{&av_.state, &rules_, net_.get(), city_.get(), nullptr, nullptr});
        } else if constexpr (std::is_same_v<T, SetCellStack> || std::is_same_v<T, SetCropStage> ||
                             std::is_same_v<T, SetMaterialPile> || std::is_same_v<T, PlaceFactory> ||
                             std::is_same_v<T, AddSubsidiary> || std::is_same_v<T, RemoveSubsidiary>) {
          return detail::run_catalogue(c, *city_);
        } else if constexpr (std::is_same_v<T, TerrainEdit>) {
          return from_terrain(terrain::apply(net_->map, c));
        } else if constexpr (std::is_same_v<T, SetPortal> || std::is_same_v<T, SetTrackPiece> ||
                             std::is_same_v<T, SetStopName> || std::is_same_v<T, RepairJunctions>) {
          return detail::run_transport(c, *net_);
        } else if constexpr (std::is_same_v<T, SetTower> || std::is_same_v<T, RemoveTower>) {
          return detail::run_tower(c, *city_);
        } else if constexpr (std::is_same_v<T, SetVehicleName>) {
          return detail::run_vehicle(c, sim::cmd::Target{&av_.state, &rules_, net_.get(), city_.get(), nullptr, nullptr});
        } else if constexpr (std::is_same_v<T, SetJunctionChoice>) {
          return detail::run_vehicle(c, *net_);
        } else if constexpr (std::is_same_v<T, SetSuperProject> || std::is_same_v<T, ClearSuperProject>) {
          return detail::run_super_project(c, *net_, av_.state);
        } else {
          return run_own(c);
        }
      },
      command);
}

// ---- the document's own executors ----

Result Document::run_own(const SetHeight& c) {
  if (!on_map(c.x, c.y) || !within(c.height, 63)) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("set_height ({}, {}) = {}: cell outside the map or height outside 0..63", c.x, c.y, c.height));
  }
  std::uint8_t& byte = net_->map.mh[cell_index(c.x, c.y)];
  // The height occupies the low six bits; the top two belong to something else and must survive.
  // With a byte of 0xC5 and height 10 the result is 0xC0 | 0x0A = 0xCA.
  byte = static_cast<std::uint8_t>((byte & 0xC0u) | static_cast<unsigned>(c.height));
  return Result{};
}

Result Document::run_own(const SetCellSprite& c) {
  if (!on_map(c.x, c.y) || !within(c.level, 15) || !within(c.sprite, 255)) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("set_cell_sprite ({}, {}) L{} = {:#x}: outside the map, levels 0..15 or sprites 0..255",
                              c.x, c.y, c.level, c.sprite));
  }
  // Arguments are already checked, so a false return is reported as a full catalogue: the cell
  // needs a stack type for which there is no room.
  if (!net_->map.set_cell_sprite(c.x, c.y, c.level, static_cast<std::uint8_t>(c.sprite))) {
    return refuse(Refusal::catalogue_full,
                  fmt::format("set_cell_sprite ({}, {}) L{} = {:#x}: the cell catalogue is full ({} of 511 types in use)",
                              c.x, c.y, c.level, c.sprite, net_->map.used_cell_types()));
  }
  return Result{};
}

Result Document::run_own(const SetTrackSprite& c) {
  // Track levels end at 11, whereas cell sprites go up to level 15.
  if (!on_map(c.x, c.y) || !within(c.level, 11) || !within(c.sprite, 255)) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("set_track_sprite ({}, {}) L{} = {:#x}: outside the map, levels 0..11 or sprites 0..255",
                              c.x, c.y, c.level, c.sprite));
  }
  if (!net_->map.set_track_sprite(c.x, c.y, c.level, static_cast<std::uint8_t>(c.sprite))) {
    return refuse(Refusal::catalogue_full, fmt::format("set_track_sprite ({}, {}) L{} = {:#x}: the track catalogue is full",
                                                       c.x, c.y, c.level, c.sprite));
  }
  return Result{};
}

Result Document::run_own(const SetBuildingState& c) {
  if (!on_map(c.x, c.y) || !within(c.value, 255)) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("set_building_state ({}, {}) = {}: outside the map or not a byte", c.x, c.y, c.value));
  }
  // The byte goes straight into the layer with no catalogue involved, so nothing can be refused
  // after the range check.
  net_->map.ma[cell_index(c.x, c.y)] = static_cast<std::uint8_t>(c.value);
  return Result{};
}

// The name is typed text: it is stored as the game's name input would store it (capitals), so
// that every place that shows, writes or reads it back reads the same name.
Result Document::run_own(const SetMapName& c) {
  const detail::StorableName name = detail::storable_map_name(c.name);
  // An empty problem text means the name can be stored; otherwise it says why not, and the
  // document is left untouched.
  if (!name.problem.empty()) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("set_map_name \"{}\": {}", log::untrusted(c.name, 64), name.problem));
  }
  detail::write_av_name(std::span<std::uint8_t>(av_.raw), name.text);
  return Result{};
}

Result Document::run_own(const SetScenarioProfile& c) {
  if (c.slot < 1 || c.slot > 10) {
    return refuse(Refusal::invalid_argument, fmt::format("set_scenario_profile {}: the slot is 1..10", c.slot));
  }
  // The profile is held twice, as the first AV.DAT word and in the city's state. Both must change
  // together, or the city would disagree with the file until the next reload.
  put_av_word(av_, 0, c.slot);
  city_->state.scenario = static_cast<std::uint16_t>(c.slot);
  return Result{};
}

Result Document::run_own(const SetStartCamera& c) {
  if (!within(c.window, 1) || !within(c.x, 127) || !within(c.y, 127) || c.zoom < 1 || c.zoom > 2 ||
      !within(c.level, 15)) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("set_start_camera window {} ({}, {}) zoom {} level {}: window 0..1, cell 0..127, zoom "
                              "1..2, level 0..15",
                              c.window, c.x, c.y, c.zoom, c.level));
  }
  // The two windows' words lie side by side, two bytes each. Window 1 gives w = 2, so x goes to
  // offset 64, y to 68, zoom to 86 and level to 94.
  const std::size_t w = 2 * static_cast<std::size_t>(c.window);
  put_av_word(av_, kCameraX + w, c.x);
  put_av_word(av_, kCameraY + w, c.y);
  put_av_word(av_, kCameraZoom + w, c.zoom);
  put_av_word(av_, kCameraLevel + w, c.level);
  return Result{};
}

Result Document::run_own(const SetLoan& c) {
  // The order matters: days_in_month is asked only after year and month have passed their ranges.
  // A date such as 31 April fails at the last test.
  const bool date_ok = c.year >= 1 && c.year <= 999 && c.month >= 1 && c.month <= 12 && c.day >= 1 &&
                       static_cast<unsigned>(c.day) <=
                           sim::days_in_month(static_cast<unsigned>(c.year), static_cast<unsigned>(c.month));
  // The date and rate are checked even when the amount is 0, so clearing a slot also needs a valid
  // date.
  if (!within(c.slot, 4) || !within(c.amount, kMaxAmount) || !within(c.rate, 1000) || !date_ok) {
    return refuse(Refusal::invalid_argument,
                  fmt::format("set_loan slot {} amount {} rate {} due {}-{}-{}: slot 0..4, amount 0..{}, rate 0..1000, "
                              "a calendar date in years 1..999",
                              c.slot, c.amount, c.rate, c.year, c.month, c.day, kMaxAmount));
  }
  sim::GameState& state = av_.state;
  sim::Loan& loan = state.loan_slots[static_cast<std::size_t>(c.slot)];
  // An amount of 0 empties the slot completely, due date and rate included.
  if (c.amount == 0) {
    loan = sim::Loan{};
  } else {
    // Money is stored as four times the entered amount: 25000 becomes 100000.
    loan.amount = 4 * c.amount;
    // The date is packed as year, month and day from high to low, so later dates are larger
    // numbers. 12 March 950 gives 950 * 65536 + 3 * 256 + 12 = 62259980.
    loan.due = static_cast<std::uint32_t>(c.year) * 65536u + static_cast<std::uint32_t>(c.month) * 256u +
               static_cast<std::uint32_t>(c.day);
    loan.rate = static_cast<std::uint16_t>(c.rate);
  }
  // The total is added up afresh from the slots, which keeps it in step with them after a change
  // or a clearing; 64 bits hold the running sum.
  std::int64_t sum = 0;
  for (const sim::Loan& slot : state.loan_slots) sum += slot.amount;
  state.loans = static_cast<std::int32_t>(sum);
  return Result{};
}

Result Document::run_own(const SetStammkapital& c) {
  if (!within(c.amount, kMaxAmount)) {
    return refuse(Refusal::invalid_argument, fmt::format("set_stammkapital {}: 0..{}", c.amount, kMaxAmount));
  }
  // Stored with the same factor of 4 as the loans.
  av_.state.stammkapital = 4 * c.amount;
  return Result{};
}

Result Document::run_own(const SetEconomyIndex& c) {
  if (c.value < 5 || c.value > 220) {
    return refuse(Refusal::invalid_argument, fmt::format("set_economy_index {}: 5..220", c.value));
  }
  av_.state.economy_index = static_cast<std::int16_t>(c.value);
  return Result{};
}

// ---- dry runs ----

CommandPreview Document::try_command(const Command& command) const { return try_command(command, nullptr); }

// Runs the command on a trial copy and reports the outcome with the cells that differ from the
// live map. Journal, history and transaction are not involved, and the trial is freed on return; a
// caller that wants the resulting map passes layers to receive it.
CommandPreview Document::try_command(const Command& command, MapLayers* layers) const {
  const std::unique_ptr<sim::city::Trial> trial = sim::city::make_trial(*city_, av_.state);
  const sim::RuleOptions rules = rules_;
  CommandPreview preview;
  preview.result = dry_run(command, *trial, rules);
  // The comparison runs whatever the outcome, so the result must be consulted before the cells are
  // taken as a success.
  preview.cells = changed_cells(net_->map, trial->net.map);
  if (layers != nullptr) *layers = trial->net.map;
  return preview;
}

// ---- transactions ----

void Document::begin(std::string label) {
  VLK_LOG_SCOPE("Document::begin", "label={} depth={}", shown(label), depth_);
  // The label is copied here because the outermost level moves it into the step below. A nested
  // begin() leaves its label in the journal alone.
  journal_.append(JournalEntry{JournalOp::begin, label, Command{}});
  // Only the outermost level takes the base image and starts a step; nested levels just count.
  if (depth_++ == 0) {
    txn_base_ = image_;
    txn_ = Step{std::move(label), {}, {}};
  }
}

bool Document::commit() {
  if (depth_ == 0) {
    VLK_LOG_WARN("editor", "commit without a transaction");
    return false;
  }
  journal_.append(JournalEntry{JournalOp::commit, {}, Command{}});
  // An inner commit merely steps out one level. After begin, begin, commit, commit the history
  // gains one step at most, from the last call.
  if (--depth_ > 0) return true;
  const std::string label = shown(txn_.label);
  VLK_LOG_SCOPE("Document::commit", "label={} commands={}", label, txn_.commands.size());
  // image_ is current at this point because execute() refreshes it after each command.
  std::vector<FileDiff> diffs = diff(txn_base_, image_, kDiffGap);
  txn_base_ = FileImage{};
  if (diffs.empty()) {
    VLK_LOG_DEBUG("editor", "transaction '{}' changed nothing; no undo step", label);
  } else {
    txn_.diffs = std::move(diffs);
    VLK_LOG_DEBUG("editor", "transaction '{}': {} commands, {} files changed, {} bytes of undo data", label,
                  txn_.commands.size(), txn_.diffs.size(), txn_.bytes());
    // The push empties txn_, so the log line with its counts has to come first.
    history_.push(std::exchange(txn_, Step{}));
  }
  txn_ = Step{};
  return true;
}

bool Document::rollback() {
  if (depth_ == 0) {
    VLK_LOG_WARN("editor", "rollback without a transaction");
    return false;
  }
  VLK_LOG_SCOPE("Document::rollback", "label={} commands={}", shown(txn_.label), txn_.commands.size());
  journal_.append(JournalEntry{JournalOp::rollback, {}, Command{}});
  // Unlike commit(), this leaves all nesting levels at once; an outer commit() or rollback() that
  // follows finds no transaction and returns false.
  depth_ = 0;
  const FileImage base = std::exchange(txn_base_, FileImage{});
  txn_ = Step{};
  // The rebuild is skipped when the image still equals the base, for instance when no command ran.
  if (image_ != base) restore(base);
  return true;
}

// ---- undo and redo ----

bool Document::undo() {
  require_consistent();
  // Stepping through history now would pull the image away from the base the open transaction will
  // be compared with.
  if (depth_ != 0) {
    VLK_LOG_WARN("editor", "undo refused inside the transaction '{}'", shown(txn_.label));
    return false;
  }
  // This call already moves the history cursor; a null step means there is nothing to undo.
  const Step* step = history_.undo();
  if (step == nullptr) return false;
  const std::string label = shown(step->label);
  VLK_LOG_SCOPE("Document::undo", "label={} cursor={}", label, history_.cursor());
  // The diffs are applied to a copy, so data that does not fit leaves the model and image_ as they
  // were. The cursor is then moved back to match.
  FileImage image = image_;
  if (!apply(image, step->diffs, false)) {
    (void)history_.redo();
    VLK_LOG_ERROR("editor", "undo of '{}' failed: its data does not fit the current state", label);
    return false;
  }
  restore(image);
  // Recorded only after restore() has returned; an undo that failed or threw leaves no journal
  // entry.
  journal_.append(JournalEntry{JournalOp::undo, {}, Command{}});
  VLK_LOG_DEBUG("editor", "undo '{}': hash {}", label, hash_);
  return true;
}

bool Document::redo() {
  require_consistent();
  if (depth_ != 0) {
    VLK_LOG_WARN("editor", "redo refused inside the transaction '{}'", shown(txn_.label));
    return false;
  }
  // Mirror image of undo(): the cursor moves forward, the diffs are applied in the other
  // direction, and a misfit steps the cursor back.
  const Step* step = history_.redo();
  if (step == nullptr) return false;
  const std::string label = shown(step->label);
  VLK_LOG_SCOPE("Document::redo", "label={} cursor={}", label, history_.cursor());
  FileImage image = image_;
  if (!apply(image, step->diffs, true)) {
    (void)history_.undo();
    VLK_LOG_ERROR("editor", "redo of '{}' failed: its data does not fit the current state", label);
    return false;
  }
  restore(image);
  journal_.append(JournalEntry{JournalOp::redo, {}, Command{}});
  VLK_LOG_DEBUG("editor", "redo '{}': hash {}", label, hash_);
  return true;
}

// ---- restore ----

void Document::restore(const FileImage& image) {
  // Cleared again only when the model has been rebuilt completely.
  inconsistent_ = true;
  // Failures are logged in detail where they occur and then leave through this one exception, with
  // inconsistent_ still set.
  const auto fail = [] { throw EditorError("undo data does not fit the document (see the log)"); };
  MapLayers& map = net_->map;
  // Each image index stands for a fixed file, and the argument order is not the index order: 4
  // comes after 6, and 11 before 9. The chain stops at the first loader that fails, when earlier
  // ones have already replaced their part of the model.
  const bool loaded = map.load_raw(image[0], image[1], image[2], image[3], image[5], image[6], image[4]) &&
                      map.load_extension(image[13]) && map.load_piece_bytes(image[14]) &&
                      net_->load_records(image[11], image[9], image[10], image[7], image[8]);
  if (!loaded) {
    VLK_LOG_FATAL("editor", "restore: buffer sizes changed; the document is inconsistent");
    fail();
  }
  // An empty entry means there are no extra buses to read. Otherwise they are applied to the
  // network after its records have been loaded.
  if (!image[15].empty()) {
    try {
      const save::Json extra =
          save::Json::parse(std::string_view(reinterpret_cast<const char*>(image[15].data()), image[15].size()));
      save::apply_extra_buses(extra, *net_, nullptr);
    } catch (const std::exception& e) {
      VLK_LOG_FATAL("editor", "restore: the extra buses cannot be read: {}", shown(e.what()));
      fail();
    }
  }
  try {
    // The decoded value is assigned only if decoding succeeds, so a throw leaves the previous av_
    // in place, though the map and network are already the new ones.
    av_ = save::decode_av(image[12]);
  } catch (const std::exception& e) {
    VLK_LOG_FATAL("editor", "restore: AV.DAT cannot be decoded: {}", shown(e.what()));
    fail();
  }
  // An extended map needs the unlimited catalogue. The switch exists in the map and in the rules,
  // and both are set so that later commands see the same limit.
  if (map.extended() && !map.unlimited_catalogue) {
    map.unlimited_catalogue = true;
    rules_.tweak.unlimited_catalogue = true;
    VLK_LOG_INFO("editor", "the restored state uses {} DB rows: unlimited catalogue switched on again", map.cell_types());
  }
  // These steps depend on the network and av_ loaded above, and each builds on the earlier ones:
  // economy, city, derived data, and finally the image written from the finished model.
  sim::transport::sync_economy(*net_, av_.state);
  load_city_from_av();
  rebuild_derived();
  refresh_image();
  inconsistent_ = false;
  // Round-trip check: image_ has just been regenerated from the model and should equal the input.
  // The argument must not be image_ itself, or the test would compare it with itself; callers pass
  // a local copy. A difference is logged, but the document stays usable.
  if (image_ != image) {
    VLK_LOG_ERROR("editor", "restore: the model does not reproduce the restored files (hash {})", hash_);
  }
}

}  // namespace vlk::editor
