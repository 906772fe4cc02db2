/*
 * Converts commands between the typed `Command` variant, the name-and-fields `CommandRecord` and a
 * line of text. Two tables built at compile time and indexed by the variant's alternative number
 * supply names and default values, and one `Layout` per command type ties field keys to members.
 * Writing runs through `each_field` and reading through `set_fields`; both use the same layouts,
 * so a key written by one is understood by the other. Names are packed into 32-bit words so that
 * they travel as ordinary integer fields.
 */
#include <vlk/sim/commands/command.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/rule_options.hpp>

namespace vlk::sim::cmd {
namespace {

// Names and keys that come from scripts and files are cut to this many bytes in error texts.
constexpr std::size_t kQuoteLimit = 200;

// ---- names ----

template <std::size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> names_of(std::index_sequence<I...>) {
  return {std::variant_alternative_t<I, Command>::kName...};
}
constexpr auto kNames = names_of(std::make_index_sequence<std::variant_size_v<Command>>{});

template <std::size_t... I>
constexpr std::array<Command (*)(), sizeof...(I)> defaults_of(std::index_sequence<I...>) {
  // The unary plus turns each captureless lambda into a plain function pointer. Every lambda has a
  // type of its own, so without a common pointer type they could not share one array.
  return {+[]() { return Command{std::in_place_index<I>}; }...};
}
// The value-initialised alternative for each command number.
constexpr auto kDefaults = defaults_of(std::make_index_sequence<std::variant_size_v<Command>>{});

// ---- field layouts ----

// One field of a record: its key in the record form and where it lives in the record type.
template <typename T>
struct Field {
  std::string_view key;
  // A function instead of a pointer to member, because a pointer to member cannot name an array
  // element such as `name.text[0]`. The reference it returns serves both reading and writing.
  std::int32_t& (*at)(T&);
};

// The fields of each command type in declaration order. The size check catches a member left
// out of a list (every member is a 32-bit int or a `NameText` of six).
template <typename T>
struct Layout;

// `R` is the alias declared inside `VLK_LAYOUT`, so this macro only works within a layout's list.
#define VLK_FIELD_AT(key, expr) Field<R>{key, [](R& r) -> std::int32_t& { return r.expr; }}
// The member's spelling becomes the key, so renaming a member also changes the key used in records
// and in text.
#define VLK_FIELD(m) VLK_FIELD_AT(#m, m)
// The array deduces its element type and count from the list, so the list needs at least one
// entry. For `LoanTake` the check compares 8 bytes with two entries of four bytes each.
#define VLK_LAYOUT(T, ...)                                                                  \
  template <>                                                                               \
  struct Layout<T> {                                                                        \
    using R = T;                                                                            \
    static constexpr std::array fields{__VA_ARGS__};                                        \
    static_assert(sizeof(T) == sizeof(std::int32_t) * fields.size(), #T " has more fields"); \
  }
// An empty type still has a size of at least 1, so the size comparison used for the other layouts
// could never hold with zero fields; emptiness is tested instead.
#define VLK_NO_FIELDS(T)                               \
  template <>                                          \
  struct Layout<T> {                                   \
    static constexpr std::array<Field<T>, 0> fields{}; \
    static_assert(std::is_empty_v<T>);                 \
  }
// Flattens a member that must be called `name` into six entries: its length and five text words.
// The keys drop the `name.` prefix, so no other field of the same command may use `length` or `t0`
// to `t4`.
#define VLK_NAME_TEXT                                                                           \
  VLK_FIELD_AT("length", name.length), VLK_FIELD_AT("t0", name.text[0]),                        \
      VLK_FIELD_AT("t1", name.text[1]), VLK_FIELD_AT("t2", name.text[2]), VLK_FIELD_AT("t3", name.text[3]), \
      VLK_FIELD_AT("t4", name.text[4])

VLK_NO_FIELDS(BankOpen);
VLK_LAYOUT(LoanTake, VLK_FIELD(amount), VLK_FIELD(term));
VLK_LAYOUT(LoanRepay, VLK_FIELD(slot));
VLK_LAYOUT(VehicleBuy, VLK_FIELD(slot), VLK_FIELD(model), VLK_FIELD(cars));
VLK_LAYOUT(VehicleSell, VLK_FIELD(slot));
VLK_LAYOUT(VehiclePlace, VLK_FIELD(slot), VLK_FIELD(x), VLK_FIELD(y), VLK_FIELD(level));
VLK_LAYOUT(VehicleRemove, VLK_FIELD(x), VLK_FIELD(y), VLK_FIELD(level), VLK_FIELD(bus_tool), VLK_FIELD(selected));
VLK_LAYOUT(VehicleReverse, VLK_FIELD(slot));
VLK_LAYOUT(ScheduleSet, VLK_FIELD(slot), VLK_FIELD(stop), VLK_FIELD(departure), VLK_FIELD(pm), VLK_FIELD(turn));
VLK_LAYOUT(ScheduleMonths, VLK_FIELD(slot), VLK_FIELD(mask));
VLK_LAYOUT(TrackDrag, VLK_FIELD(tool), VLK_FIELD(remove), VLK_FIELD(x), VLK_FIELD(ys), VLK_FIELD(view_level),
           VLK_FIELD(tunnel_level), VLK_FIELD(dir), VLK_FIELD(steps), VLK_FIELD(connect), VLK_FIELD(height));
VLK_LAYOUT(StationTool, VLK_FIELD(bus), VLK_FIELD(type), VLK_FIELD(remove), VLK_FIELD(x), VLK_FIELD(ys),
           VLK_FIELD(view_level), VLK_FIELD(rails));
VLK_LAYOUT(StationStage, VLK_FIELD(station), VLK_FIELD(expand), VLK_FIELD(view_level));
VLK_LAYOUT(LandBuy, VLK_FIELD(x0), VLK_FIELD(ys0), VLK_FIELD(x1), VLK_FIELD(ys1), VLK_FIELD(view_level));
VLK_LAYOUT(LandSell, VLK_FIELD(x0), VLK_FIELD(ys0), VLK_FIELD(x1), VLK_FIELD(ys1), VLK_FIELD(view_level));
VLK_LAYOUT(Demolish, VLK_FIELD(x), VLK_FIELD(y), VLK_FIELD(level));
VLK_LAYOUT(SharesBuy, VLK_FIELD(company), VLK_FIELD(quantity));
VLK_LAYOUT(SharesSell, VLK_FIELD(company), VLK_FIELD(quantity));
VLK_LAYOUT(SetSpeed, VLK_FIELD(speed));
VLK_LAYOUT(SetPause, VLK_FIELD(paused));
VLK_LAYOUT(SetFastForward, VLK_FIELD(on));
VLK_LAYOUT(SetViewLevel, VLK_FIELD(level));
VLK_LAYOUT(TrackSlope, VLK_FIELD(road), VLK_FIELD(variant), VLK_FIELD(remove), VLK_FIELD(x), VLK_FIELD(ys),
           VLK_FIELD(view_level), VLK_FIELD(connect));
VLK_LAYOUT(BuildingPlace, VLK_FIELD(tool), VLK_FIELD(variant), VLK_FIELD(group), VLK_FIELD(storeys), VLK_FIELD(x),
           VLK_FIELD(ys), VLK_FIELD(view_level));
VLK_LAYOUT(BuildingRemove, VLK_FIELD(tool), VLK_FIELD(variant), VLK_FIELD(group), VLK_FIELD(x), VLK_FIELD(ys),
           VLK_FIELD(view_level));
VLK_NO_FIELDS(ReportOpen);
VLK_NO_FIELDS(SubsidiaryMarketOpen);
VLK_NO_FIELDS(GrowthOpen);
VLK_LAYOUT(SubsidiaryBuy, VLK_FIELD(category), VLK_FIELD(entry));
VLK_LAYOUT(SubsidiarySell, VLK_FIELD(category), VLK_FIELD(entry));
VLK_LAYOUT(SuperProjectStart, VLK_FIELD(project), VLK_FIELD(build_over));
// Spelled out instead of using the shared name macro, because here the length and the text words
// are direct members and there are four words, not five.
VLK_LAYOUT(SetName, VLK_FIELD(company), VLK_FIELD(length), VLK_FIELD_AT("t0", text[0]), VLK_FIELD_AT("t1", text[1]),
           VLK_FIELD_AT("t2", text[2]), VLK_FIELD_AT("t3", text[3]));
VLK_NO_FIELDS(StockOpen);
VLK_LAYOUT(StockClose, VLK_FIELD(held_at_open), VLK_FIELD(trend_key));
VLK_LAYOUT(ScheduleStop, VLK_FIELD(slot), VLK_FIELD(edit), VLK_FIELD(row), VLK_FIELD(value), VLK_FIELD(extend));
VLK_LAYOUT(VehicleRename, VLK_FIELD(slot), VLK_NAME_TEXT);
VLK_LAYOUT(StationRename, VLK_FIELD(bus), VLK_FIELD(station), VLK_NAME_TEXT);
VLK_LAYOUT(BuildingReplace, VLK_FIELD(tool), VLK_FIELD(variant), VLK_FIELD(group), VLK_FIELD(storeys), VLK_FIELD(x),
           VLK_FIELD(ys), VLK_FIELD(view_level));
VLK_LAYOUT(SuperProjectPick, VLK_FIELD(project), VLK_FIELD(flag), VLK_FIELD(x), VLK_FIELD(y), VLK_FIELD(build_over));
VLK_LAYOUT(SuperProjectOpen, VLK_FIELD(project));
VLK_LAYOUT(BuildingDemolish, VLK_FIELD(x), VLK_FIELD(ys), VLK_FIELD(view_level));
VLK_LAYOUT(PortalBuild, VLK_FIELD(x), VLK_FIELD(y), VLK_FIELD(level), VLK_FIELD(remove));
VLK_LAYOUT(SetRule, VLK_FIELD(option), VLK_FIELD(value));
VLK_LAYOUT(FreightStop, VLK_FIELD(slot), VLK_FIELD(stop), VLK_FIELD(load), VLK_FIELD(unload));
VLK_LAYOUT(BuildingReserve, VLK_FIELD(tool), VLK_FIELD(variant), VLK_FIELD(group), VLK_FIELD(storeys), VLK_FIELD(x),
           VLK_FIELD(ys), VLK_FIELD(view_level));
VLK_LAYOUT(DemolishGoods, VLK_FIELD(x), VLK_FIELD(ys), VLK_FIELD(view_level), VLK_FIELD(remove));

#undef VLK_NAME_TEXT
#undef VLK_NO_FIELDS
#undef VLK_LAYOUT
#undef VLK_FIELD
#undef VLK_FIELD_AT

// Calls f(key, value) for every field of the command in declaration order.
template <typename F>
void each_field(const Command& command, F&& f) {
  std::visit(
      [&f](const auto& held) {
        using T = std::decay_t<decltype(held)>;
        // `at` takes a mutable reference while the visited alternative is const, so the fields are
        // read from a local copy.
        T copy = held;
        for (const Field<T>& field : Layout<T>::fields) f(field.key, field.at(copy));
      },
      command);
}

// Sets the fields of `record` into `command` (which holds the named type's defaults); false
// with the message of the first field that does not fit.
template <typename T>
bool set_fields(T& command, const CommandRecord& record, std::string& error) {
  // Walks the record, not the layout: a key that appears twice keeps its last value, and a field
  // the record omits keeps its default. Fields before a failing one are already stored by then, so
  // the caller must discard the command when this returns false.
  for (const auto& [key, value] : record.fields) {
    // The range is tested on the wide value before the narrowing cast below; otherwise 4294967296
    // would quietly become 0.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
      error = fmt::format("command {}: field '{}' = {} is outside the i32 range", T::kName,
                          log::untrusted(key, kQuoteLimit), value);
      return false;
    }
    const auto& fields = Layout<T>::fields;
    // For a command without fields the search ends at once, so any key given for it is reported as
    // unknown.
    const auto* hit = std::find_if(fields.begin(), fields.end(), [&key](const Field<T>& f) { return f.key == key; });
    if (hit == fields.end()) {
      error = fmt::format("command {}: unknown field '{}'", T::kName, log::untrusted(key, kQuoteLimit));
      return false;
    }
    hit->at(command) = static_cast<std::int32_t>(value);
  }
  return true;
}

// ---- name packing ----

template <std::size_t N>
void pack(std::string_view bytes, std::array<std::int32_t, N>& text) {
  // Byte i goes to word i / 4 at bit 8 * (i % 4), lowest byte first: "AB" becomes 0x41 | 0x42 << 8
  // = 0x4241. The words are unsigned so that the fourth byte can fill the top bits, and unused
  // bytes stay zero. The text must fit in 4 * N bytes, so callers cut it first.
  std::array<std::uint32_t, N> words{};
  for (std::size_t i = 0; i < bytes.size(); ++i)
    words[i / 4] |= std::uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * (i % 4));
  for (std::size_t i = 0; i < N; ++i) text[i] = static_cast<std::int32_t>(words[i]);
}

template <std::size_t N>
std::string unpack(std::int32_t length, std::int32_t max_length, const std::array<std::int32_t, N>& text) {
  // The length is a plain command field and can hold any 32-bit value. Clamping turns -5 into an
  // empty string and keeps `i / 4` inside the array, as long as `max_length` is at most 4 * N.
  const auto n = static_cast<std::size_t>(std::clamp(length, 0, max_length));
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<char>((static_cast<std::uint32_t>(text[i / 4]) >> (8 * (i % 4))) & 0xFFu);
  return out;
}

}  // namespace

std::string_view name(const Command& command) noexcept { return kNames[command.index()]; }

std::vector<std::string_view> command_names() { return {kNames.begin(), kNames.end()}; }

// `SetRule` is the one name held back, which is why the reserve is one short of the full table.
// The others keep the variant's order.
std::vector<std::string_view> mod_command_names() {
  std::vector<std::string_view> out;
  out.reserve(kNames.size() - 1);
  for (std::string_view n : kNames)
    if (n != SetRule::kName) out.push_back(n);
  return out;
}

// Every field is written, including those still at their defaults, so `from_record` can rebuild
// the same values without relying on the defaults.
CommandRecord to_record(const Command& command) {
  CommandRecord record;
  record.name = std::string(name(command));
  each_field(command, [&record](std::string_view key, std::int32_t value) {
    record.fields.emplace_back(std::string(key), std::int64_t{value});
  });
  return record;
}

std::optional<Command> from_record(const CommandRecord& record, std::string& error) {
  // Cleared first so that a message from an earlier call cannot be mistaken for a failure of this
  // one.
  error.clear();
  const auto* hit = std::find(kNames.begin(), kNames.end(), std::string_view(record.name));
  if (hit == kNames.end()) {
    error = fmt::format("unknown command '{}'", log::untrusted(record.name, kQuoteLimit));
    return std::nullopt;
  }
  // The position of the name is also the alternative number, so the same index yields a command
  // that already holds the right type. The visit below then selects the matching `set_fields`.
  Command command = kDefaults[static_cast<std::size_t>(hit - kNames.begin())]();
  const bool ok = std::visit([&](auto& held) { return set_fields(held, record, error); }, command);
  if (!ok) return std::nullopt;
  return command;
}

// A rule command holds its option as a number, so the text shows the option's id when the key is
// known and the bare number when it is not. Other commands list their fields after the name, as in
// " amount=5 term=2".
std::string to_string(const Command& command) {
  if (const auto* rule = std::get_if<SetRule>(&command)) {
    if (const OptionInfo* row = find_option_key(rule->option))
      return fmt::format("{} option={} value={}", SetRule::kName, row->id, rule->value);
    return fmt::format("{} option={} value={}", SetRule::kName, rule->option, rule->value);
  }
  std::string out(name(command));
  each_field(command, [&out](std::string_view key, std::int32_t value) {
    fmt::format_to(std::back_inserter(out), " {}={}", key, value);
  });
  return out;
}

// The limit counts bytes, not characters. An empty text gives length 0, which the `set_name`
// handler refuses.
SetName make_set_name(bool company, std::string_view text) {
  SetName out;
  out.company = company ? 1 : 0;
  const std::string_view kept = text.substr(0, static_cast<std::size_t>(SetName::kMaxLength));
  out.length = static_cast<std::int32_t>(kept.size());
  pack(kept, out.text);
  return out;
}

// Works like `make_set_name` but with the limit of `NameText`; the length is taken after the cut,
// so it matches the bytes that were packed.
NameText make_name_text(std::string_view text) {
  NameText out;
  const std::string_view kept = text.substr(0, static_cast<std::size_t>(NameText::kMaxLength));
  out.length = static_cast<std::int32_t>(kept.size());
  pack(kept, out.text);
  return out;
}

std::string name_text(const SetName& name) { return unpack(name.length, SetName::kMaxLength, name.text); }

std::string name_text(const NameText& name) { return unpack(name.length, NameText::kMaxLength, name.text); }

// Stores the numeric key, since command fields are 32-bit integers. The id is not checked here:
// `set_rule` looks the key up again and refuses one that has no row.
SetRule make_set_rule(std::string_view option_id, std::int32_t value) {
  return SetRule{.option = option_key(option_id), .value = value};
}

}  // namespace vlk::sim::cmd
