// construction-step: runs single construction functions of the simulation on state images that an
// outside comparison harness sends as binary frames on standard input, and answers every frame
// that carries an operation with one binary response on standard output: the resulting transport
// state in the layouts of the DOS game's files and the log of what the operation checked, booked
// and reported.
//
// Frames are a tag byte and a body whose size follows from the tag alone; nothing in the input
// sets a length, so no allocation follows it. Standard output carries responses and nothing else
// (the log's console sink is standard error). A failure ends the command with exit code 1 and no
// response for the failing frame; so does an exception of a construction function (a station
// index outside the records, say), which the tool's frame logs.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/cli/command.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/city/building_tool.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/city/city_tables.hpp>
#include <vlk/sim/city/land_tool.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/prices.hpp>
#include <vlk/sim/transport/project_lines.hpp>
#include <vlk/sim/transport/slope_tool.hpp>
#include <vlk/sim/transport/station_stages.hpp>
#include <vlk/sim/transport/station_tool.hpp>
#include <vlk/sim/transport/super_projects.hpp>
#include <vlk/sim/transport/tables.hpp>
#include <vlk/sim/transport/timetable.hpp>
#include <vlk/sim/transport/track_drag.hpp>

namespace vlk::cli {
namespace {

namespace tr = sim::transport;
namespace ct = sim::city;

// Loops over tagged frames: run insists on a tables frame first, fills one buffer with the fixed
// body size of the tag and passes it to run_op, run_city or run_project. These decode it with a
// Reader, load the state image into the shared Network, call the simulation and collect entries in
// a Log, then send header fields, state and entries through a Writer. The Network and City live
// across frames while the GameState is new in each. The order of the reads and writes is the
// protocol, so a changed field must also change the body size.
constexpr std::size_t kDgroupBytes = 65536;
constexpr std::size_t kTemplateBytes = 17;
// The segment image, then the template for station names, then the one for stop names: 65536 + 2 *
// 17 = 65570 bytes.
constexpr std::size_t kTablesBody = kDgroupBytes + 2 * kTemplateBytes;

// The parts of the state image, in their order.
struct Part {
  std::string_view name;
  std::size_t size;
};
// load_state and save_state address the parts by index: 0 to 6 are map layers, 7 to 11 are record
// tables, 12 to 14 are city tables. Moving a row here therefore means changing both functions as
// well.
constexpr std::array<Part, 15> kParts{{{"MB.DAT", 16384},
                                       {"MR.DAT", 32768},
                                       {"MH.DAT", 16384},
                                       {"MA.DAT", 16384},
                                       {"DB.DAT", 8192},
                                       {"DR.DAT", 12288},
                                       {"DC.DAT", 3072},
                                       {"AP.DAT", 700},
                                       {"PB.DAT", 3450},
                                       {"AS.DAT", 3600},
                                       {"SB.DAT", 2080},
                                       {"AT.DAT", 3328},
                                       {"city block table a", 256},
                                       {"city block table b", 256},
                                       {"city block table c", 256}}};
constexpr std::size_t kStateBytes = [] {
  std::size_t sum = 0;
  for (const Part& part : kParts) sum += part.size;
  return sum;
}();
// Pins the sum, so an edited part size stops the build instead of shifting the operation number
// and parameters that follow the image.
static_assert(kStateBytes == 119398);

// A category has a 16-bit count. An entry takes 6 bytes: x and y with one byte each, counter and
// last with two each. read_subsidiaries has to consume exactly this many.
constexpr std::size_t kSubsidiaryBytes = ct::Subsidiaries::kCategories * 2 + ct::Subsidiaries::kEntries * 6;
static_assert(kSubsidiaryBytes == 3114);

// Body sizes: the header fields, the state image, the operation number and the parameters.
constexpr std::size_t kOpBody = 12 + kStateBytes + 1 + 6 * 2;
// The 22 header bytes are cash, land and miscellaneous expense with 4 bytes each, then view,
// airport, ports and the two tool area sizes with 2 each. City operations carry eight parameters
// where the other frames carry six.
constexpr std::size_t kCityBody = 22 + kStateBytes + kSubsidiaryBytes + 1 + 8 * 2;
// The 58 header bytes are cash with 4, weekday, hour and sub-tick with 2 each, and two project
// records of 24 bytes, which is 4 + 6 + 48.
constexpr std::size_t kProjectBody = 58 + kStateBytes + 1 + 6 * 2;
static_assert(kOpBody == 119423 && kCityBody == 122551 && kProjectBody == 119469);

// The value is the first byte of a logged entry and so part of the protocol; renumbering breaks
// the reader of the responses. The kind also decides what the two numbers after it mean: a booking
// holds category and amount, a message its pair, a stop_row packed bytes.
enum class Entry : std::uint8_t {
  message = 1,
  afford = 2,
  booking = 3,
  code = 4,
  stage = 5,
  probe = 6,
  news = 7,
  effect = 8,
  stop_row = 9,
};

// Operation numbers of the op and city frames. building and land are accepted in city frames
// alone, the other six in op frames alone. Project frames have their own numbering in run_project,
// where the same numbers mean other things.
enum class Op : std::uint8_t {
  drag = 1,
  station = 2,
  stage = 3,
  slope = 4,
  probe = 5,
  building = 6,
  land = 7,
  schedule = 8,
};

// The DOS game's message pair of a full catalogue.
constexpr tr::Message kCatalogueFull{35, 209};

// Reads a frame body front to back, little-endian.
class Reader {
 public:
  // The reads make no length check of their own. The caller must supply a span that covers all of
  // them, which the body size constants do for the frame handlers.
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t u8() { return bytes_[at_++]; }
  // The low byte comes first: the bytes 34 12 (hex) give 0x1234.
  std::uint16_t u16() {
    const auto v = static_cast<std::uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return v;
  }
  // Keeps the bit pattern, so 0xFFFF becomes -1.
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  // The halves are read in two statements because the order of two calls inside one expression is
  // not fixed, and the low word has to be read first.
  std::int32_t i32() {
    const std::uint32_t low = u16();
    const std::uint32_t high = u16();
    return static_cast<std::int32_t>(low | (high << 16));
  }
  // Returns a view into the frame buffer without copying. It holds until the buffer is refilled
  // for the next frame.
  std::span<const std::uint8_t> take(std::size_t n) {
    const std::span<const std::uint8_t> part = bytes_.subspan(at_, n);
    at_ += n;
    return part;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Builds a response body.
class Writer {
 public:
  void u8(std::uint8_t v) { b_.push_back(v); }
  // Writes the low 16 bits of an int, so signed and unsigned words share this method: -1 and 65535
  // both give FF FF, and 70000 gives 70 11 (hex).
  void i16(int v) {
    b_.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b_.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  // Shifts the unsigned bit pattern, lowest byte first, so negative amounts keep their two's
  // complement form.
  void i32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) b_.push_back(static_cast<std::uint8_t>((u >> shift) & 0xFF));
  }
  void bytes(std::span<const std::uint8_t> part) { b_.insert(b_.end(), part.begin(), part.end()); }
  // Goes through i16 so that the byte order is fixed whatever the host uses.
  void words(std::span<const std::uint16_t> part) {
    for (const std::uint16_t w : part) i16(w);
  }
  const std::vector<std::uint8_t>& data() const noexcept { return b_; }

 private:
  std::vector<std::uint8_t> b_;
};

// The entries one operation logged.
struct Log {
  Writer w;
  // Counts entries, not bytes. It is sent ahead of them, and with 9 bytes per entry the reader can
  // tell the length from it.
  std::uint16_t n = 0;

  // An unused second number is still written as 0, which keeps the entries equally long: afford
  // with 5 gives 02, 05 and seven zero bytes.
  void add(Entry kind, std::int32_t a, std::int32_t b = 0) {
    w.u8(static_cast<std::uint8_t>(kind));
    w.i32(a);
    w.i32(b);
    ++n;
  }
};

// For amounts wider than the 4-byte field: 3000000000 is sent as 2147483647 instead of wrapping to
// a negative number.
std::int32_t clamp_i32(std::int64_t v) noexcept {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A sum of two 32-bit amounts as the 32-bit arithmetic of the DOS game gives it.
std::int32_t sum32(std::int32_t a, std::int32_t b) noexcept {
  // Added as unsigned because signed overflow is undefined in C++, while the wrap is wanted:
  // 2147483647 + 1 gives -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// fread may deliver less than asked for, hence the loop. End of input and a read error both show
// as 0 bytes and give false; bytes read before that stay in the buffer.
bool read_exact(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const std::size_t n = std::fread(out.data() + filled, 1, out.size() - filled, stdin);
    if (n == 0) return false;
    filled += n;
  }
  return true;
}

// The field is padded to a fixed width, and the text ends at its first zero byte. Without a zero
// the whole field is the text.
std::string text_of(std::span<const std::uint8_t> field) {
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  return std::string(field.begin(), end);
}

// Cuts the image into its parts first, then fills the network. A rejected layer or record table
// gives false with the network possibly half filled, so callers must give up on the frame.
bool load_state(tr::Network& net, std::span<const std::uint8_t> image) {
  Reader r(image);
  std::array<std::span<const std::uint8_t>, kParts.size()> parts;
  for (std::size_t i = 0; i < kParts.size(); ++i) parts[i] = r.take(kParts[i].size);
  if (!net.map.load_raw(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6])) return false;
  // The arguments follow the signature, not the order of the image: AT, AS, SB, AP, PB.
  if (!net.load_records(parts[11], parts[9], parts[10], parts[7], parts[8])) return false;
  std::copy(parts[12].begin(), parts[12].end(), net.city.a.begin());
  std::copy(parts[13].begin(), parts[13].end(), net.city.b.begin());
  std::copy(parts[14].begin(), parts[14].end(), net.city.c.begin());
  return true;
}

// Exactly `size` bytes of a layer: a longer one (a grown catalogue) is cut, a shorter one padded.
void put_part(Writer& w, std::span<const std::uint8_t> bytes, std::size_t size) {
  // The fixed width keeps the offsets of the following parts constant, whatever length the layer
  // has now.
  const std::size_t n = std::min(bytes.size(), size);
  w.bytes(bytes.first(n));
  for (std::size_t i = n; i < size; ++i) w.u8(0);
}

// The counterpart of load_state. Here the parts must be written strictly in the order of kParts,
// because the reader finds them by offset.
void save_state(const tr::Network& net, Writer& w) {
  const tr::MapLayers& map = net.map;
  put_part(w, map.mb, kParts[0].size);
  put_part(w, map.mr_bytes(), kParts[1].size);
  put_part(w, map.mh, kParts[2].size);
  put_part(w, map.ma, kParts[3].size);
  put_part(w, map.db, kParts[4].size);
  put_part(w, map.dr, kParts[5].size);
  put_part(w, map.dc_bytes(), kParts[6].size);
  put_part(w, net.ap, kParts[7].size);
  put_part(w, net.pb, kParts[8].size);
  put_part(w, net.stations.raw(), kParts[9].size);
  put_part(w, net.bus_stops.raw(), kParts[10].size);
  put_part(w, net.at_bytes(), kParts[11].size);
  w.bytes(net.city.a);
  w.bytes(net.city.b);
  w.bytes(net.city.c);
}

// Returns the exit code, so run can return the call directly. The frame handlers call it for the
// log line and return false themselves.
int fail(std::string_view message) {
  VLK_LOG_ERROR("cli", "construction-step: {}", message);
  return 1;
}

// The length word, then the body; false when standard output does not take all of it.
bool send(const Writer& body) {
  // The length counts the body without its own four bytes and goes out lowest byte first: 300
  // becomes 2C 01 00 00 (hex).
  const auto size = static_cast<std::uint32_t>(body.data().size());
  std::array<std::uint8_t, 4> length{};
  for (std::size_t i = 0; i < 4; ++i) length[i] = static_cast<std::uint8_t>((size >> (8 * i)) & 0xFF);
  // The chain stops at the first step that fails. The flush pushes the response out before the
  // loop waits for the next frame, so a sender that waits for the answer is not left hanging.
  const bool ok = std::fwrite(length.data(), 1, length.size(), stdout) == length.size() &&
                  std::fwrite(body.data().data(), 1, body.data().size(), stdout) == body.data().size() &&
                  std::fflush(stdout) == 0;
  if (!ok) fail("cannot write the response");
  return ok;
}

void log_message(Log& log, tr::Message m) { log.add(Entry::message, m.a, m.b); }

// ---- op frame ----

struct OpInput {
  int view = 0;
  int tunnel = 0;
  // The raw parameters, sign-extended from 16 bits. Their meaning depends on the operation; the
  // run_ functions assign them to named fields.
  std::array<int, 6> p{};
};

// A refused drag logs its message alone. Lack of cash logs one comparison, and a drag that went
// through logs comparisons, messages and then the booking.
void run_drag(tr::Network& net, sim::GameState& g, const OpInput& in, Log& log) {
  const auto& p = in.p;
  tr::DragRequest q;
  // The tool is the low byte of the parameter: 0x0102 selects tool 2.
  q.tool = static_cast<tr::TrackTool>(p[0] & 0xFF);
  q.remove = p[1] != 0;
  q.x = p[2];
  q.ys = p[3];
  q.view_level = in.view;
  q.tunnel_level = in.tunnel;
  q.dir = p[4];
  q.steps = p[5];
  q.connect = false;
  q.height = -1;
  const tr::DragResult r = tr::track_drag(net, g, q, false, true);
  if (r.refusal.a != 0) {
    log_message(log, r.refusal);
    return;
  }
  const std::int32_t amount = sum32(r.price.cost, r.price.land);
  if (r.refused_cash) {
    log.add(Entry::afford, amount);
    return;
  }
  // The comparison is logged once per visited step with the same total, so 3 visited steps give
  // three equal entries.
  for (int i = 0; i < r.visited; ++i) log.add(Entry::afford, amount);
  for (const tr::Message& m : r.messages) log_message(log, m);
  // A drag that built nothing gets no booking entry, not even one of zero.
  if (r.built != 0) log.add(Entry::booking, static_cast<std::int32_t>(tr::track_category(q.tool)), r.booked);
}

// The result code is logged in all cases, and a code other than 0 is the last entry. Otherwise the
// price comparison follows, and after it either a booking or the reason why there is none.
void run_station(tr::Network& net, sim::GameState& g, const OpInput& in, Log& log) {
  const auto& p = in.p;
  tr::StationRequest q;
  q.bus = p[0] != 0;
  q.type = p[1];
  q.remove = p[2] != 0;
  q.x = p[3];
  q.ys = p[4];
  q.view_level = in.view;
  q.rails = false;
  const tr::StationResult r = tr::station_tool(net, g, q, false, true);
  log.add(Entry::code, r.code);
  if (r.code != 0) return;
  // A quarter of price plus land is logged: 4000 and 1000 give 1250. It comes before the cash test
  // because the comparison took place even when it failed.
  log.add(Entry::afford, sum32(r.price, r.land) / 4);
  if (r.refused_cash) return;
  // A full catalogue ends the operation with its message in place of a booking.
  if (r.message == kCatalogueFull) {
    log_message(log, r.message);
    return;
  }
  log.add(Entry::booking, q.bus ? 1 : 0, r.booked);
  if (r.message.a != 0) log_message(log, r.message);
}

void run_stage(tr::Network& net, sim::GameState& g, const OpInput& in, Log& log) {
  // The index is used as it comes, with its sign; the record read throws std::out_of_range past
  // the table's end, which ends the command without a response.
  const auto st = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(in.p[0]));
  const bool expand = in.p[1] != 0;
  const bool in_use = net.stations.active(st);
  VLK_LOG_DEBUG("cli", "construction-step: stage of station {} (in use {}), expand {}", st, in_use, expand);
  // Worked out before the stage is applied, since applying it can change the station that the
  // price is taken from.
  const std::int32_t price =
      expand ? tr::station_expand_price(net, st, tr::station_land(net, st)) : tr::station_reduce_price(net, st);
  log.add(Entry::afford, price / 4);
  const tr::ActionResult r = tr::apply_station_stage(net, g, st, expand, in.view, false);
  // A full catalogue has its own message before the stage entry. Other refusals log stage 0 alone,
  // and success logs the booking and stage 1.
  if (r.refusal == tr::Refusal::catalogue_full) {
    log_message(log, kCatalogueFull);
    log.add(Entry::stage, 0);
  } else if (r.refusal == tr::Refusal::none) {
    log.add(Entry::booking, 0, r.amount);
    log.add(Entry::stage, 1);
  } else {
    log.add(Entry::stage, 0);
  }
}

void run_slope(tr::Network& net, sim::GameState& g, const OpInput& in, Log& log) {
  const auto& p = in.p;
  tr::SlopeRequest q;
  q.road = p[0] != 0;
  q.variant = p[1];
  q.remove = p[2] != 0;
  q.x = p[3];
  q.ys = p[4];
  q.view_level = in.view;
  q.connect = p[5] != 0;
  const tr::SlopeResult r = tr::slope_tool(net, g, q, false, true);
  if (r.refusal.a != 0) {
    log_message(log, r.refusal);
    return;
  }
  // The divisor comes from default rules, and the lower limit of 1 rules out a division by zero.
  // The comparison is logged even when cash was lacking; the booking is not.
  log.add(Entry::afford, sum32(r.price.cost, r.price.land) / std::max(sim::money_divisor(sim::RuleParams{}), 1));
  if (!r.refused_cash) log.add(Entry::booking, q.road ? 1 : 0, r.booked);
}

// Takes the network as const, so the state in the response is the one that was loaded. Values
// other than 1 and 2 in the first parameter select the land class price.
void run_probe(const tr::Network& net, const OpInput& in, Log& log) {
  const auto& p = in.p;
  int v = 0;
  if (p[0] == 1) {
    // Two sizes share one parameter: 0x0302 gives 2 from the low byte and 3 from the high one. The
    // cast to 16 unsigned bits comes first so that a negative parameter gives bytes from 0 to 255.
    const auto area = static_cast<std::uint16_t>(p[4]);
    v = tr::cell_free(net, p[1], p[2], p[3], area & 0xFF, area >> 8, static_cast<unsigned>(p[5]), in.view);
  } else if (p[0] == 2) {
    v = tr::land_price(net, p[1], p[2], p[3], p[4]);
  } else {
    v = tr::land_class_price(net, p[1], p[2]);
  }
  log.add(Entry::probe, v);
}

void run_schedule(tr::Network& net, const OpInput& in, Log& log) {
  const auto& p = in.p;
  // Zero asks for the plain list. Larger values are an edit shifted by one, so 1 selects the edit
  // with value 0.
  const auto what = static_cast<std::uint16_t>(p[0]);
  const auto slot = static_cast<std::uint32_t>(p[1]);
  tr::StopList list;
  if (what != 0) {
    tr::StopEditRequest q;
    q.slot = slot;
    q.edit = static_cast<tr::StopEdit>(static_cast<std::uint8_t>(what - 1));
    q.row = p[2];
    q.value = p[3];
    q.extend = 0xFFFFFFFFu;
    q.hour = p[4];
    q.sub_tick = p[5];
    const tr::StopEditResult r = tr::stop_edit(net, q);
    if (r.refused) log.add(Entry::message, r.message_a, r.message_b);
    list = r.list;
  } else {
    list = tr::stop_list(net, slot, p[4], p[5]);
    // On the plain listing path the lost start is recorded here, so that it shows in the state
    // sent back. The edit path makes no such change at this level.
    if (list.start_lost) net.vehicles.at(slot).diagram_id = 0xFF;
  }
  // Logged ahead of the rows on both paths, after the refusal message if an edit was refused.
  log.add(Entry::code, list.result, list.error);
  for (std::size_t j = 0; j < list.rows.size(); ++j) {
    const tr::StopRow& row = list.rows[j];
    // Empty rows are left out, but the second number below carries the row index, so gaps remain
    // visible to the reader.
    if (row.empty()) continue;
    // Four values packed from the low byte up: station 5, flags 1, hour 8 and departure 30 give
    // 0x1E080105.
    const std::uint32_t a = row.station | (std::uint32_t{row.flags} << 8) | (std::uint32_t{row.hour} << 16) |
                            (std::uint32_t{row.departure} << 24);
    // Row 2 with dir 1 and platform 3 gives 0x00020103.
    const std::uint32_t b = (static_cast<std::uint32_t>(j) << 16) | (std::uint32_t{row.dir} << 8) | row.platform;
    log.add(Entry::stop_row, static_cast<std::int32_t>(a), static_cast<std::int32_t>(b));
  }
}

// An op frame whose body is in `body`; false (logged) on a protocol failure.
bool run_op(tr::Network& net, std::span<const std::uint8_t> body) {
  Reader r(body);
  // Starts from defaults with just the cash filled in, so nothing of an earlier frame's game state
  // carries over.
  sim::GameState g;
  g.cash = r.i32();
  OpInput in;
  in.view = r.i16();
  in.tunnel = r.i16();
  net.tool_variant = r.i16();
  net.drag_cells = r.u16();
  if (!load_state(net, r.take(kStateBytes))) {
    fail("state image rejected");
    return false;
  }
  const std::uint8_t op = r.u8();
  // The parameters are read before the operation number is judged; they are six words for all op
  // frames.
  for (int& v : in.p) v = r.i16();
  Log log;
  switch (static_cast<Op>(op)) {
    case Op::drag:
      run_drag(net, g, in, log);
      break;
    case Op::station:
      run_station(net, g, in, log);
      break;
    case Op::stage:
      run_stage(net, g, in, log);
      break;
    case Op::slope:
      run_slope(net, g, in, log);
      break;
    case Op::probe:
      run_probe(net, in, log);
      break;
    case Op::schedule:
      run_schedule(net, in, log);
      break;
    default:
      fail(fmt::format("unknown op {}", op));
      return false;
  }
  Writer w;
  // The response opens with the two tool fields that came in the header, with the values they have
  // after the operation. Cash is not among them; what was booked is told by the entries.
  w.i16(net.tool_variant);
  w.i16(net.drag_cells);
  save_state(net, w);
  w.i16(log.n);
  w.bytes(log.w.data());
  return send(w);
}

// ---- city frame ----

void read_subsidiaries(Reader& r, ct::Subsidiaries& subs) {
  // The arrays follow one another whole, not entry by entry: all x values, then all y values, and
  // so on. write_subsidiaries must keep the same order.
  for (std::uint16_t& v : subs.count) v = r.u16();
  for (std::uint8_t& v : subs.x) v = r.u8();
  for (std::uint8_t& v : subs.y) v = r.u8();
  for (std::uint16_t& v : subs.counter) v = r.u16();
  for (std::uint16_t& v : subs.last) v = r.u16();
}

void write_subsidiaries(Writer& w, const ct::Subsidiaries& subs) {
  w.words(subs.count);
  w.bytes(subs.x);
  w.bytes(subs.y);
  w.words(subs.counter);
  w.words(subs.last);
}

// The City was built on this same network, so loading the image into the network is what gives the
// city tools their map. The City outlives the frame; the fields read here overwrite what the last
// frame left in them.
bool run_city(tr::Network& net, ct::City& city, std::span<const std::uint8_t> body) {
  Reader r(body);
  sim::GameState g;
  g.cash = r.i32();
  g.land = r.i32();
  g.expense_misc = r.i32();
  const int view = r.i16();
  ct::CityState& cs = city.state;
  cs.stats.airport = r.u16();
  cs.stats.ports = r.u16();
  cs.tool_area_w = r.i16();
  cs.tool_area_h = r.i16();
  if (!load_state(net, r.take(kStateBytes))) {
    fail("state image rejected");
    return false;
  }
  read_subsidiaries(r, cs.subs);
  // A city frame has the subsidiary tables between the state image and the operation number, so
  // they must be consumed before this read.
  const std::uint8_t op = r.u8();
  std::array<int, 8> p{};
  for (int& v : p) v = r.i16();
  Log log;
  if (op == static_cast<std::uint8_t>(Op::building)) {
    ct::BuildingRequest q;
    q.tool = p[0];
    q.variant = p[1];
    q.group = p[2];
    q.storeys = p[3];
    q.remove = p[4] != 0;
    q.x = p[5];
    q.ys = p[6];
    q.view_level = view;
    const ct::BuildingResult res = ct::building_tool(city, g, q, false, true);
    // The comparison is logged for valid requests alone, whereas the code that follows is logged
    // in all cases.
    if (res.valid) log.add(Entry::afford, sum32(res.build, res.land));
    log.add(Entry::code, res.code);
    if (res.message.a != 0) log_message(log, res.message);
    // The office tool books its building in its own way; its amount is no subsidiary booking.
    if (res.booked != 0 && q.tool != 15) log.add(Entry::booking, static_cast<std::int32_t>(sim::Category::subsidiaries), res.booked);
    for (const int id : res.news) log.add(Entry::news, id);
    for (const ct::BuildingEffect& e : res.effects) {
      // Position and direction share one number: x 10, y 20, dir 2 give 0x0002140A. Each is cut to
      // a byte so that a negative value cannot spill into its neighbours.
      const std::uint32_t at = (static_cast<std::uint32_t>(e.x) & 0xFFu) | ((static_cast<std::uint32_t>(e.y) & 0xFFu) << 8) |
                               ((static_cast<std::uint32_t>(e.dir) & 0xFFu) << 16);
      log.add(Entry::effect, static_cast<std::int32_t>(e.kind), static_cast<std::int32_t>(at));
    }
  } else if (op == static_cast<std::uint8_t>(Op::land)) {
    ct::LandRequest q;
    q.sell = p[0] != 0;
    q.x0 = p[1];
    q.ys0 = p[2];
    q.x1 = p[3];
    q.ys1 = p[4];
    q.view_level = view;
    const ct::LandResult res = ct::land_tool(city, g, q, false, true);
    // A message means that there is no price to report, so it stands alone.
    if (res.message.a != 0) {
      log_message(log, res.message);
    } else {
      // A sale needs no cash and so logs no comparison; the price is reported as the code either
      // way.
      if (!q.sell) log.add(Entry::afford, res.price);
      log.add(Entry::code, res.price);
    }
  } else {
    fail(fmt::format("unknown city op {}", op));
    return false;
  }
  Writer w;
  // The cash is held in a wider type than its field, hence the clamp; the two values after it are
  // written as they are. The view is input only and is not sent back.
  w.i32(clamp_i32(g.cash));
  w.i32(g.land);
  w.i32(g.expense_misc);
  w.i16(cs.stats.airport);
  w.i16(cs.stats.ports);
  w.i16(cs.tool_area_w);
  w.i16(cs.tool_area_h);
  save_state(net, w);
  write_subsidiaries(w, cs.subs);
  w.i16(log.n);
  w.bytes(log.w.data());
  return send(w);
}

// ---- project frame ----

sim::SuperProject read_project(Reader& r) {
  // Seven words and then the lines, 24 bytes in all. write_project writes the same order, so a
  // record that no operation touches comes back unchanged.
  sim::SuperProject p;
  p.state = r.i16();
  p.flag = r.i16();
  p.level = r.i16();
  p.px = r.i16();
  p.py = r.i16();
  p.hx = r.i16();
  p.hy = r.i16();
  for (std::int16_t& line : p.lines) line = r.i16();
  return p;
}

void write_project(Writer& w, const sim::SuperProject& p) {
  for (const int v : {p.state, p.flag, p.level, p.px, p.py, p.hx, p.hy}) w.i16(v);
  for (const std::int16_t line : p.lines) w.i16(line);
}

// The entries of a super-project command: what it compared with the cash, its message and what
// it booked.
void log_command(const sim::cmd::Result& result, std::int32_t afford, bool afforded, std::int32_t booked, Log& log) {
  // The flag says that the cash comparison was reached, not that the cash was enough.
  if (afforded) log.add(Entry::afford, afford);
  if (result.message_a != 0 || result.message_b != 0) {
    // The message of a failed comparison is dropped, and the early return keeps the booking from
    // being logged again below.
    if (result.reason == sim::cmd::Reason::cannot_afford) {
      if (booked != 0) log.add(Entry::booking, 0, booked);
      return;
    }
    log.add(Entry::message, result.message_a, result.message_b);
  }
  // A successful command that reached the comparison logs its booking even if the amount is 0, so
  // a free start still shows one.
  if (booked != 0 || (result.reason == sim::cmd::Reason::none && afforded)) log.add(Entry::booking, 0, booked);
}

// Carries out the operations of one project frame on the objects of run_project. It holds
// references to them and must not outlive that call. It must not be copied either, because target_
// points at this object's own rules_.
class ProjectOps {
 public:
  // Project number 0 selects the first record and any other value the second, while the operations
  // hand the number on unchanged.
  ProjectOps(tr::Network& net, sim::GameState& g, const std::array<int, 6>& p, Log& log)
      : net_(net), g_(g), p_(p), log_(log), record_(g.super_projects[p[0] == 0 ? 0 : 1]) {
    target_.state = &g_;
    target_.rules = &rules_;
    target_.net = &net_;
  }

  void pick() {
    sim::cmd::SuperProjectPick command;
    command.project = p_[0];
    command.flag = p_[1];
    command.x = p_[2];
    command.y = p_[3];
    command.build_over = 0;
    // A pick compares and books nothing, so it leaves a message entry at most.
    log_command(sim::cmd::apply(command, target_, false), 0, false, 0, log_);
  }

  // The start's reason.
  sim::cmd::Reason start() {
    // The plan has to be taken before the command runs, because the command changes the state the
    // plan is made from. Its total is logged if the plan's step is the cash comparison.
    const tr::AcceptPlan plan = tr::project_accept_plan(g_, p_[0], false, sim::Currency::dm);
    const std::int64_t before = g_.cash;
    sim::cmd::SuperProjectStart command;
    command.project = p_[0];
    command.build_over = 0;
    const sim::cmd::Result result = sim::cmd::apply(command, target_, false);
    // The booking is measured as the fall in cash: 5000 before and 3800 after give 1200.
    log_command(result, plan.total, plan.step == tr::AcceptStep::afford, clamp_i32(before - g_.cash), log_);
    if (result.reason == sim::cmd::Reason::none && p_[0] == 0) log_.add(Entry::news, 45);
    return result.reason;
  }

  // One building step. The position travels through int variables because the record holds 16-bit
  // fields, and is stored back whatever the step returned.
  void build_step() {
    int hx = record_.hx;
    int hy = record_.hy;
    log_.add(Entry::code, tr::project_build_step(net_, p_[0], record_.flag, hx, hy, record_.level));
    record_.hx = static_cast<std::int16_t>(hx);
    record_.hy = static_cast<std::int16_t>(hy);
  }

  void tick() { log_.add(Entry::code, tr::project_tick(net_, g_)); }

  // The yes or no of the guard is logged as 1 or 0.
  void line_guard() { log_.add(Entry::probe, tr::project_line_guard(net_, g_, p_[0], p_[1], p_[2]) ? 1 : 0); }

  // Runs no simulation function: the news number follows from the state of project 0 as it came in
  // the frame, and other states log nothing.
  void news_check() {
    if (p_[0] != 0) return;
    if (g_.super_projects[0].state == 1) log_.add(Entry::news, 45);
    if (g_.super_projects[0].state == 2) log_.add(Entry::news, 85);
  }

  // Plays a project through from choice to completion in one frame. The two limits make the loop
  // end even when the building makes no progress.
  void pick_start_build() {
    constexpr int kMostCalls = 400;
    constexpr int kFailuresInARow = 4;
    pick();
    // A pick that leaves no positive level gives nothing to build, so the entries of the pick are
    // the whole log.
    if (record_.level <= 0) return;
    if (start() != sim::cmd::Reason::none) return;
    int hx = record_.hx;
    int hy = record_.hy;
    int calls = 0;
    int failures = 0;
    int last = 0;
    for (;;) {
      last = tr::project_build_step(net_, p_[0], record_.flag, hx, hy, record_.level);
      ++calls;
      // A result of 1 means finished. The position and state are stored first because
      // project_complete is given the record.
      if (last == 1) {
        record_.hx = static_cast<std::int16_t>(hx);
        record_.hy = static_cast<std::int16_t>(hy);
        record_.state = 2;
        tr::project_complete(net_, p_[0], record_);
        log_.add(Entry::code, calls, 1);
        return;
      }
      // Failures count in a row alone: with results -1, -1, 0, -1, -1, -1, -1 the zero resets the
      // count and the seventh call ends the loop.
      if (last < 0) {
        if (++failures == kFailuresInARow) break;
      } else {
        failures = 0;
      }
      if (calls == kMostCalls) break;
    }
    // Reached when one of the limits ended the loop. The position so far is kept, the state is
    // left as it was, and the last result is logged beside the number of calls.
    record_.hx = static_cast<std::int16_t>(hx);
    record_.hy = static_cast<std::int16_t>(hy);
    log_.add(Entry::code, calls, last);
  }

  void reduced_pick() {
    const std::optional<tr::Cell> cell = tr::reduced_pick(p_[0], p_[1], p_[2]);
    // The cell is packed as y * 256 + x, so x 10 and y 3 give 778; -1 stands for no cell.
    log_.add(Entry::probe, cell ? (cell->y << 8) | cell->x : -1);
  }

 private:
  tr::Network& net_;
  sim::GameState& g_;
  const std::array<int, 6>& p_;
  Log& log_;
  // Refers into the game state, so changes made here appear in the record that run_project sends
  // back.
  sim::SuperProject& record_;
  sim::RuleOptions rules_;
  sim::cmd::Target target_;
};

bool run_project(tr::Network& net, std::span<const std::uint8_t> body) {
  Reader r(body);
  sim::GameState g;
  g.cash = r.i32();
  g.weekday = r.u16();
  g.hour = r.u16();
  g.sub_tick = r.u16();
  g.super_projects[0] = read_project(r);
  g.super_projects[1] = read_project(r);
  if (!load_state(net, r.take(kStateBytes))) {
    fail("state image rejected");
    return false;
  }
  const std::uint8_t op = r.u8();
  std::array<int, 6> p{};
  for (int& v : p) v = r.i16();
  Log log;
  // Must come after the parameters are read, because the constructor already uses the first one to
  // choose the record.
  ProjectOps ops(net, g, p, log);
  switch (op) {
    case 1:
      ops.pick();
      break;
    case 2:
      ops.start();
      break;
    case 3:
      ops.build_step();
      break;
    case 4:
      ops.tick();
      break;
    case 5:
      ops.line_guard();
      break;
    case 6:
      ops.news_check();
      break;
    case 7:
      ops.pick_start_build();
      break;
    case 8:
      ops.reduced_pick();
      break;
    default:
      fail(fmt::format("unknown project op {}", op));
      return false;
  }
  Writer w;
  w.i32(clamp_i32(g.cash));
  // Both records are returned, whichever one the operation worked on.
  write_project(w, g.super_projects[0]);
  write_project(w, g.super_projects[1]);
  save_state(net, w);
  w.i16(log.n);
  w.bytes(log.w.data());
  return send(w);
}

// ---- frame loop ----

int run(const Context&) {
  VLK_LOG_SCOPE("ConstructionStep", "state image {} bytes", kStateBytes);
  // Lives as long as the loop, because the tables loaded into it serve all later frames. City is
  // built on it and so has to be declared after it.
  tr::Network net;
  ct::City city(net);
  std::vector<std::uint8_t> body;
  bool tables_loaded = false;
  // Reads the body of a frame into the buffer; false at the end of input.
  const auto read_body = [&](std::size_t size) {
    // Sets the size for this frame and clears what the last one left, which invalidates spans
    // taken from the earlier contents.
    body.assign(size, 0);
    return read_exact(body);
  };
  for (;;) {
    std::array<std::uint8_t, 1> tag{};
    // Input that ends between two frames is a normal end, just like the Q tag. Input that ends
    // within a body is a failure.
    if (!read_exact(tag)) return 0;
    switch (tag[0]) {
      case 'Q':
        return 0;
      case 'T': {
        if (!read_body(kTablesBody)) return fail("tables frame cut short");
        const std::span<const std::uint8_t> dgroup(body.data(), kDgroupBytes);
        // Replaced by a fresh object before loading, so a second tables frame does not mix with
        // the first.
        net.tables = tr::Tables{};
        net.tables.load(0, dgroup);
        net.tables.station_name_template = text_of(std::span(body).subspan(kDgroupBytes, kTemplateBytes));
        net.tables.stop_name_template = text_of(std::span(body).subspan(kDgroupBytes + kTemplateBytes, kTemplateBytes));
        city.tables = ct::CityTables{};
        city.tables.load(0, dgroup);
        // Comes after the load because it builds on the city tables just read.
        city.init_from_tables();
        tables_loaded = true;
        VLK_LOG_DEBUG("cli", "construction-step: tables loaded");
        break;
      }
      case 'O':
        // Tested before the body is read, so frames in the wrong order fail at once instead of
        // waiting for more input.
        if (!tables_loaded) return fail("an op frame before the tables frame");
        if (!read_body(kOpBody)) return fail("op frame cut short");
        // The handlers have logged the reason already, so the exit code is all that is left to
        // return.
        if (!run_op(net, body)) return 1;
        break;
      case 'C':
        if (!tables_loaded) return fail("a city frame before the tables frame");
        if (!read_body(kCityBody)) return fail("city frame cut short");
        if (!run_city(net, city, body)) return 1;
        break;
      case 'S':
        if (!tables_loaded) return fail("a project frame before the tables frame");
        if (!read_body(kProjectBody)) return fail("project frame cut short");
        if (!run_project(net, body)) return 1;
        break;
      default:
        return fail(fmt::format("unknown frame tag {:#04x}", tag[0]));
    }
  }
}

// Adds the command to the registry during static initialisation. Its argument text is empty
// because run ignores the context and takes its input from standard input.
const Registration kRegistration{Command{"construction-step", "",
                                         "run construction commands on state images from stdin (local oracle "
                                         "comparison)",
                                         &run}};

}  // namespace
}  // namespace vlk::cli
