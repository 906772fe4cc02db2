// The player's view of a game kept in AV.DAT (cameras, map windows, tool variants, diagram
// vehicle, end-code word), and the game's map for drawing and for previews of changes.
#include <vlk/app/session/game_session.hpp>

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>

#include <vlk/core/log.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/station_stages.hpp>

namespace vlk::app {
namespace {

// Byte offsets of 16-bit words in the AV image. Camera, zoom, level, stage, last stage and scroll
// exist once for each map window, the second one 2 bytes further on: its zoom is at 0x56.
constexpr std::size_t kEndCode = 0x34;
constexpr std::size_t kCameraX = 0x3E;
constexpr std::size_t kCameraY = 0x42;
constexpr std::size_t kZoom = 0x54;
constexpr std::size_t kLevel = 0x5C;
constexpr std::size_t kSplit = 0x66;
constexpr std::size_t kDual = 0x6A;
constexpr std::size_t kStage = 0x6C;
constexpr std::size_t kLastStage = 0x70;
constexpr std::size_t kSatScroll = 0x7C;
constexpr std::size_t kTowerGroup = 0xC8;
constexpr std::size_t kVariants = 0x106;
constexpr std::size_t kDiagram = 0x131E;
// Variants of the building tools 10..19.
constexpr std::array<int, 10> kCounts{2, 4, 9, 6, 5, 8, 3, 9, 5, 1};
// Vehicle slots 52..61 are the extra buses and 0..49 the ordinary diagram slots. Slots 50 and 51
// belong to neither range.
constexpr int kFirstExtraBus = 52;
constexpr int kLastExtraBus = 61;
constexpr int kDiagramSlots = 50;

// Reads the word as a signed number, so 0xFFFF gives -1.
std::int16_t signed_word(const save::AvImage& av, std::size_t offset) {
  return static_cast<std::int16_t>(av.word(offset));
}

// Keeps the low 16 bits without a range check: -1 is stored as 0xFFFF, which signed_word turns
// back into -1.
void put_word(save::AvImage& av, std::size_t offset, int value) {
  av.set_word(offset, static_cast<std::uint16_t>(value & 0xFFFF));
}

// Gives the low byte first on every host: 0x1234 becomes 0x34, 0x12. A little-endian machine
// already holds the words in this order, so one copy is enough there. An empty vector skips
// memcpy, because its data pointer may be null.
std::vector<std::uint8_t> u16_le(const std::vector<std::uint16_t>& words) {
  std::vector<std::uint8_t> out(words.size() * 2);
  if constexpr (std::endian::native == std::endian::little) {
    if (!words.empty()) std::memcpy(out.data(), words.data(), out.size());
  } else {
    for (std::size_t i = 0; i < words.size(); ++i) {
      out[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
      out[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
  }
  return out;
}

}  // namespace

// Changes only av_; the save files get the new position when sync_set next passes av_ to the set.
void GameSession::set_view(const render::Camera& camera) {
  put_word(av_, kCameraX, camera.cell_x);
  put_word(av_, kCameraY, camera.cell_y);
}

render::Camera GameSession::start_camera() const {
  render::Camera camera;
  camera.cell_x = av_.word(kCameraX);
  camera.cell_y = av_.word(kCameraY);
  return camera;
}

// Replaces each value outside its range by a default, so damaged or unset words still give usable
// windows.
GameSession::MapWindows GameSession::map_windows() const {
  MapWindows out;
  for (std::size_t v = 0; v < 2; ++v) {
    MapWindowView& view = out.views[v];
    view.camera.cell_x = signed_word(av_, kCameraX + 2 * v);
    view.camera.cell_y = signed_word(av_, kCameraY + 2 * v);
    const int zoom = signed_word(av_, kZoom + 2 * v);
    // The stored level is used only with a valid zoom and is capped at 15. A stored zoom of 0
    // gives zoom 1 and level 15, whatever the level word holds.
    if (zoom == 1 || zoom == 2) {
      view.zoom = zoom;
      view.level = std::min<int>(av_.word(kLevel + 2 * v), 15);
    } else {
      VLK_LOG_WARN("app", "AV zoom of map window {} is {}, read as 1", v, zoom);
      view.zoom = 1;
      view.level = 15;
    }
    const int stage = av_.word(kStage + 2 * v);
    // The default differs by window: stage 3 for the first and stage 1 for the second.
    view.stage = stage >= 1 && stage <= 3 ? stage : (v == 0 ? 3 : 1);
    const int last = av_.word(kLastStage + 2 * v);
    // Falls back to the stage chosen just above, which therefore has to be set first.
    view.last_stage = last >= 1 && last <= 3 ? last : view.stage;
    view.sat_scroll = std::clamp<int>(signed_word(av_, kSatScroll + 2 * v), 0, 127);
  }
  out.dual = av_.word(kDual) != 0;
  const int split = av_.word(kSplit);
  // Outside 320..448 the split returns to 352, so a stored 300 is read as 352.
  out.split = split >= 320 && split <= 448 ? split : 352;
  return out;
}

// Stores the values as given; map_windows does the range checks on reading. The camera of the
// first window is left out here, as set_view writes it.
void GameSession::set_map_windows(const MapWindows& windows) {
  const MapWindowView& a = windows.views[0];
  put_word(av_, kZoom, a.zoom);
  put_word(av_, kLevel, a.level);
  put_word(av_, kStage, a.stage);
  put_word(av_, kLastStage, a.last_stage);
  put_word(av_, kSatScroll, a.sat_scroll);
  const MapWindowView& b = windows.views[1];
  put_word(av_, kCameraX + 2, b.camera.cell_x);
  put_word(av_, kCameraY + 2, b.camera.cell_y);
  put_word(av_, kZoom + 2, b.zoom);
  put_word(av_, kLevel + 2, b.level);
  put_word(av_, kStage + 2, b.stage);
  put_word(av_, kLastStage + 2, b.last_stage);
  put_word(av_, kSatScroll + 2, b.sat_scroll);
  put_word(av_, kDual, windows.dual ? 1 : 0);
  put_word(av_, kSplit, windows.split);
}

// Index k stands for tool 10 + k, and kCounts needs an entry for each index. Tool 12, for example,
// is k = 2: its word is at 0x10A and its nine variants allow 0..8.
GameSession::ToolChoices GameSession::tool_choices() const {
  ToolChoices out;
  for (std::size_t k = 0; k < out.variants.size(); ++k) {
    const std::size_t offset = kVariants + 2 * k;
    const int value = signed_word(av_, offset);
    if (value < 0 || value >= kCounts[k]) {
      VLK_LOG_WARN("app", "AV {:#06x}: variant {} of tool {} is outside 0..{}, read as 0", offset, value, 10 + k,
                   kCounts[k] - 1);
      out.variants[k] = 0;
    } else {
      out.variants[k] = value;
    }
  }
  const int group = av_.word(kTowerGroup);
  // The word was read unsigned, so a stored negative number arrives as a large one and also
  // becomes 0.
  out.tower_group = group < 3 ? group : 0;
  return out;
}

void GameSession::set_tool_choices(const ToolChoices& choices) {
  for (std::size_t k = 0; k < choices.variants.size(); ++k) put_word(av_, kVariants + 2 * k, choices.variants[k]);
  put_word(av_, kTowerGroup, choices.tower_group);
}

std::uint16_t GameSession::end_code_word() const { return av_.word(kEndCode); }

// Uses the same range and the same default of 3 as map_windows does for the first window.
int GameSession::satellite_stage() const {
  const int stage = av_.word(kStage);
  return stage >= 1 && stage <= 3 ? stage : 3;
}

int GameSession::diagram_vehicle() const {
  // An extra bus takes precedence over the AV word. Zero means that none is chosen.
  if (net_ && net_->extra_buses.diagram_vehicle != 0) return net_->extra_buses.diagram_vehicle;
  const int slot = av_.word(kDiagram);
  if (slot < kDiagramSlots) return slot;
  VLK_LOG_WARN("app", "AV 0x131E holds diagram vehicle {}, outside 0..49: train 1 is shown", slot);
  return 0;
}

// An extra bus is kept in the network and leaves the AV word alone. Without a network, slots
// 52..61 end in the error branch and nothing is stored.
void GameSession::set_diagram_vehicle(int slot) {
  if (slot >= kFirstExtraBus && slot <= kLastExtraBus && net_) {
    net_->extra_buses.diagram_vehicle = static_cast<std::uint8_t>(slot);
  } else if (slot >= 0 && slot < kDiagramSlots) {
    // Clears the extra bus, which would otherwise still win over the new slot in diagram_vehicle.
    if (net_) net_->extra_buses.diagram_vehicle = 0;
    put_word(av_, kDiagram, slot);
  } else {
    VLK_LOG_ERROR("app", "set_diagram_vehicle: slot {} outside 0..49, not stored", slot);
  }
}

// Builds map files from the live network instead of the save set. Mirrored station cells are drawn
// into a copy of the layers, so net itself stays unchanged, and the copy is made only if there are
// such cells.
world::MapData network_map_data(const sim::transport::Network& net, std::vector<std::uint8_t> av,
                                std::string_view origin) {
  const std::vector<sim::transport::MirroredStationCell> mirror = sim::transport::country_station_mirror(net);
  std::optional<sim::transport::MapLayers> mirrored;
  if (!mirror.empty()) {
    mirrored = net.map;
    for (const sim::transport::MirroredStationCell& cell : mirror) {
      // A sprite of 255 or a negative piece means that this layer of the cell keeps its value.
      if (cell.sprite != 255) mirrored->set_cell_sprite(cell.x, cell.y, cell.level, cell.sprite);
      if (cell.piece >= 0) mirrored->set_track_sprite(cell.x, cell.y, cell.level, static_cast<std::uint8_t>(cell.piece));
    }
  }
  const sim::transport::MapLayers& layers = mirrored ? *mirrored : net.map;
  world::MapFiles files;
  files.mb = layers.mb;
  files.mr = u16_le(layers.mr);
  files.mh = layers.mh;
  files.ma = layers.ma;
  files.db = layers.db;
  files.dr = layers.dr;
  files.dc = u16_le(layers.dc);
  files.at = net.at_bytes();
  if (net.extra_buses_used()) {
    // Appends the records of slots 52..61 in slot order and stops early if the vehicle list is
    // shorter.
    for (std::size_t slot = kFirstExtraBus; slot <= kLastExtraBus && slot < net.vehicles.size(); ++slot) {
      const auto record = net.vehicles[slot].to_bytes();
      files.at_extra.insert(files.at_extra.end(), record.begin(), record.end());
    }
  }
  if (layers.extended()) files.mx = layers.mx;
  files.pieces = layers.pieces;
  files.av = std::move(av);
  return world::MapData::from_files(std::move(files), origin);
}

// The AV bytes come from the set, so changes made in av_ appear here only after the next sync_set.
// Without a network the other layers are taken from the set as well.
world::MapData GameSession::map_data() const {
  const std::vector<std::uint8_t>& av = set_.file(save::SaveFile::av);
  if (net_) return network_map_data(*net_, av, name_);
  world::MapFiles files;
  files.mb = set_.file(save::SaveFile::mb);
  files.mr = set_.file(save::SaveFile::mr);
  files.mh = set_.file(save::SaveFile::mh);
  files.ma = set_.file(save::SaveFile::ma);
  files.db = set_.file(save::SaveFile::db);
  files.dr = set_.file(save::SaveFile::dr);
  files.dc = set_.file(save::SaveFile::dc);
  files.av = av;
  files.at = set_.file(save::SaveFile::at);
  return world::MapData::from_files(std::move(files), name_);
}

// The result of the command and the map are separate: if the map cannot be built, out.after stays
// empty and out.result is still returned.
GameSession::MapAfter GameSession::preview_map(const sim::cmd::Command& command, bool free) {
  MapAfter out;
  const std::vector<std::uint8_t>& av = set_.file(save::SaveFile::av);
  out.result = sim_->preview(command, free, [&](const sim::cmd::Target& target) {
    if (target.net == nullptr) return;
    // Caught inside the callback, so that a map failure does not travel through the simulation's
    // preview code.
    try {
      out.after = network_map_data(*target.net, av, name_);
    } catch (const std::exception& e) {
      VLK_LOG_ERROR("app", "preview of {}: map of the copy not readable ({})", sim::cmd::to_string(command), e.what());
      out.after.reset();
    }
  });
  return out;
}

std::optional<world::MapData> GameSession::preview_network(
    const std::function<void(sim::transport::Network&)>& change) const {
  if (!net_) return std::nullopt;
  sim::transport::Network copy = *net_;
  // Works on a full copy, so net_ is not altered. The call is outside the try block, and an
  // exception from change itself reaches the caller.
  change(copy);
  try {
    return network_map_data(copy, set_.file(save::SaveFile::av), name_);
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("app", "network preview: map of the copy not readable ({})", e.what());
    return std::nullopt;
  }
}

}  // namespace vlk::app
