// The transport tool's commands, previews and plain reasons.
#include <vlk/editor_ui/tools/transport.hpp>

#include <algorithm>
#include <optional>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include <vlk/core/log.hpp>
#include <vlk/editor/commands.hpp>
#include <vlk/editor_ui/plain.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/sim/transport/trackwork.hpp>

namespace vlk::editor_ui {

namespace {

using sim::transport::TrackTool;

editor::MapCell cell_of(render::Point p) noexcept { return editor::MapCell{p.x, p.y}; }

// The name views point at string literals, so a DragTool can be returned by value without owning
// any text.
struct DragTool {
  TrackTool tool;
  std::string_view name;
};

// The game's track tool and the label of a drag mode; the road tool has no monorail and drags a
// plain road in that mode.
DragTool drag_tool(bool road, TrackMode mode) noexcept {
  // Portal, piece and slope do not arrive here from track_command, which handles them itself. The
  // default case therefore serves the plain track mode.
  switch (mode) {
    case TrackMode::tunnel:
      return road ? DragTool{TrackTool::tunnel_road, "road tunnel"} : DragTool{TrackTool::tunnel_rail, "rail tunnel"};
    case TrackMode::bridge:
      return road ? DragTool{TrackTool::bridge_road, "road bridge"} : DragTool{TrackTool::bridge_rail, "rail bridge"};
    case TrackMode::monorail:
      return road ? DragTool{TrackTool::road, "road"} : DragTool{TrackTool::monorail, "monorail"};
    default:
      return road ? DragTool{TrackTool::road, "road"} : DragTool{TrackTool::rail, "rail"};
  }
}

// A ToolCommand carries either a command with its label or a refusal text. This helper leaves the
// refusal empty, and refused() below leaves command and label empty, so callers can test the
// command alone.
ToolCommand with(editor::Command command, std::string label) {
  return ToolCommand{std::move(command), std::move(label), {}};
}

ToolCommand refused(std::string refusal) { return ToolCommand{std::nullopt, {}, std::move(refusal)}; }

// Portal, piece and slope act on the start cell alone, while the drag modes also use the end cell.
// Strictness is not looked at here: TransportTool::command checks the finished command afterwards.
ToolCommand track_command(const editor::Document& doc, const TransportSettings& s, bool road, render::Point start,
                          render::Point end, int level, bool remove) {
  const std::string verb = remove ? "remove " : "";
  const TrackMode mode = road ? s.road : s.rail;
  switch (mode) {
    case TrackMode::portal:
      return with(editor::SetPortal{start.x, start.y, level, remove ? 1 : 0}, verb + "portal");
    case TrackMode::piece:
      // Piece 255 is what removal sends. The panel clamps a typed piece to 0..254, which keeps
      // placing and removing apart.
      if (remove) return with(editor::SetTrackPiece{start.x, start.y, level, 255}, "remove track piece");
      return with(editor::SetTrackPiece{start.x, start.y, level, std::clamp(s.piece, 0, 255)}, "track piece");
    case TrackMode::slope:
      // Variants count from 1 to 4, not from 0, and rotate_slope uses the same range. A stored 0
      // is sent as 1 and a stored 9 as 4.
      return with(editor::SimCommand{editor::slope_command(road, std::clamp(s.slope_variant, 1, 4), remove,
                                                           cell_of(start), level, s.slope_connect)},
                  verb + (road ? "road slope" : "rail slope"));
    default: {
      const DragTool drag = drag_tool(road, mode);
      return with(editor::SimCommand{editor::track_drag_command(doc.network().tables, drag.tool, remove,
                                                                cell_of(start), cell_of(end), level)},
                  verb + std::string(drag.name));
    }
  }
}

// Expand and reduce need a station that already stands at the cell and can be refused here. The
// placing modes build a command in each case and leave the verdict to the later checks.
ToolCommand station_tool_command(const editor::Document& doc, const TransportSettings& s, render::Point start,
                                 int level, bool remove) {
  if (s.station == StationMode::expand || s.station == StationMode::reduce) {
    // The remove button inverts the mode. Expand with remove gives true != true, so it reduces;
    // reduce with remove gives false != true, so it expands.
    const bool expand = (s.station == StationMode::expand) != remove;
    const std::optional<sim::cmd::StationStage> stage =
        editor::stage_command(doc.network(), cell_of(start), level, expand);
    // TransportTool::reason compares this text for equality to find its plain sentence, so both
    // places must change together.
    if (!stage) return refused("no station at this cell");
    return with(editor::SimCommand{*stage}, expand ? "expand station" : "reduce station");
  }
  const bool bus = s.station == StationMode::bus_stop;
  // Stations and bus stops keep separate type settings, each with eight values from 0 to 7.
  const int type = std::clamp(bus ? s.stop_type : s.station_type, 0, 7);
  std::optional<sim::cmd::StationTool> command;
  // Auto orientation may find no result. The command is then built from the type exactly as it is
  // set, so the tool still has something to preview.
  if (s.auto_orient) command = editor::auto_station_command(doc, bus, type, cell_of(start), level, remove);
  if (!command) command = editor::station_command(bus, type, remove, cell_of(start), level);
  return with(editor::SimCommand{*command}, std::string(remove ? "remove " : "") + (bus ? "bus stop" : "station"));
}

// Gives booleans a fixed spelling for the cache key in preview().
const char* flag(bool value) noexcept { return value ? "true" : "false"; }

// The name field takes bytes 16 to 31 of a record. With a stride of 32, record 2 starts at byte 64
// and its name fills bytes 80 to 95.
constexpr std::size_t kNameOffset = 16;
constexpr std::size_t kNameBytes = 16;

}  // namespace

// The name ends at the first zero byte. A field filled to its last byte has no zero, and find then
// returns the end, so the whole span is used.
std::string game_name(std::span<const std::uint8_t> bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return formats::game_text_to_utf8(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(end - bytes.begin())));
}

// Returns an empty string when the index is past the table or the records are too short to hold
// the name field. stop_name relies on that to show a number instead.
std::string record_name(const sim::transport::StopTable& table, std::size_t index) {
  if (index >= table.count() || table.stride() < kNameOffset + kNameBytes) return {};
  return game_name(table.raw().subspan(index * table.stride() + kNameOffset, kNameBytes));
}

// An index past the table gives a question mark, since the position and level may be read only for
// an existing record. Station 3 at (10, 12) on level 1 reads "AS 3: name (10, 12) L1".
std::string record_label(const sim::transport::StopTable& table, std::size_t index, bool bus) {
  if (index >= table.count()) return fmt::format("{} {}: ?", bus ? "SB" : "AS", index);
  return fmt::format("{} {}: {} ({}, {}) L{}", bus ? "SB" : "AS", index, record_name(table, index), table.x(index),
                     table.y(index), table.level(index));
}

// Depends on the order of the TrackMode enumerators: a mode that comes before slope is a drag. A
// new drag mode has to be declared before slope, and a new single-cell mode after it.
bool TransportTool::drags(Tool tool) const noexcept {
  if (tool == Tool::rail) return settings_.rail < TrackMode::slope;
  if (tool == Tool::road) return settings_.road < TrackMode::slope;
  return false;
}

// Steps through the eight types as a ring and returns whether anything was turned. Going back adds
// 7, which equals minus 1 modulo 8 without turning negative: type 0 becomes 7.
bool TransportTool::rotate(int dir) {
  if (dir == 0) return false;
  // Stays null in the expand and reduce modes, which have no type to turn.
  std::int32_t* type = nullptr;
  if (settings_.station == StationMode::station) type = &settings_.station_type;
  if (settings_.station == StationMode::bus_stop) type = &settings_.stop_type;
  if (type == nullptr) return false;
  // A stored value outside 0..7 comes back into range first.
  const int current = ((*type % 8) + 8) % 8;
  *type = (current + (dir > 0 ? 1 : 7)) % 8;
  VLK_LOG_DEBUG("editor.ui", "station tool: type {}", *type);
  return true;
}

bool TransportTool::rotate_slope(Tool tool, int dir) {
  const bool slope = (tool == Tool::rail && settings_.rail == TrackMode::slope) ||
                     (tool == Tool::road && settings_.road == TrackMode::slope);
  if (!slope || dir == 0) return false;
  const int v = std::clamp(settings_.slope_variant, 1, 4);
  // The variants form a ring from 1 to 4. Backwards, 1 gives (3 % 4) + 1 = 4 and 3 gives (5 % 4) +
  // 1 = 2; forwards, 4 gives 0 + 1 = 1.
  settings_.slope_variant = dir < 0 ? ((v + 2) % 4) + 1 : (v % 4) + 1;
  VLK_LOG_DEBUG("editor.ui", "slope tool: variant {}", settings_.slope_variant);
  return true;
}

// Builds the command for a click or drag without running it. The result holds a command that
// passed the strictness check or the reason why there is none.
ToolCommand TransportTool::command(const editor::Document& doc, Tool tool, render::Point start, render::Point end,
                                   int level, bool remove) const {
  ToolCommand out;
  switch (tool) {
    case Tool::rail:
    case Tool::road:
      out = track_command(doc, settings_, tool == Tool::road, start, end, level, remove);
      break;
    case Tool::station:
      out = station_tool_command(doc, settings_, start, level, remove);
      break;
    case Tool::demolish: {
      std::optional<editor::Command> command =
          editor::demolish_command(doc, cell_of(start), level, settings_.strictness);
      // Another text that reason() matches by equality.
      if (!command) return refused("nothing to remove");
      out = with(std::move(*command), "demolish");
      break;
    }
    default:
      return refused("not a transport tool");
  }
  // An earlier refusal keeps its own text. For a built command, an empty string from tier_refusal
  // means the chosen strictness allows it.
  if (out.command) {
    std::string refusal = editor::tier_refusal(doc.network(), *out.command, settings_.strictness);
    if (!refusal.empty()) return refused(std::move(refusal));
  }
  return out;
}

// Dry-runs the command and keeps the outcome until the document or an input changes. The returned
// reference points into the tool, so the next call with other inputs overwrites what it shows.
const TransportPreview& TransportTool::preview(const editor::Document& doc, Tool tool, render::Point start,
                                               render::Point end, int level, bool remove) {
  const TransportSettings& s = settings_;
  // The key must contain each setting that command() reads; one left out would keep showing an old
  // preview after it changed. The spaces keep neighbouring numbers apart, so 1 and 23 differ from
  // 12 and 3.
  std::string key = fmt::format(
      "{} {} {} {} {} {} {} | {} {} {} {} {} {} {} {} {} {}", static_cast<int>(tool), start.x, start.y, end.x, end.y,
      level, flag(remove), static_cast<int>(s.rail), static_cast<int>(s.road), s.slope_variant, flag(s.slope_connect),
      s.station_type, s.stop_type, static_cast<int>(s.station), s.piece, static_cast<int>(s.strictness),
      flag(s.auto_orient));
  if (doc.state_hash() == cache_hash_ && key == cache_key_) return cache_;
  cache_hash_ = doc.state_hash();
  cache_key_ = std::move(key);
  // Starting from a fresh value keeps cells, code and command of the previous preview out of a
  // refused one.
  cache_ = TransportPreview{};
  cache_.station = tool == Tool::station;

  ToolCommand built = command(doc, tool, start, end, level, remove);
  if (!built.command) {
    cache_.message = std::move(built.refusal);
    return cache_;
  }
  // The dry run has to come before the next line, which moves the command out of built.
  const editor::CommandPreview dry = doc.try_command(*built.command);
  cache_.command = std::move(built.command);
  cache_.result = dry.result;
  cache_.ok = dry.result.ok();
  // On success the message describes the command; on failure it is the model's own text, which
  // reason() searches for known phrases.
  cache_.message = cache_.ok ? editor::to_string(*cache_.command) : dry.result.message;
  cache_.code = cache_.ok ? 0 : dry.result.sim.code;
  for (const editor::MapCell& c : dry.cells) cache_.cells.push_back(render::Point{c.x, c.y});

  // A station that cannot be placed still shows where it would stand.
  if (!cache_.ok) {
    if (const auto* sim_command = std::get_if<editor::SimCommand>(&*cache_.command)) {
      // Two variants are nested here: the editor command must be a simulation command, and that
      // one a station tool. Removals are left out because they have no new footprint to show.
      if (const auto* station = std::get_if<sim::cmd::StationTool>(&sim_command->command);
          station != nullptr && station->remove == 0) {
        for (const editor::MapCell& c : editor::station_footprint(doc.network().tables, *station))
          cache_.cells.push_back(render::Point{c.x, c.y});
      }
    }
  }
  return cache_;
}

// Looks for the most specific sentence first: known message texts, then the station code table,
// then the result of the dry run, and last a general refusal. A successful preview has no reason.
std::string TransportTool::reason(const TransportPreview& preview, Lang lang, bool expert) {
  if (preview.ok) return {};
  using namespace tt::transport;
  const std::string& message = preview.message;
  std::string plain;
  // Messages with changing parts are searched for a fixed fragment, and constant ones are compared
  // whole. The vehicle tool's refusals are recognised here too, so rewording them in vehicle.cpp
  // loses their plain sentence.
  if (message.find("keeps its size") != std::string::npos) {
    plain = text(kSmallStation, lang);
  } else if (message.find("format only") != std::string::npos) {
    plain = text(kFormatOnly, lang);
  } else if (message == "nothing to remove") {
    plain = text(kNothingToRemove, lang);
  } else if (message == "no station at this cell") {
    plain = text(kNoStation, lang);
  } else if (message.find("no vehicle of slots") != std::string::npos) {
    plain = text(kNoVehicle, lang);
  } else if (message.find("the editor places slots") != std::string::npos) {
    plain = text(kSlotNotPlaced, lang);
  } else {
    // The code table is consulted for the station tool alone, so a code from another tool is not
    // read as a station reason.
    if (preview.station && preview.code != 0) {
      for (const StationCode& row : kStationCodes) {
        if (row.code == preview.code) {
          plain = text(row.text, lang);
          break;
        }
      }
    }
    // Without a command there was no dry run, and the result would say nothing about the refusal.
    if (plain.empty() && preview.command) plain = plain_refusal(preview.result, lang);
    // Any other text of the model is English and technical: a plain sentence stands for it.
    if (plain.empty()) plain = plain_refusal(editor::refuse(editor::Refusal::invalid_argument, message), lang);
  }
  return with_detail(plain, message, expert);
}

}  // namespace vlk::editor_ui
