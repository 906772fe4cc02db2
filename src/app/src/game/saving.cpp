// Writing the running game into the save slots: the player's numbered slots under a label, the
// name entry that asks for that label, the three rotating autosaves and the quick slot. A Modern
// slot carries its SLOT.JSON record and a THUMB.PNG of the map besides the game; every slot, the
// Classic ones included, is replaced as a whole so that a failed save keeps the previous one.
// The frame that saves makes the bytes and touches no file; the store hands them to the writer
// thread, which writes and syncs them, and the outcome (the failure notice, the quick-save note,
// the log lines) is reported in a later frame.
#include <vlk/app/game_app.hpp>

#include <chrono>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include <vlk/app/replay/replay_file.hpp>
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

std::optional<SaveBytes> GameApp::encode_save(SlotMeta meta) {
  if (!session_) return std::nullopt;
  const auto start = std::chrono::steady_clock::now();
  store_view_state();
  // The bytes are made here, from the game as this frame holds it; the writer thread writes and
  // syncs them while the game goes on.
  auto game = std::make_shared<const GameSession::EncodedSave>(session_->encode_save());
  SaveBytes bytes;
  bytes.write = [game](const fs::path& into) { return GameSession::write_save(*game, into); };
  const sim::GameState& state = session_->state();
  const SlotMeta made = make_meta(meta.label);
  meta.map_name = made.map_name;
  meta.company_value = made.company_value;
  if (!classic()) {
    bytes.meta = std::move(meta);
    bytes.thumbnail = make_thumbnail();
  }
  SlotInfo& info = bytes.info;
  info.used = true;
  info.scenario = session_->scenario();
  info.year = state.year;
  info.month = state.month;
  info.day = state.day;
  info.hour = state.hour;
  info.minute = state.sub_tick > 299 ? 0 : static_cast<std::uint16_t>(state.sub_tick / 5);
  info.name = session_->name();
  info.company_value = made.company_value;
  bytes.ticks = session_->ticks();
  VLK_LOG_DEBUG("app", "save made for the writer in {} us of the frame",
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
  return bytes;
}

void GameApp::save_failed(const std::string& reason, std::string_view folder) {
  // The failure tells of the player's save, not of the game running: a load does not take it.
  VLK_LOG_INFO("app", "shown: the game could not be saved");
  notify_failure(Text::save_failed, reason, folder);
}

void GameApp::saved(SlotKind kind, std::uint64_t ticks) {
  // An autosave leaves the game unsaved: the player did not save it.
  if (kind == SlotKind::autosave) return;
  saved_ticks_ = ticks;
  if (kind != SlotKind::quick) return;
  VLK_LOG_INFO("app", "quick save written");
  show_quick_note(Text::quick_saved_note);
}

void GameApp::save_chosen_slot(unsigned slot) {
  if (classic()) {
    (void)save_slot(slot, {});
  } else {
    begin_named_save(slot);
  }
}

bool GameApp::save_slot(unsigned slot, std::string_view label) {
  const unsigned highest = classic() ? kClassicSlots : kModernSlots;
  if (!session_ || slot == 0 || slot > highest) {
    VLK_LOG_ERROR("app", "save: no game running or slot {} outside 1..{}", slot, highest);
    return false;
  }
  const bool given = saves_.save({SlotKind::player, slot}, label);
  // The save list has done its part once the save is handed over; closing it only when the write
  // is reported would close whatever menu the player has opened since.
  if (given) close_flow();
  return given;
}

void GameApp::begin_named_save(unsigned slot) {
  if (!session_ || !desk_ || slot == 0 || slot > kModernSlots) return;
  // The label of the save being written, else the one on disk.
  std::optional<SlotMeta> meta;
  if (const SaveStore::Written* written = saves_.store().being_written({SlotKind::player, slot})) {
    meta = written->meta;
  } else {
    meta = read_slot_meta(saves_.store().slot_folder({SlotKind::player, slot}));
  }
  const std::string old = meta ? meta->label : std::string{};
  close_flow();

  bool opened = false;
  const formats::T6Fmt* fmt = desk_->resources().fmt;
  if (fmt != nullptr && fmt->windows().size() > kNameEntryWindow) {
    const formats::FmtWindow& entry = fmt->window(kNameEntryWindow);
    TextInputRequest request;
    request.at = window_position({static_cast<std::int32_t>(entry.width), static_cast<std::int32_t>(entry.height)});
    request.text = old;
    request.max_length = kLabelLength;
    request.on_accept = [this, slot](const std::string& label) { save_slot(slot, label); };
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

bool GameApp::autosave(bool rescue) {
  if (!session_ || screen_ != Screen::map || classic()) return false;
  return saves_.save({SlotKind::autosave, 0}, {}, rescue);
}

bool GameApp::quick_save() {
  if (!session_ || screen_ != Screen::map || classic()) {
    VLK_LOG_DEBUG("app", "quick save ignored (game {}, classic {})", session_ != nullptr, classic());
    return false;
  }
  return saves_.save({SlotKind::quick, 1}, {});
}

}  // namespace vlk::app
