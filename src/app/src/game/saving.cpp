// Writing the running game into the save slots: the player's numbered slots under a label, the
// name entry that asks for that label, the three rotating autosaves and the quick slot. A Modern
// slot carries its SLOT.JSON record and a THUMB.PNG of the map besides the game; every slot, the
// Classic ones included, is replaced as a whole so that a failed save keeps the previous one.
#include <vlk/app/game_app.hpp>

#include <exception>
#include <utility>

#include <vlk/app/session/game_session.hpp>
#include <vlk/app/tools/building_tools.hpp>
#include <vlk/app/windows/text_input.hpp>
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

bool GameApp::write_slot(const fs::path& folder, SlotMeta meta, std::string* failure) {
  if (!session_) return false;
  std::string own_error;
  std::string& error = failure != nullptr ? *failure : own_error;
  if (!ensure_user_dirs(config_.dirs, &error)) {
    VLK_LOG_ERROR("app", "save: {}", error);
    return false;
  }
  store_view_state();
  const SlotWriter writer = [this](const fs::path& into) { return session_->save(into); };
  if (classic()) {
    // The DOS game's slot gets only the game's files, but through the same swap as a Modern
    // slot: writing in place would lose the previous save to a half-written new one.
    return write_slot_atomic(folder, writer, std::nullopt, {}, &error);
  }
  const std::vector<std::uint8_t> thumbnail = make_thumbnail();
  if (!write_slot_atomic(folder, writer, meta, thumbnail, &error)) return false;
  record_replay();
  return true;
}

bool GameApp::save_slot(unsigned slot, std::string_view label) {
  const unsigned highest = classic() ? kClassicSlots : kModernSlots;
  if (!session_ || slot == 0 || slot > highest) {
    VLK_LOG_ERROR("app", "save: no game running or slot {} outside 1..{}", slot, highest);
    return false;
  }
  std::string error;
  if (!write_slot(config_.dirs.slot_folder(slot), make_meta(label), &error)) {
    notify_failure(Text::save_failed, error);
    return false;
  }
  saved_ticks_ = session_->ticks();
  if (desk_ && flow_.state() != ui::TitleFlow::State::closed) flow_.close(*desk_);
  return true;
}

void GameApp::begin_named_save(unsigned slot) {
  if (!session_ || !desk_ || slot == 0 || slot > kModernSlots) return;
  const std::optional<SlotMeta> meta = read_slot_meta(config_.dirs.slot_folder(slot));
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
  const AutosaveTarget target = next_autosave(config_.dirs);
  SlotMeta meta = make_meta({});
  meta.sequence = target.sequence;
  std::string error;
  const bool written = write_slot(config_.dirs.autosave_folder(target.index), std::move(meta), &error);
  if (written) {
    const sim::GameState& state = session_->state();
    VLK_LOG_INFO("app", "autosave {:03}-{:02}-{:02} into AUTO{:02} (sequence {})", state.year, state.month, state.day,
                 target.index, target.sequence);
  } else {
    notify_failure(Text::save_failed, error);
  }
  return written;
}

bool GameApp::quick_save() {
  if (!session_ || screen_ != Screen::map || classic()) {
    VLK_LOG_DEBUG("app", "quick save ignored (game {}, classic {})", session_ != nullptr, classic());
    return false;
  }
  std::string error;
  if (!write_slot(config_.dirs.quick_folder(), make_meta({}), &error)) {
    notify_failure(Text::save_failed, error);
    return false;
  }
  saved_ticks_ = session_->ticks();
  VLK_LOG_INFO("app", "quick save written");
  show_quick_note(Text::quick_saved_note);
  return true;
}

}  // namespace vlk::app
