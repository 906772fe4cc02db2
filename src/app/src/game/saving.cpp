// Writing the running game into the save slots: the player's numbered slots under a label, the
// name entry that asks for that label, the three rotating autosaves and the quick slot. A Modern
// slot carries its SLOT.JSON record and a THUMB.PNG of the map besides the game; every slot, the
// Classic ones included, is replaced as a whole so that a failed save keeps the previous one.
// The frame that saves makes the bytes; the writer thread writes and syncs them, and the outcome
// (the failure notice, the quick-save note, the log lines) is reported in a later frame.
#include <vlk/app/game_app.hpp>

#include <chrono>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include <vlk/app/replay/replay_file.hpp>
#include <vlk/app/save_store/write_queue.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/app/tools/building_tools.hpp>
#include <vlk/app/windows/text_input.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/render/satellite.hpp>
#include <vlk/sim/money.hpp>

namespace vlk::app {

namespace {

namespace fs = std::filesystem;

constexpr unsigned kClassicSlots = 10;
constexpr unsigned kModernSlots = 40;
// The DOS game's name entry window, whose size places the entry.
constexpr std::size_t kNameEntryWindow = 19;
constexpr std::uint64_t kLabelLength = 17;

}  // namespace

render::Point GameApp::window_position(render::Size size) const {
  if (screen_ == Screen::map) {
    const render::Rect& area = layout_.dialog_area;
    return {area.x + (area.w - size.w) / 2, area.y + (area.h - size.h) / 2};
  }
  return {(kClassicScreen.w - size.w) / 2, (kClassicScreen.h - size.h) / 2};
}

ModalWindow GameApp::placed_window(std::string name, std::int32_t save_id, render::Size size,
                                   std::string caption) const {
  const render::Point at = window_position(size);
  ModalWindow w;
  w.name = std::move(name);
  w.save_id = save_id;
  w.rect = {at.x, at.y, size.w, size.h};
  w.caption = std::move(caption);
  return w;
}

void GameApp::store_view_state() {
  if (!session_) return;
  session_->set_view(camera_);
  GameSession::MapWindows windows;
  windows.views[0] = views_[0];
  windows.views[0].camera = camera_;
  windows.views[1] = views_[1];
  windows.dual = dual_;
  windows.split = split_;
  session_->set_map_windows(windows);
  session_->set_tool_choices(tools::building_choices());
}

SlotMeta GameApp::make_meta(std::string_view label) const {
  SlotMeta meta;
  meta.label = std::string(label);
  meta.saved_at = utc_timestamp();
  if (session_) {
    const sim::GameState& state = session_->state();
    meta.map_name = session_->name();
    meta.company_value = state.capital[sim::economy::month_column(state.month)];
  }
  return meta;
}

std::vector<std::uint8_t> GameApp::make_thumbnail() const {
  if (res_.tables == nullptr || !res_.palettes || !session_) return {};
  try {
    const PaletteChoice choice = screen_palette();
    const formats::Palette* palette = res_.palettes(choice.file, choice.bank);
    if (palette == nullptr) return {};
    const render::SatelliteMap satellite(res_.tables->satellite);
    const world::MapData map = session_->map_data();
    return make_thumbnail_png([&](std::int32_t x, std::int32_t y) { return satellite.cell_colour(map, x, y); },
                              *palette);
  } catch (const std::exception& e) {
    VLK_LOG_WARN("app", "save: no thumbnail: {}", e.what());
    return {};
  }
}

// One slot write as the writer thread does it: everything it touches is its own.
struct GameApp::SlotJob {
  UserDirs dirs;
  fs::path folder;
  GameSession::EncodedSave game;
  std::optional<std::string> meta_json;  // none in the Classic canvas: neither SLOT.JSON nor THUMB.PNG
  std::vector<std::uint8_t> thumbnail;
  std::optional<PreparedReplay> replay;
  ReplayOutcome replay_outcome = ReplayOutcome::none;  // set by the writer, read by the report
  std::uint64_t number = 0;                            // the write's number in the queue (main thread only)

  WriteResult write(const WriteQueue::Superseded& superseded) {
    const WriteResult result = write_slot();
    if (!replay) return result;
    if (superseded(WriteQueue::target_key(replay->write.folder))) {
      // A newer recording of the game waits behind this write: it is the one written.
      VLK_LOG_DEBUG("app", "the replay {} is left to the newer recording", log::path_str(replay->write.folder));
      return result;
    }
    if (result.ok) {
      replay_outcome = write_replay_files(replay->write) ? ReplayOutcome::written : ReplayOutcome::failed;
      return result;
    }
    // The recording goes only with a save that landed; the folder made empty for it goes again.
    replay_outcome = ReplayOutcome::failed;
    const fs::path& replay_folder = replay->write.folder;
    // Removed only while it is an empty folder of its own (never through a link).
    if (replay->write.claimed) {
      if (const files::Result<void> gone = files::try_remove_made_folders(replay_folder, replay_folder); !gone) {
        VLK_LOG_WARN("app", "the empty recording folder cannot be removed: {}", gone.error().what());
      }
    }
    return result;
  }

  WriteResult write_slot() const {
    std::string error;
    if (!ensure_user_dirs(dirs, &error)) {
      VLK_LOG_ERROR("app", "save: {}", error);
      return {false, error};
    }
    // Every slot, the Classic ones included, goes through the swap: writing in place would lose
    // the previous save to a half-written new one.
    const SlotWriter writer = [this](const fs::path& into) { return GameSession::write_save(game, into); };
    if (!write_slot_files(folder, writer, meta_json, thumbnail, &error)) return {false, error};
    return {true, {}};
  }
};

bool GameApp::write_slot(const fs::path& folder, SlotMeta meta, SlotReport report) {
  if (!session_) return false;
  const auto start = std::chrono::steady_clock::now();
  store_view_state();
  // The bytes are made here, from the game as this frame holds it; the writer thread writes and
  // syncs them while the game goes on, and the report comes in a later frame.
  auto job = std::make_shared<SlotJob>();
  job->dirs = config_.dirs;
  job->folder = folder;
  job->game = session_->encode_save();
  if (!classic()) {
    job->meta_json = slot_meta_to_json(meta);
    job->thumbnail = make_thumbnail();
    // The recording goes with the save, made of the same moment, and is written once the slot is.
    job->replay = prepare_replay();
  }
  WriteQueue::Write write;
  write.targets.push_back(WriteQueue::target_key(folder));
  if (job->replay) write.targets.push_back(WriteQueue::target_key(job->replay->write.folder));
  write.work = [job](const WriteQueue::Superseded& superseded) { return job->write(superseded); };
  write.report = [this, job, serial = game_serial_, report = std::move(report)](const WriteResult& result) {
    if (job->number == last_save_) last_save_landed_ = result.ok;
    if (serial != game_serial_) {
      // The game that saved has gone meanwhile: only a failure is still told.
      if (!result.ok) notify_failure(Text::save_failed, result.error);
      return;
    }
    if (job->replay) replay_done(*job->replay, job->replay_outcome);
    report(result);
  };
  job->number = store_.writes().submit(std::move(write));
  last_save_ = job->number;
  last_save_landed_.reset();
  VLK_LOG_DEBUG("app", "save of {} handed to the writer after {} us in the frame", log::path_str(folder),
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
  return true;
}

bool GameApp::save_slot(unsigned slot, std::string_view label) {
  const unsigned highest = classic() ? kClassicSlots : kModernSlots;
  if (!session_ || slot == 0 || slot > highest) {
    VLK_LOG_ERROR("app", "save: no game running or slot {} outside 1..{}", slot, highest);
    return false;
  }
  const std::uint64_t ticks = session_->ticks();
  const bool given =
      write_slot(config_.dirs.slot_folder(slot), make_meta(label), [this, ticks](const WriteResult& result) {
        if (!result.ok) {
          notify_failure(Text::save_failed, result.error);
          return;
        }
        saved_ticks_ = ticks;
      });
  // The save list has done its part once the save is handed over; closing it only when the write
  // is reported would close whatever menu the player has opened since.
  if (given && desk_ && flow_.state() != ui::TitleFlow::State::closed) flow_.close(*desk_);
  return given;
}

void GameApp::begin_named_save(unsigned slot) {
  if (!session_ || !desk_ || slot == 0 || slot > kModernSlots) return;
  const std::optional<SlotMeta> meta = store_.slot_meta(config_.dirs.slot_folder(slot));
  const std::string old = meta ? meta->label : std::string{};
  if (flow_.state() != ui::TitleFlow::State::closed) flow_.close(*desk_);

  bool opened = false;
  const formats::T6Fmt* fmt = desk_->resources().fmt;
  if (fmt != nullptr && fmt->windows().size() > kNameEntryWindow) {
    const formats::FmtWindow& entry = fmt->window(kNameEntryWindow);
    TextInputRequest request;
    request.at = window_position({static_cast<std::int32_t>(entry.width), static_cast<std::int32_t>(entry.height)});
    request.text = old;
    request.max_length = kLabelLength;
    request.on_accept = [this, slot](const std::string& label) { save_slot(slot, label); };
    request.font_letters = true;
    request_text_input(std::move(request));
    opened = open_game_window("text_input");
    // A request that no window took must not save later through another entry.
    if (!opened) factory::reset_text_input_request();
  }
  if (!opened) {
    VLK_LOG_WARN("app", "save: the name entry did not open; saving slot {} under its old name", slot);
    save_slot(slot, old);
  }
}

bool GameApp::autosave() {
  if (!session_ || screen_ != Screen::map || classic()) return false;
  // The rotation reads the autosave folders as their writes leave them.
  const AutosaveTarget target = store_.next_autosave(config_.dirs);
  SlotMeta meta = make_meta({});
  meta.sequence = target.sequence;
  const sim::GameState& state = session_->state();
  const std::string line = fmt::format("autosave {:03}-{:02}-{:02} into AUTO{:02} (sequence {})", state.year,
                                       state.month, state.day, target.index, target.sequence);
  return write_slot(config_.dirs.autosave_folder(target.index), std::move(meta),
                    [this, line](const WriteResult& result) {
                      if (result.ok) {
                        VLK_LOG_INFO("app", "{}", line);
                      } else {
                        notify_failure(Text::save_failed, result.error);
                      }
                    });
}

bool GameApp::quick_save() {
  if (!session_ || screen_ != Screen::map || classic()) {
    VLK_LOG_DEBUG("app", "quick save ignored (game {}, classic {})", session_ != nullptr, classic());
    return false;
  }
  const std::uint64_t ticks = session_->ticks();
  return write_slot(config_.dirs.quick_folder(), make_meta({}), [this, ticks](const WriteResult& result) {
    if (!result.ok) {
      notify_failure(Text::save_failed, result.error);
      return;
    }
    saved_ticks_ = ticks;
    VLK_LOG_INFO("app", "quick save written");
    show_quick_note(Text::quick_saved_note);
  });
}

}  // namespace vlk::app
