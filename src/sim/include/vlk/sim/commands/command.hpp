#pragma once
// The player commands: every action that changes a running game (a click in a window or a map
// tool, a mod script's request, a replayed journal entry, an editor step) is one value of
// `Command`, a sum type of 46 plain records of signed 32-bit fields. The alternative index is
// the command's number; dispatch tables and the editor's command lists index by it, so the
// order below is fixed.
//
// Records are values without invariants: any field may hold any 32-bit value, and execution
// refuses what it cannot use. Value-initialised records hold the defaults that a record form or
// a script gets for a field it leaves out.
//
// Besides the typed records, a command has a generic record form (`CommandRecord`: its name and
// named 64-bit fields, for journals and scripts) and a one-line text form for logs.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vlk::sim::cmd {

// A name of up to 17 bytes in the DOS game's code page, packed four bytes to an int: byte i in
// text[i / 4] at bit 8 * (i % 4), the bytes after the name 0.
struct NameText {
  static constexpr std::int32_t kMaxLength = 17;
  std::int32_t length = 0;
  std::array<std::int32_t, 5> text{};
  bool operator==(const NameText&) const = default;
};

struct BankOpen {
  static constexpr std::string_view kName = "bank_open";
  bool operator==(const BankOpen&) const = default;
};

struct LoanTake {
  static constexpr std::string_view kName = "loan_take";
  std::int32_t amount = 0;
  std::int32_t term = 1;
  bool operator==(const LoanTake&) const = default;
};

struct LoanRepay {
  static constexpr std::string_view kName = "loan_repay";
  std::int32_t slot = 0;
  bool operator==(const LoanRepay&) const = default;
};

struct VehicleBuy {
  static constexpr std::string_view kName = "vehicle_buy";
  std::int32_t slot = 0;
  std::int32_t model = 0;
  std::int32_t cars = 2;
  bool operator==(const VehicleBuy&) const = default;
};

struct VehicleSell {
  static constexpr std::string_view kName = "vehicle_sell";
  std::int32_t slot = 0;
  bool operator==(const VehicleSell&) const = default;
};

struct VehiclePlace {
  static constexpr std::string_view kName = "vehicle_place";
  std::int32_t slot = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t level = 3;
  bool operator==(const VehiclePlace&) const = default;
};

struct VehicleRemove {
  static constexpr std::string_view kName = "vehicle_remove";
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t level = 3;
  std::int32_t bus_tool = 0;
  std::int32_t selected = 0;
  bool operator==(const VehicleRemove&) const = default;
};

struct VehicleReverse {
  static constexpr std::string_view kName = "vehicle_reverse";
  std::int32_t slot = 0;
  bool operator==(const VehicleReverse&) const = default;
};

struct ScheduleSet {
  static constexpr std::string_view kName = "schedule_set";
  std::int32_t slot = 0;
  std::int32_t stop = 0;
  std::int32_t departure = 14;
  std::int32_t pm = 0;
  std::int32_t turn = 0;
  bool operator==(const ScheduleSet&) const = default;
};

struct ScheduleMonths {
  static constexpr std::string_view kName = "schedule_months";
  std::int32_t slot = 0;
  std::int32_t mask = 0;
  bool operator==(const ScheduleMonths&) const = default;
};

struct TrackDrag {
  static constexpr std::string_view kName = "track_drag";
  std::int32_t tool = 0;
  std::int32_t remove = 0;
  std::int32_t x = 0;
  std::int32_t ys = 0;
  std::int32_t view_level = 3;
  std::int32_t tunnel_level = 0;
  std::int32_t dir = -1;
  std::int32_t steps = 0;
  std::int32_t connect = 0;
  std::int32_t height = -1;
  bool operator==(const TrackDrag&) const = default;
};

struct StationTool {
  static constexpr std::string_view kName = "station_tool";
  std::int32_t bus = 0;
  std::int32_t type = 0;
  std::int32_t remove = 0;
  std::int32_t x = 0;
  std::int32_t ys = 0;
  std::int32_t view_level = 3;
  std::int32_t rails = 0;
  bool operator==(const StationTool&) const = default;
};

struct StationStage {
  static constexpr std::string_view kName = "station_stage";
  std::int32_t station = 0;
  std::int32_t expand = 1;
  std::int32_t view_level = 3;
  bool operator==(const StationStage&) const = default;
};

struct LandBuy {
  static constexpr std::string_view kName = "land_buy";
  std::int32_t x0 = 0;
  std::int32_t ys0 = 0;
  std::int32_t x1 = 0;
  std::int32_t ys1 = 0;
  std::int32_t view_level = 3;
  bool operator==(const LandBuy&) const = default;
};

struct LandSell {
  static constexpr std::string_view kName = "land_sell";
  std::int32_t x0 = 0;
  std::int32_t ys0 = 0;
  std::int32_t x1 = 0;
  std::int32_t ys1 = 0;
  std::int32_t view_level = 3;
  bool operator==(const LandSell&) const = default;
};

struct Demolish {
  static constexpr std::string_view kName = "demolish";
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t level = 3;
  bool operator==(const Demolish&) const = default;
};

struct SharesBuy {
  static constexpr std::string_view kName = "shares_buy";
  std::int32_t company = 0;
  std::int32_t quantity = 0;
  bool operator==(const SharesBuy&) const = default;
};

struct SharesSell {
  static constexpr std::string_view kName = "shares_sell";
  std::int32_t company = 0;
  std::int32_t quantity = 0;
  bool operator==(const SharesSell&) const = default;
};

struct SetSpeed {
  static constexpr std::string_view kName = "set_speed";
  std::int32_t speed = 40;
  bool operator==(const SetSpeed&) const = default;
};

struct SetPause {
  static constexpr std::string_view kName = "set_pause";
  std::int32_t paused = 1;
  bool operator==(const SetPause&) const = default;
};

struct SetFastForward {
  static constexpr std::string_view kName = "set_fast_forward";
  std::int32_t on = 1;
  bool operator==(const SetFastForward&) const = default;
};

struct SetViewLevel {
  static constexpr std::string_view kName = "set_view_level";
  std::int32_t level = 3;
  bool operator==(const SetViewLevel&) const = default;
};

struct TrackSlope {
  static constexpr std::string_view kName = "track_slope";
  std::int32_t road = 0;
  std::int32_t variant = 1;
  std::int32_t remove = 0;
  std::int32_t x = 0;
  std::int32_t ys = 0;
  std::int32_t view_level = 3;
  std::int32_t connect = 0;
  bool operator==(const TrackSlope&) const = default;
};

struct BuildingPlace {
  static constexpr std::string_view kName = "building_place";
  std::int32_t tool = 10;
  std::int32_t variant = 0;
  std::int32_t group = 0;
  std::int32_t storeys = 0;
  std::int32_t x = 0;
  std::int32_t ys = 0;
  std::int32_t view_level = 3;
  bool operator==(const BuildingPlace&) const = default;
};

struct BuildingRemove {
  static constexpr std::string_view kName = "building_remove";
  std::int32_t tool = 10;
  std::int32_t variant = 0;
  std::int32_t group = 0;
  std::int32_t x = 0;
  std::int32_t ys = 0;
  std::int32_t view_level = 3;
  bool operator==(const BuildingRemove&) const = default;
};

struct ReportOpen {
  static constexpr std::string_view kName = "report_open";
  bool operator==(const ReportOpen&) const = default;
};

struct SubsidiaryMarketOpen {
  static constexpr std::string_view kName = "subsidiary_market_open";
  bool operator==(const SubsidiaryMarketOpen&) const = default;
};

struct GrowthOpen {
  static constexpr std::string_view kName = "growth_open";
  bool operator==(const GrowthOpen&) const = default;
};

struct SubsidiaryBuy {
  static constexpr std::string_view kName = "subsidiary_buy";
  std::int32_t category = 0;
  std::int32_t entry = 0;
  bool operator==(const SubsidiaryBuy&) const = default;
};

struct SubsidiarySell {
  static constexpr std::string_view kName = "subsidiary_sell";
  std::int32_t category = 0;
  std::int32_t entry = 0;
  bool operator==(const SubsidiarySell&) const = default;
};

struct SuperProjectStart {
  static constexpr std::string_view kName = "super_project_start";
  std::int32_t project = 0;
  std::int32_t build_over = 0;
  bool operator==(const SuperProjectStart&) const = default;
};

// Renames the city (company 0) or the player's company (company 1); the name of up to 16 bytes
// is packed as in `NameText`.
struct SetName {
  static constexpr std::string_view kName = "set_name";
  static constexpr std::int32_t kMaxLength = 16;
  std::int32_t company = 0;
  std::int32_t length = 0;
  std::array<std::int32_t, 4> text{};
  bool operator==(const SetName&) const = default;
};

struct StockOpen {
  static constexpr std::string_view kName = "stock_open";
  bool operator==(const StockOpen&) const = default;
};

struct StockClose {
  static constexpr std::string_view kName = "stock_close";
  std::int32_t held_at_open = 0;
  std::int32_t trend_key = 0;
  bool operator==(const StockClose&) const = default;
};

struct ScheduleStop {
  static constexpr std::string_view kName = "schedule_stop";
  std::int32_t slot = 0;
  std::int32_t edit = 0;
  std::int32_t row = 0;
  std::int32_t value = 0;
  std::int32_t extend = -1;
  bool operator==(const ScheduleStop&) const = default;
};

struct VehicleRename {
  static constexpr std::string_view kName = "vehicle_rename";
  std::int32_t slot = 0;
  NameText name{};
  bool operator==(const VehicleRename&) const = default;
};

struct StationRename {
  static constexpr std::string_view kName = "station_rename";
  std::int32_t bus = 0;
  std::int32_t station = 0;
  NameText name{};
  bool operator==(const StationRename&) const = default;
};

struct BuildingReplace {
  static constexpr std::string_view kName = "building_replace";
  std::int32_t tool = 10;
  std::int32_t variant = 0;
  std::int32_t group = 0;
  std::int32_t storeys = 0;
  std::int32_t x = 0;
  std::int32_t ys = 0;
  std::int32_t view_level = 3;
  bool operator==(const BuildingReplace&) const = default;
};

struct SuperProjectPick {
  static constexpr std::string_view kName = "super_project_pick";
  std::int32_t project = 0;
  std::int32_t flag = 0;
  std::int32_t x = -1;
  std::int32_t y = 0;
  std::int32_t build_over = 0;
  bool operator==(const SuperProjectPick&) const = default;
};

struct SuperProjectOpen {
  static constexpr std::string_view kName = "super_project_open";
  std::int32_t project = 0;
  bool operator==(const SuperProjectOpen&) const = default;
};

struct BuildingDemolish {
  static constexpr std::string_view kName = "building_demolish";
  std::int32_t x = 0;
  std::int32_t ys = 0;
  std::int32_t view_level = 3;
  bool operator==(const BuildingDemolish&) const = default;
};

struct PortalBuild {
  static constexpr std::string_view kName = "portal_build";
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t level = 3;
  std::int32_t remove = 0;
  bool operator==(const PortalBuild&) const = default;
};

// A rule change in the running game; `option` is `option_key` of the option's id.
struct SetRule {
  static constexpr std::string_view kName = "set_rule";
  std::int32_t option = 0;
  std::int32_t value = 0;
  bool operator==(const SetRule&) const = default;
};

struct FreightStop {
  static constexpr std::string_view kName = "freight_stop";
  std::int32_t slot = 0;
  std::int32_t stop = 0;
  std::int32_t load = 1;
  std::int32_t unload = 1;
  bool operator==(const FreightStop&) const = default;
};

struct BuildingReserve {
  static constexpr std::string_view kName = "building_reserve";
  std::int32_t tool = 10;
  std::int32_t variant = 0;
  std::int32_t group = 0;
  std::int32_t storeys = 0;
  std::int32_t x = 0;
  std::int32_t ys = 0;
  std::int32_t view_level = 3;
  bool operator==(const BuildingReserve&) const = default;
};

struct DemolishGoods {
  static constexpr std::string_view kName = "demolish_goods";
  std::int32_t x = 0;
  std::int32_t ys = 0;
  std::int32_t view_level = 3;
  std::int32_t remove = 0;
  bool operator==(const DemolishGoods&) const = default;
};

using Command =
    std::variant<BankOpen, LoanTake, LoanRepay, VehicleBuy, VehicleSell, VehiclePlace, VehicleRemove,
                 VehicleReverse, ScheduleSet, ScheduleMonths, TrackDrag, StationTool, StationStage, LandBuy,
                 LandSell, Demolish, SharesBuy, SharesSell, SetSpeed, SetPause, SetFastForward, SetViewLevel,
                 TrackSlope, BuildingPlace, BuildingRemove, ReportOpen, SubsidiaryMarketOpen, GrowthOpen,
                 SubsidiaryBuy, SubsidiarySell, SuperProjectStart, SetName, StockOpen, StockClose, ScheduleStop,
                 VehicleRename, StationRename, BuildingReplace, SuperProjectPick, SuperProjectOpen,
                 BuildingDemolish, PortalBuild, SetRule, FreightStop, BuildingReserve, DemolishGoods>;

static_assert(std::variant_size_v<Command> == 46, "the command numbers are fixed: append, never insert");

// One command as it ran or will run: the simulation tick at which it runs and whether it runs
// free of charge.
struct Issued {
  std::uint64_t tick = 0;
  bool free = false;
  Command command{};
  bool operator==(const Issued&) const = default;
};

// The text name (`kName`) of the held alternative.
std::string_view name(const Command& command) noexcept;
// The 46 names in alternative order.
std::vector<std::string_view> command_names();
// The names that mod scripts may issue: every command except "set_rule", in alternative order.
std::vector<std::string_view> mod_command_names();

// ---- record and text forms ----

// The generic form of a command: its name and its fields as (key, value) pairs in declaration
// order. The name texts are flattened: `SetName` has "company", "length", "t0" .. "t3";
// `VehicleRename` "slot", "length", "t0" .. "t4"; `StationRename` "bus", "station", "length",
// "t0" .. "t4".
struct CommandRecord {
  std::string name;
  std::vector<std::pair<std::string, std::int64_t>> fields;
  bool operator==(const CommandRecord&) const = default;
};

// Every field of the command, none left out.
CommandRecord to_record(const Command& command);
// The command a record names, starting from that command's defaults and setting each listed
// field (a key listed twice keeps its last value). On failure the result is empty and `error`
// holds the one message of the first bad field or of an unknown name; on success `error` is
// empty. Values are checked only against the 32-bit range; execution judges the rest.
std::optional<Command> from_record(const CommandRecord& record, std::string& error);
// One line for logs and messages: the name, then " key=value" for each field. A `SetRule` shows
// its option's id when the key belongs to a catalogue option, else the key as a number.
std::string to_string(const Command& command);

// A rename of the company (true) or the city (false); texts beyond 16 bytes are cut.
SetName make_set_name(bool company, std::string_view text);
// A name text of up to 17 bytes; longer texts are cut.
NameText make_name_text(std::string_view text);
// The packed bytes back: `length` clamped to 0 .. kMaxLength bytes, zero bytes kept.
std::string name_text(const SetName& name);
std::string name_text(const NameText& name);
// A rule change for the option id (not looked up: an unknown id makes a command that execution
// refuses).
SetRule make_set_rule(std::string_view option_id, std::int32_t value);

}  // namespace vlk::sim::cmd
