// velkor-cli construction-step, run as the real program with frames on standard input. The state
// images are the sim kit's fixture networks written as the fifteen parts of the image, the tables
// frame is the kit's synthetic data segment; every response is compared with the same
// construction function run in-process on a network read from the same image.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/core/format.hpp>
#include <vlk/sim/city/building_tool.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/city/footprints.hpp>
#include <vlk/sim/city/land_tool.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/transport/prices.hpp>
#include <vlk/sim/transport/project_lines.hpp>
#include <vlk/sim/transport/slope_tool.hpp>
#include <vlk/sim/transport/station_stages.hpp>
#include <vlk/sim/transport/station_tool.hpp>
#include <vlk/sim/transport/super_projects.hpp>
#include <vlk/sim/transport/timetable.hpp>
#include <vlk/sim/transport/track_drag.hpp>
#include <vlk/sim/transport_fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "cli_run.hpp"

namespace {

namespace fs = std::filesystem;
namespace fx = vlk::sim::fixtures;
namespace tr = vlk::sim::transport;
namespace ct = vlk::sim::city;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;

// The sum of the fifteen part sizes below: 105472 bytes for the first seven, then 700 + 3450 +
// 3600 + 2080 + 3328 and three times 256. Frames and responses both carry the image whole, so a
// changed part size moves each offset behind it.
constexpr std::size_t kStateBytes = 119398;
// Size of an op response with no entries: variant word (2) + drag word (2) + image (119398) +
// entry count (2) = 119404. Each entry then adds 9 bytes.
constexpr std::size_t kOpResponse = 119404;
// Three 32-bit amounts (12) and four words (8) come before the image, the subsidiary table (3114)
// and the entry count (2) after it: 20 + 119398 + 3114 + 2 = 122534.
constexpr std::size_t kCityResponse = 122534;
// Cash (4) and two records of twelve words (48) come before the image, the entry count (2) after
// it: 52 + 119398 + 2 = 119452.
constexpr std::size_t kProjectResponse = 119452;
// In the order in which image_of writes the parts and reference cuts them apart. The station
// records are the tenth part, so they start at the sum of the first nine sizes, 109622.
constexpr std::array<std::size_t, 15> kPartSizes{16384, 32768, 16384, 16384, 8192, 6144 * 2, 3072, 700,
                                                 3450,  3600,  2080,  3328,  256,  256,  256};
// Enough cash that the fixture runs are not refused for money; a case that wants that refusal
// passes its own amount.
constexpr std::int64_t kRich = 100000000;

// The values are the kind bytes of the response entries, counted up from message = 1 to stop_row =
// 9. A new kind put in the middle would renumber those after it, and the Python test expects the
// bare numbers 4 (code) and 6 (probe).
enum Kind : std::uint8_t { message = 1, afford, booking, code, stage, probe, news, effect, stop_row };

// One decoded entry. In the response it takes 9 bytes: the kind byte, then a and b as signed
// 32-bit words. What a and b hold depends on the kind; stop rows and effects pack several small
// fields into them.
struct Entry {
  int kind = 0;
  std::int32_t a = 0;
  std::int32_t b = 0;
  bool operator==(const Entry&) const = default;
};

// Lets GoogleTest print the three values when a comparison of entries fails; without it the
// message would show raw object bytes.
std::ostream& operator<<(std::ostream& os, const Entry& e) { return os << "{" << e.kind << ", " << e.a << ", " << e.b << "}"; }

// Builds frames and images byte by byte, low byte first. Each method returns the object, so a
// frame reads as one chain in the order of its fields.
class Bytes {
 public:
  // Keeps the low 8 bits only.
  Bytes& u8(unsigned v) {
    b_.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  // Goes through unsigned, so one method serves signed and unsigned words: -3 becomes FD FF, and
  // 0xFFFE becomes FE FF.
  Bytes& i16(int v) { return u8(static_cast<unsigned>(v) & 0xFF).u8((static_cast<unsigned>(v) >> 8) & 0xFF); }
  // Takes 64 bits because the frames hold cash as std::int64_t, but writes only the low 32. An
  // amount outside the 32-bit range would be sent wrapped.
  Bytes& i32(std::int64_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return i16(static_cast<int>(u & 0xFFFF)).i16(static_cast<int>(u >> 16));
  }
  Bytes& add(std::span<const std::uint8_t> part) {
    b_.insert(b_.end(), part.begin(), part.end());
    return *this;
  }
  // Writes exactly `size` bytes: a longer field is cut, a shorter one filled up with zeros. A
  // template of 14 characters in a 17-byte field gets three zeros behind it. Zeros inside the
  // field are kept, because the view carries its own length.
  Bytes& text(std::string_view field, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) u8(i < field.size() ? static_cast<unsigned char>(field[i]) : 0u);
    return *this;
  }
  // A reference into this object. The chains on a temporary Bytes must therefore be copied into a
  // vector in the same statement, as the return statements and initialisations here do.
  const std::vector<std::uint8_t>& data() const { return b_; }

 private:
  std::vector<std::uint8_t> b_;
};

// Reads a response body front to back.
class Cursor {
 public:
  // Keeps a view only, so the vector behind it must outlive the cursor and must not be resized
  // meanwhile.
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // Puts n bytes together, lowest first, and moves on: 2C 01 gives 0x2C + 0x01 * 256 = 300. n is
  // at most 4, as the result has 32 bits. Nothing is checked against the end, so the caller has to
  // know that n bytes are left.
  std::uint32_t u(std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(bytes_[at_ + i]) << (8 * i);
    at_ += n;
    return v;
  }
  // The step through std::int16_t restores the sign: FD FF reads as -3, whereas u(2) would give
  // 65533.
  std::int32_t i16() { return static_cast<std::int16_t>(u(2)); }
  std::int32_t i32() { return static_cast<std::int32_t>(u(4)); }
  // Copies the bytes out, so the part stays valid after the response body is gone. Like u, it
  // expects n bytes to be left.
  std::vector<std::uint8_t> take(std::size_t n) {
    std::vector<std::uint8_t> part(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                                   bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    return part;
  }
  // Reads the entry count (a 16-bit word) and then that many 9-byte entries. A count of 0 gives an
  // empty list. The decoders call it last and then check that no byte is left over.
  std::vector<Entry> entries() {
    const std::uint32_t n = u(2);
    std::vector<Entry> out;
    for (std::uint32_t i = 0; i < n; ++i) {
      Entry e;
      e.kind = static_cast<int>(u(1));
      e.a = i32();
      e.b = i32();
      out.push_back(e);
    }
    return out;
  }
  std::size_t left() const { return bytes_.size() - at_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// The transport state in the layout of the image, written from the network's own members.
std::vector<std::uint8_t> image_of(const tr::Network& n) {
  // The order here is the order of kPartSizes, and nothing marks where a part ends. The tests use
  // this both to make the input image and to turn the reference network back into bytes after its
  // tool has run, so a comparison covers the whole state.
  Bytes b;
  // Gives exactly `size` bytes of v, zeros added if v is shorter. It keeps the db part at 8192
  // bytes whatever length the network's own vector has.
  const auto first = [](const std::vector<std::uint8_t>& v, std::size_t size) {
    std::vector<std::uint8_t> out(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(size, v.size())));
    out.resize(size, 0);
    return out;
  };
  b.add(n.map.mb);
  // Written as words one by one, low byte first, so the image does not depend on the byte order of
  // the machine.
  for (const std::uint16_t w : n.map.mr) b.i16(w);
  b.add(n.map.mh).add(n.map.ma).add(first(n.map.db, 8192)).add(n.map.dr);
  for (std::size_t i = 0; i < 1536; ++i) b.i16(n.map.dc[i]);
  b.add(n.ap).add(n.pb).add(n.stations.raw()).add(n.bus_stops.raw()).add(n.at_bytes());
  b.add(n.city.a).add(n.city.b).add(n.city.c);
  return b.data();
}

// The outcome of one run of the program. `out` is standard output as it came; `responses` holds
// only the whole bodies found in it, without their length words, so comparing the two sizes shows
// stray or partial output.
struct Session {
  int exit_code = -1;
  std::vector<std::uint8_t> out;
  std::string err;
  std::vector<std::vector<std::uint8_t>> responses;
};

// The fixture's data segment, the in-process reference and the real program.
class ConstructionStep : public ::testing::Test {
 protected:
  // The transport kit's data segment; the city operations switch to the city kit's.
  ConstructionStep() {
    // Both steps are needed, in this order: the reference reads its tables from `content`, the
    // program gets `dgroup`, and fixture_dgroup copies the one from the other.
    content = fx::transport_exe_content();
    fixture_dgroup();
  }

  // Fills the segment up to 65536 bytes, the fixed length the tables frame needs. dgroup is a
  // copy, so a test that changes a table value in `content` must call this again, or the program
  // and the reference would work with different tables.
  void fixture_dgroup() {
    dgroup = content.ds;
    dgroup.resize(65536, 0);
  }

  // The frame that has to come before any op, city or project frame: the tag, 65536 bytes of
  // segment and two 17-byte name fields, 65571 bytes together. The templates are read from
  // `content` at the time of the call, so changing one needs no new dgroup.
  std::vector<std::uint8_t> tables_frame() const {
    return Bytes()
        .u8('T')
        .add(dgroup)
        .text(content.station_template, 17)
        .text(content.stop_template, 17)
        .data();
  }

  // A network read from an image as the command reads it, over the kit's tables.
  tr::Network reference(const std::vector<std::uint8_t>& image) const {
    // The image must hold at least kStateBytes, as the spans are cut from it without a check.
    tr::Network n;
    n.tables = fx::transport_tables(content);
    std::vector<std::span<const std::uint8_t>> parts;
    std::size_t at = 0;
    for (const std::size_t size : kPartSizes) {
      parts.emplace_back(image.data() + at, size);
      at += size;
    }
    // EXPECT is used because GoogleTest allows ASSERT only in functions that return void; a failed
    // load is reported and the test goes on.
    EXPECT_TRUE(n.map.load_raw(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]));
    // The loader's argument order is not the order of the image: it takes the 3328-byte part
    // first, then stations and stops, then the parts of 700 and 3450 bytes.
    EXPECT_TRUE(n.load_records(parts[11], parts[9], parts[10], parts[7], parts[8]));
    std::copy(parts[12].begin(), parts[12].end(), n.city.a.begin());
    std::copy(parts[13].begin(), parts[13].end(), n.city.b.begin());
    std::copy(parts[14].begin(), parts[14].end(), n.city.c.begin());
    return n;
  }

  // Runs the program once in the test's directory and splits what it wrote. `options` go before
  // the command name, where the program takes its global options. The files in, out and err are
  // overwritten by each run, so a test must be done with one session's files before it starts the
  // next; the Session holds copies.
  Session run(const std::vector<std::uint8_t>& input, const std::vector<std::string>& options = {}) const {
    vlk::testing::write_file(dir / "in", input);
    std::string command = "cd " + shell_quote(dir.path().string()) + " && ulimit -c 0 && exec " +
                          shell_quote(vlk_cli_test::cli_program().string());
    for (const std::string& o : options) command += " " + shell_quote(o);
    command += " construction-step <in >out 2>err";
    Session s;
    s.exit_code = vlk::testing::run(command).exit_code;
    s.out = vlk::testing::read_file(dir / "out");
    s.err = vlk::testing::read_text(dir / "err");
    Cursor c(s.out);
    // Each response is a 32-bit length and a body of that length. The loop stops at a body that is
    // cut short and leaves it out of `responses`; its bytes still count in `out`.
    while (c.left() >= 4) {
      const std::uint32_t n = c.u(4);
      if (c.left() < n) break;
      s.responses.push_back(c.take(n));
    }
    return s;
  }

  // One op frame after the tables; its response body (empty when there was none).
  std::vector<std::uint8_t> op(const std::vector<std::uint8_t>& image, int number, std::array<int, 6> p,
                               std::int64_t cash = kRich, int view = 12, int variant = 0) const {
    // Every call starts a new process, so no tables, drag cells or tool variant carry over from an
    // earlier op.
    std::vector<std::uint8_t> input = tables_frame();
    const std::vector<std::uint8_t> frame = op_frame(image, number, p, cash, view, variant);
    input.insert(input.end(), frame.begin(), frame.end());
    const Session s = run(input);
    EXPECT_EQ(s.exit_code, 0) << s.err;
    EXPECT_EQ(s.responses.size(), 1u) << s.err;
    // An empty body makes decode_op report a short response, so a test that decodes the result
    // fails there without reading past the end.
    return s.responses.empty() ? std::vector<std::uint8_t>{} : s.responses[0];
  }

  static std::vector<std::uint8_t> op_frame(const std::vector<std::uint8_t>& image, int number, std::array<int, 6> p,
                                            std::int64_t cash = kRich, int view = 12, int variant = 0,
                                            int tunnel = 0, int drag = 0) {
    Bytes b;
    // Body layout after the tag: 4 bytes of cash and four words (12), the image, the op number (1)
    // and six parameter words (12), 119423 bytes in all. The session settings come before the
    // image, the op and its parameters after it.
    b.u8('O').i32(cash).i16(view).i16(tunnel).i16(variant).i16(drag).add(image).u8(static_cast<unsigned>(number));
    for (const int v : p) b.i16(v);
    return b.data();
  }

  // The parts of an op response.
  struct OpResponse {
    // Signed, unlike the drag word below: a variant of -3 must come back as -3, a drag word of
    // 0xFFFE as 65534.
    int variant = 0;
    int drag = 0;
    std::vector<std::uint8_t> image;
    std::vector<Entry> entries;
  };
  static OpResponse decode_op(const std::vector<std::uint8_t>& body) {
    OpResponse r;
    // The fixed part must be complete before the cursor runs, since its reads have no bounds
    // check. kOpResponse already includes the entry count, so a body of exactly that size is a
    // valid one without entries.
    if (body.size() < kOpResponse) {
      ADD_FAILURE() << "short op response: " << body.size();
      return r;
    }
    Cursor c(body);
    r.variant = c.i16();
    r.drag = static_cast<int>(c.u(2));
    r.image = c.take(kStateBytes);
    r.entries = c.entries();
    // Bytes behind the last entry mean that the count and the entries disagree.
    EXPECT_EQ(c.left(), 0u);
    return r;
  }

  // A city frame: the game state's cash, land and misc expense, the view level, the city's
  // airport and port counts, the tool area, the image, the subsidiary table, the operation.
  struct CityFrame {
    std::int64_t cash = kRich;
    std::int64_t land = 0;
    std::int64_t expense_misc = 0;
    int view = 3;
    int airport = 0;
    int ports = 0;
    int area_w = 1;
    int area_h = 1;
    ct::Subsidiaries subs;
    int number = 6;
    std::array<int, 8> p{};
  };
  // After the tag come 22 bytes of settings, the image, the subsidiary table (21 count words, two
  // byte arrays of 512, two word arrays of 512: 3114 bytes), the op number and eight parameter
  // words. That puts the op number at body offset 22 + 119398 + 3114 = 122534 and makes the body
  // 122551 bytes long.
  static std::vector<std::uint8_t> city_frame(const CityFrame& f, const std::vector<std::uint8_t>& image) {
    Bytes b;
    b.u8('C').i32(f.cash).i32(f.land).i32(f.expense_misc).i16(f.view).i16(f.airport).i16(f.ports);
    b.i16(f.area_w).i16(f.area_h).add(image);
    for (const std::uint16_t v : f.subs.count) b.i16(v);
    b.add(f.subs.x).add(f.subs.y);
    for (const std::uint16_t v : f.subs.counter) b.i16(v);
    for (const std::uint16_t v : f.subs.last) b.i16(v);
    b.u8(static_cast<unsigned>(f.number));
    for (const int v : f.p) b.i16(v);
    return b.data();
  }

  // A project frame: cash, weekday, hour, sub-tick, both records, the image, the operation.
  struct ProjectFrame {
    std::int64_t cash = kRich;
    int weekday = 1;
    int hour = 0;
    int sub_tick = 0;
    std::array<vlk::sim::SuperProject, 2> records{};
    int number = 1;
    std::array<int, 6> p{};
  };
  // Settings take 10 bytes and the two records 24 each, so the image starts at body offset 58, the
  // op number stands at 119456 and the body ends after 119469 bytes.
  static std::vector<std::uint8_t> project_frame(const ProjectFrame& f, const std::vector<std::uint8_t>& image) {
    Bytes b;
    b.u8('S').i32(f.cash).i16(f.weekday).i16(f.hour).i16(f.sub_tick);
    for (const vlk::sim::SuperProject& r : f.records) {
      // Seven words and then the five lines: the same twelve-word order in which the response
      // returns a record, and which record_of and fields follow.
      for (const int v : {r.state, r.flag, r.level, r.px, r.py, r.hx, r.hy}) b.i16(v);
      for (const std::int16_t line : r.lines) b.i16(line);
    }
    b.add(image).u8(static_cast<unsigned>(f.number));
    for (const int v : f.p) b.i16(v);
    return b.data();
  }

  // The tables frame, then `frame`: the session.
  Session session(const std::vector<std::uint8_t>& frame) const {
    std::vector<std::uint8_t> input = tables_frame();
    input.insert(input.end(), frame.begin(), frame.end());
    return run(input);
  }

  vlk::world::fixtures::ExeContent content;
  std::vector<std::uint8_t> dgroup;
  TempDir dir;
};

// Open ground (grass at level 0) on every cell.
tr::Network grass() {
  tr::Network net = fx::make_network(vlk::world::fixtures::blank_map_files(), fx::Records{});
  // db is one of the parts of the image, so the program sees the same ground as the reference.
  net.map.db[0] = fx::cell::kGrass;
  return net;
}

// Lets a braced list stand inside EXPECT_EQ: without the call's parentheses the preprocessor would
// split the list at its commas.
std::vector<Entry> entries_of(std::initializer_list<Entry> list) { return list; }

// The station tool's request at a site's cursor, as the op frames below send it.
tr::StationRequest station_at(const fx::StationSite& site) {
  // Must agree with the frames of op 2, which send the parameters {0, 0, 0, x, y, 0} and view 12;
  // fields not set here keep the request's defaults.
  tr::StationRequest q;
  q.x = site.cursor.x;
  q.ys = site.cursor.y;
  q.view_level = 12;
  return q;
}

// The building kit's site with own land on the nine cells of the drag (40, 40)-(42, 40) at
// level 3 and open ground around it.
void own_land(fx::BuildingSite& site) {
  // The ground goes down first; in the other order it would overwrite the own land wherever the
  // two areas meet.
  for (int y = 40; y <= 54; ++y)
    for (int x = 34; x <= 48; ++x) site.sprite(x, y, 3, 0);
  // The nine cells are a 3 by 3 block in (u, v), which land_cell turns into map cells.
  for (int u = 63; u <= 65; ++u)
    for (int v = -19; v <= -17; ++v) {
      const tr::Cell c = ct::land_cell(u, v);
      site.sprite(c.x, c.y, 3, ct::kOwnLand);
    }
}

TEST_F(ConstructionStep, FrameLoopEndsCleanlyOrWithTheFailure) {
  const std::vector<std::uint8_t> tables = tables_frame();
  const std::vector<std::uint8_t> image = image_of(grass());
  const auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // Shortens a frame to its first `keep` bytes, to make input that ends in the middle of a frame.
  const auto cut = [](std::vector<std::uint8_t> bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
  };
  // A read-only question (op 5, probe 3), so its frame can be repeated and gives one response each
  // time.
  const std::vector<std::uint8_t> probe = op_frame(image, 5, {3, 10, 10, 0, 0, 0});
  std::vector<std::uint8_t> city = Bytes().u8('C').add(std::vector<std::uint8_t>(122551, 0)).data();
  // Skips the tag byte and the 122534 body bytes before the op number.
  city[1 + 122534] = 5;  // city op 5
  std::vector<std::uint8_t> project = Bytes().u8('S').add(std::vector<std::uint8_t>(119469, 0)).data();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> input;
    int exit_code;
    std::string error;
    std::size_t responses;
  };
  std::vector<std::uint8_t> project0 = project;
  std::vector<std::uint8_t> project9 = project;
  // Op number at body offset 119456, behind the tag. project0 keeps the zero there and so asks for
  // op 0.
  project9[1 + 119456] = 9;
  // The state images of the project frames must load: copy one in.
  for (auto* f : {&project0, &project9}) std::copy(image.begin(), image.end(), f->begin() + 1 + 58);
  std::vector<std::uint8_t> city5 = city;
  // 22 bytes of settings lie between the tag and the image. With a real state in place the frame
  // can fail only on what the case is about.
  std::copy(image.begin(), image.end(), city5.begin() + 1 + 22);
  // Three rules are held here: input may end between frames but not inside one, a quit frame ends
  // the run even if more input follows, and a failure keeps the responses already written (one in
  // "project op 9"). The cuts of the tables and op frames are one byte short: 65570 of 65571 and
  // 119423 of 119424.
  const std::vector<Case> cases = {
      {"empty", {}, 0, "", 0},
      {"quit", {'Q'}, 0, "", 0},
      {"tables alone", tables, 0, "", 0},
      {"frames then the end", join({tables, probe, probe}), 0, "", 2},
      {"frames then quit", join({tables, probe, {'Q'}, probe}), 0, "", 1},
      {"op first", join({probe}), 1, "construction-step: an op frame before the tables frame", 0},
      {"city first", join({city5}), 1, "construction-step: a city frame before the tables frame", 0},
      {"project first", join({project0}), 1, "construction-step: a project frame before the tables frame", 0},
      {"unknown tag", join({tables, {0x41}}), 1, "construction-step: unknown frame tag 0x41", 0},
      {"unknown op", join({tables, op_frame(image, 6, {})}), 1, "construction-step: unknown op 6", 0},
      {"unknown city op", join({tables, city5}), 1, "construction-step: unknown city op 5", 0},
      {"project op 0", join({tables, project0}), 1, "construction-step: unknown project op 0", 0},
      {"project op 9", join({tables, probe, project9}), 1, "construction-step: unknown project op 9", 1},
      {"tables cut", cut(tables, 1 + 65569), 1, "construction-step: tables frame cut short", 0},
      {"op cut", join({tables, cut(probe, 119423)}), 1, "construction-step: op frame cut short", 0},
      {"city cut", join({tables, cut(city5, 100)}), 1, "construction-step: city frame cut short", 0},
      {"project cut", join({tables, {'S'}}), 1, "construction-step: project frame cut short", 0},
  };
  for (const Case& c : cases) {
    const Session s = run(c.input);
    EXPECT_EQ(s.exit_code, c.exit_code) << c.what << ": " << s.err;
    // Searched for as a part of standard error, so other text around the message does not matter.
    // A run that ends with 0 must leave standard error empty.
    if (!c.error.empty()) {
      EXPECT_NE(s.err.find(c.error), std::string::npos) << c.what << ": " << s.err;
    }
    if (c.exit_code == 0) {
      EXPECT_EQ(s.err, "") << c.what;
    }
    EXPECT_EQ(s.responses.size(), c.responses) << c.what;
    // Nothing but whole responses: no text, no partial frame.
    std::size_t bytes = 0;
    // Each response accounts for 4 length bytes and its body. Any other byte on standard output
    // makes the sums differ.
    for (const auto& r : s.responses) bytes += 4 + r.size();
    EXPECT_EQ(s.out.size(), bytes) << c.what;
  }
}

TEST_F(ConstructionStep, ResponsesHoldTheStateAndTheEntries) {
  const tr::Network net = grass();
  const std::vector<std::uint8_t> image = image_of(net);
  // A plain click of the rail tool on open ground builds and logs nothing.
  const std::vector<std::uint8_t> body = op(image, 1, {0, 0, 20, 20, -1, 0}, kRich, 12, 3);
  // The exact size already proves that there are no entries; the two count bytes checked next are
  // the last of the body.
  ASSERT_EQ(body.size(), kOpResponse);
  EXPECT_EQ(body[kOpResponse - 2], 0);
  EXPECT_EQ(body[kOpResponse - 1], 0);
  EXPECT_TRUE(decode_op(body).image == image);
  // An op that changes nothing echoes the image, the tool variant and the drag cells.
  std::vector<std::uint8_t> input = tables_frame();
  // Op 5 only asks, so the values must come back as sent. -3 and 0xFFFE are chosen on both sides
  // of the sign question: the variant is read signed, the drag word unsigned.
  const std::vector<std::uint8_t> frame = op_frame(image, 5, {3, 10, 10, 0, 0, 0}, kRich, 12, -3, 0, 0xFFFE);
  input.insert(input.end(), frame.begin(), frame.end());
  const Session s = run(input);
  ASSERT_EQ(s.responses.size(), 1u);
  const OpResponse r = decode_op(s.responses[0]);
  EXPECT_EQ(r.variant, -3);
  EXPECT_EQ(r.drag, 0xFFFE);
  EXPECT_TRUE(r.image == image);
  // The one entry is the probe's answer.
  EXPECT_EQ(r.entries.size(), 1u);
}

TEST_F(ConstructionStep, NameTemplatesAreTheFieldsUpToTheirFirstZero) {
  const fx::StationSite site{0};
  const std::vector<std::uint8_t> image = image_of(site.network());
  struct Case {
    std::string field;
    std::string name;
  };
  // A name holds 15 characters of the template, its number in the tenth and eleventh.
  for (const Case& c : {Case{"ABCDEFGHI00KLMNOP", "ABCDEFGHI01KLMN"}, Case{std::string("\0ABCDEFGHI00KLMNO", 17), ""},
                        Case{std::string("STAT.    00\0XY", 14), "STAT.    01"}}) {
    // The template travels as its own field behind the segment, so this alone changes what the
    // program is told. The three cases are a field with no zero in its 17 bytes, one that begins
    // with a zero and gives an empty name, and one with text behind its zero that must not show
    // up.
    content.station_template = c.field;
    std::vector<std::uint8_t> input = tables_frame();
    const std::vector<std::uint8_t> frame = op_frame(image, 2, {0, 0, 0, site.cursor.x, site.cursor.y, 0});
    input.insert(input.end(), frame.begin(), frame.end());
    const Session s = run(input);
    ASSERT_EQ(s.responses.size(), 1u) << s.err;
    const OpResponse r = decode_op(s.responses[0]);
    // Code 0 means the station was built; only then is there a name to read in record 0.
    ASSERT_EQ(r.entries.front(), (Entry{code, 0, 0})) << c.field;
    // Station record 0 (AS.DAT at 109622 in the image): its name at byte 16, 16 bytes.
    std::string name;
    // Stops at the first zero or after the 16 bytes of the field, whichever comes first.
    for (std::size_t k = 0; k < 16 && r.image[109622 + 16 + k] != 0; ++k) name.push_back(static_cast<char>(r.image[109622 + 16 + k]));
    EXPECT_EQ(name, c.name) << c.field;
  }
}

// Each drag case: the entries the program logs and the state it leaves equal the tool run here.
TEST_F(ConstructionStep, DragEntries) {
  struct Case {
    const char* what;
    int tool;
    bool remove;
    std::int64_t cash;
    int steps;
  };
  // Removing on open ground gives the refusal with a message, cash of 1 the refusal for money. A
  // drag of 2 steps visits 3 cells, its start included.
  for (const Case& c : {Case{"refused with a message", 0, true, kRich, 2}, Case{"refused for cash", 0, false, 1, 2},
                        Case{"rail over 3 cells", 0, false, kRich, 2}, Case{"road over 3 cells", 1, false, kRich, 2}}) {
    const std::vector<std::uint8_t> image = image_of(grass());
    // Parameters of op 1: tool, remove, x, y, direction, steps. They must match the request filled
    // in below, or the two runs would differ for a reason outside the program.
    const OpResponse got = decode_op(op(image, 1, {c.tool, c.remove ? 1 : 0, 20, 20, 3, c.steps}, c.cash));
    tr::Network net = reference(image);
    // Only cash is set; the other members stay at their defaults.
    vlk::sim::GameState g;
    g.cash = c.cash;
    tr::DragRequest q;
    q.tool = static_cast<tr::TrackTool>(c.tool);
    q.remove = c.remove;
    q.x = 20;
    q.ys = 20;
    q.view_level = 12;
    q.dir = 3;
    q.steps = c.steps;
    const tr::DragResult r = tr::track_drag(net, g, q, false, true);
    const std::int32_t amount = r.price.cost + r.price.land;
    std::vector<Entry> want;
    if (std::string_view(c.what) == "refused with a message") {
      // Makes sure the case gets the refusal it is named after; otherwise the expected entry would
      // be built from an empty message.
      ASSERT_NE(r.refusal.a, 0);
      want = {{message, r.refusal.a, r.refusal.b}};
    } else if (std::string_view(c.what) == "refused for cash") {
      ASSERT_TRUE(r.refused_cash);
      want = {{afford, amount, 0}};
    } else {
      // The three visited cells explain the three equal afford entries below, each with the full
      // amount of the drag, not a share of it.
      ASSERT_EQ(r.visited, 3) << c.what;
      ASSERT_GT(r.built, 0);
      want = {{afford, amount, 0}, {afford, amount, 0}, {afford, amount, 0}};
      for (const tr::Message& m : r.messages) want.push_back({message, m.a, m.b});
      // For a booking, a is 1 for the road tool and 0 for rail; the amount booked comes after all
      // messages.
      want.push_back({booking, c.tool == 1 ? 1 : 0, r.booked});
    }
    EXPECT_EQ(got.entries, want) << c.what;
    EXPECT_TRUE(got.image == image_of(net)) << c.what;
    EXPECT_EQ(got.drag, net.drag_cells) << c.what;
  }
}

TEST_F(ConstructionStep, StationEntries) {
  // Refused with a code: no track under the cursor.
  {
    // No station can stand on open ground, so the code is the only entry and the state comes back
    // unchanged.
    const std::vector<std::uint8_t> image = image_of(grass());
    const OpResponse got = decode_op(op(image, 2, {0, 0, 0, 40, 40, 0}));
    EXPECT_EQ(got.entries, entries_of({{code, tr::kStationNoLevel, 0}}));
    EXPECT_TRUE(got.image == image);
  }
  // Built: code, the price over 4, the booking (0 for a station).
  const fx::StationSite site{0};
  {
    const std::vector<std::uint8_t> image = image_of(site.network());
    const OpResponse got = decode_op(op(image, 2, {0, 0, 0, site.cursor.x, site.cursor.y, 0}));
    tr::Network net = reference(image);
    vlk::sim::GameState g;
    g.cash = kRich;
    // Runs on a network read from the same image, so both sides start from equal bytes. This call
    // changes net, which is then compared as a whole.
    const tr::StationResult r = tr::station_tool(net, g, station_at(site), false, true);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(got.entries, entries_of({{code, 0, 0}, {afford, (r.price + r.land) / 4, 0}, {booking, 0, r.booked}}));
    EXPECT_TRUE(got.image == image_of(net));
  }
  // A nearly full catalogue: code, afford, the pair 35, 209 and no booking.
  {
    tr::Network full = site.network();
    // Marks entries 1 to 508 as used. The word array dc is part of the image, so the program sees
    // it too.
    for (unsigned t = 1; t < 509; ++t) full.map.dc[t] = 1;
    const std::vector<std::uint8_t> image = image_of(full);
    const OpResponse got = decode_op(op(image, 2, {0, 0, 0, site.cursor.x, site.cursor.y, 0}));
    ASSERT_EQ(got.entries.size(), 3u);
    // The code is 0 although nothing is built; the message and the unchanged image show the
    // refusal.
    EXPECT_EQ(got.entries[0], (Entry{code, 0, 0}));
    EXPECT_EQ(got.entries[1].kind, afford);
    EXPECT_EQ(got.entries[2], (Entry{message, 35, 209}));
    EXPECT_TRUE(got.image == image);
  }
  // The price over 4 truncates towards zero, also below zero (a negative price word).
  const unsigned word = 3842 + 2 * static_cast<unsigned>(fx::transport_tables(content).tool_price_index(3, 0));
  // -2 goes in as the word 0xFFFE and must act as a negative price.
  for (const int price : {-2, 1}) {
    content.set_u16(word, static_cast<std::uint16_t>(price));
    // Brings the changed price into the segment sent to the program; the reference takes it from
    // `content` directly.
    fixture_dgroup();
    const std::vector<std::uint8_t> image = image_of(site.network());
    const OpResponse got = decode_op(op(image, 2, {0, 0, 0, site.cursor.x, site.cursor.y, 0}));
    tr::Network net = reference(image);
    vlk::sim::GameState g;
    g.cash = kRich;
    const tr::StationResult r = tr::station_tool(net, g, station_at(site), false, true);
    const std::int32_t sum = r.price + r.land;
    // A sum that divides by 4 would not tell the kinds of rounding apart.
    ASSERT_NE(sum % 4, 0) << price;
    ASSERT_EQ(sum < 0, price < 0);
    ASSERT_GE(got.entries.size(), 2u);
    // Spelled out for negative sums: -6 gives -(6 / 4) = -1, where rounding down would give -2.
    EXPECT_EQ(got.entries[1], (Entry{afford, sum < 0 ? -(-sum / 4) : sum / 4, 0})) << price << " " << sum;
    EXPECT_TRUE(got.image == image_of(net));
  }
}

TEST_F(ConstructionStep, ProbesAskTheNetwork) {
  const fx::StationSite site{0};
  const tr::Network net = site.network();
  const std::vector<std::uint8_t> image = image_of(net);
  const tr::Network ref = reference(image);
  const tr::Cell c = site.track[1];
  struct Case {
    std::array<int, 6> p;
    int value;
  };
  // The first parameter picks the probe: 1 whether an area is free, 2 the price of an area, 3 the
  // class price of a cell. For probe 1 the size is packed in one word, width in the low byte and
  // height in the high byte. The expected values come from the network read back from the image.
  const Case cases[] = {
      // 0x0302: 2 wide, 3 high.
      {{1, c.x, c.y, 0, 0x0302, 0}, tr::cell_free(ref, c.x, c.y, 0, 2, 3, 0, 12)},
      {{1, 30, 30, 0, 0x0302, 0}, tr::cell_free(ref, 30, 30, 0, 2, 3, 0, 12)},
      {{1, c.x, c.y, 0, 0x0101, 1}, tr::cell_free(ref, c.x, c.y, 0, 1, 1, 1, 12)},
      {{2, 30, 30, 1, 1, 0}, tr::land_price(ref, 30, 30, 1, 1)},
      {{3, 30, 30, 0, 0, 0}, tr::land_class_price(ref, 30, 30)},
  };
  for (const Case& k : cases) {
    const OpResponse got = decode_op(op(image, 5, k.p));
    EXPECT_EQ(got.entries, entries_of({{probe, k.value, 0}})) << k.p[0] << " " << k.p[1];
  }
}

TEST_F(ConstructionStep, StageEntries) {
  const fx::StationSite site{0};
  tr::Network built = site.network();
  vlk::sim::GameState g;
  g.cash = kRich;
  // Builds the station here, so record 0 holds one and the op has something to extend.
  ASSERT_TRUE(tr::station_tool(built, g, station_at(site), false, true).ok());
  // Applied: afford, booking, stage 1.
  {
    const std::vector<std::uint8_t> image = image_of(built);
    const OpResponse got = decode_op(op(image, 3, {0, 1, 0, 0, 0, 0}));
    tr::Network net = reference(image);
    vlk::sim::GameState s;
    s.cash = kRich;
    // Has to be worked out before the stage is applied, since that changes the network the price
    // is read from.
    const std::int32_t price = tr::station_expand_price(net, 0, tr::station_land(net, 0));
    const tr::ActionResult r = tr::apply_station_stage(net, s, 0, true, 12, false);
    ASSERT_EQ(r.refusal, tr::Refusal::none);
    EXPECT_EQ(got.entries, entries_of({{afford, price / 4, 0}, {booking, 0, r.amount}, {stage, 1, 0}}));
    EXPECT_TRUE(got.image == image_of(net));
  }
  // A nearly full catalogue: afford, the pair 35, 209, stage 0.
  {
    tr::Network full = built;
    // The same filling as in the station test, now on a network that already has the station.
    for (unsigned t = 1; t < 509; ++t) full.map.dc[t] = 1;
    const std::vector<std::uint8_t> image = image_of(full);
    const OpResponse got = decode_op(op(image, 3, {0, 1, 0, 0, 0, 0}));
    const std::int32_t price = tr::station_expand_price(full, 0, tr::station_land(full, 0));
    // The afford entry is written even though the extension is then refused, and no booking
    // follows.
    EXPECT_EQ(got.entries, entries_of({{afford, price / 4, 0}, {message, 35, 209}, {stage, 0, 0}}));
    EXPECT_TRUE(got.image == image);
  }
  // Any other refusal (no station in record 1): afford, stage 0.
  {
    const std::vector<std::uint8_t> image = image_of(built);
    const OpResponse got = decode_op(op(image, 3, {1, 1, 0, 0, 0, 0}));
    const tr::Network net = reference(image);
    EXPECT_EQ(got.entries,
              entries_of({{afford, tr::station_expand_price(net, 1, tr::station_land(net, 1)) / 4, 0}, {stage, 0, 0}}));
    EXPECT_TRUE(got.image == image);
  }
  // A station index beyond the records (or below 0) escapes as an exception: exit 1, no response.
  for (const int index : {static_cast<int>(tr::kStations), -1}) {
    // Goes through run directly, because op expects exit code 0 and one response.
    std::vector<std::uint8_t> input = tables_frame();
    const std::vector<std::uint8_t> frame = op_frame(image_of(built), 3, {index, 1, 0, 0, 0, 0});
    input.insert(input.end(), frame.begin(), frame.end());
    const Session s = run(input);
    EXPECT_EQ(s.exit_code, 1) << index;
    EXPECT_TRUE(s.out.empty()) << index;
    EXPECT_NE(s.err.find("command 'construction-step' failed: "), std::string::npos) << s.err;
  }
}

TEST_F(ConstructionStep, ScheduleListsAndPacksTheRows) {
  // A vehicle slot without rows: only the code.
  {
    const std::vector<std::uint8_t> image = image_of(grass());
    // The second parameter is passed on as the first list argument (3 here), the fifth as the next
    // one (5 in the train case below).
    const OpResponse got = decode_op(op(image, 8, {0, 3, 0, 0, 0, 0}));
    const tr::StopList l = tr::stop_list(reference(image), 3, 0, 0);
    EXPECT_EQ(got.entries, entries_of({{code, l.result, l.error}}));
  }
  // A train on the fixture line with its two stations.
  fx::Line line;
  line.train(0, 10, 2);
  const std::vector<std::uint8_t> image = image_of(line.network());
  const OpResponse got = decode_op(op(image, 8, {0, 0, 0, 0, 5, 0}));
  const tr::StopList l = tr::stop_list(reference(image), 0, 5, 0);
  std::vector<Entry> want{{code, l.result, l.error}};
  for (std::size_t j = 0; j < l.rows.size(); ++j) {
    const tr::StopRow& row = l.rows[j];
    // Empty rows give no entry, but j still counts them, so the index in an entry is the row's
    // place in the list.
    if (row.empty()) continue;
    // Packs the row into two words, one byte for each field and the row index from bit 16 up.
    // Station 1, flags 0, hour 5, departure 30 give 1 + 5 * 65536 + 30 * 16777216 = 503644161; row
    // 2 with direction 1 and platform 3 gives 131072 + 256 + 3 = 131331. The departure is widened
    // to unsigned first, so a value from 128 up does not shift into a sign bit.
    want.push_back({stop_row,
                    static_cast<std::int32_t>(row.station | row.flags << 8 | row.hour << 16 | std::uint32_t{row.departure} << 24),
                    static_cast<std::int32_t>(j << 16 | row.dir << 8 | row.platform)});
  }
  // The code and at least two rows, one for each station of the line; this keeps the comparison
  // from passing on two empty lists.
  ASSERT_GE(want.size(), 3u);
  EXPECT_EQ(got.entries, want);
}

TEST_F(ConstructionStep, SlopeEntriesDivideTheAmountByFour) {
  // Open ground with a rail piece at the low end of a variant-1 slope whose cursor is (40, 40).
  tr::Network site = grass();
  // One step in direction 1 from the cursor, then five in direction 5, ends at the cell where the
  // slope must meet existing track.
  tr::Cell low = fx::step({40, 40}, 1);
  for (int i = 0; i < 5; ++i) low = fx::step(low, 5);
  site.map.set_track_sprite(low.x, low.y, 0, fx::sprite::kRailSouthEast);
  const std::vector<std::uint8_t> image = image_of(site);
  // Variant 1 joins the rail piece and is built; variant 0 is refused on the same ground, so one
  // image serves both outcomes.
  for (const int variant : {1, 0}) {
    const OpResponse got = decode_op(op(image, 4, {0, variant, 0, 40, 40, 0}));
    tr::Network net = reference(image);
    vlk::sim::GameState g;
    g.cash = kRich;
    tr::SlopeRequest q;
    q.variant = variant;
    q.x = 40;
    q.ys = 40;
    const tr::SlopeResult r = tr::slope_tool(net, g, q, false, true);
    if (variant == 1) {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(got.entries, entries_of({{afford, (r.price.cost + r.price.land) / 4, 0}, {booking, 0, r.booked}}));
    } else {
      EXPECT_EQ(got.entries, entries_of({{message, r.refusal.a, r.refusal.b}}));
    }
    EXPECT_TRUE(got.image == image_of(net)) << variant;
  }
}

// The city operations on the building kit's site, against the tools run here on a city over a
// network read from the same image.
class ConstructionStepCity : public ConstructionStep {
 protected:
  // Runs after the base constructor and replaces the transport tables it loaded; dgroup has to be
  // copied again for the same reason.
  ConstructionStepCity() {
    content = fx::city_exe_content();
    fixture_dgroup();
  }

  // The city is built on `net` and works on it, so net must be declared first and the object must
  // not move. That is why city_reference hands it out by pointer.
  struct Reference {
    tr::Network net;
    ct::City city{net};
    vlk::sim::GameState g;
  };
  std::unique_ptr<Reference> city_reference(const CityFrame& f, const std::vector<std::uint8_t>& image) const {
    auto r = std::make_unique<Reference>();
    // Assigns into the existing network, so the city keeps referring to the same object.
    r->net = reference(image);
    r->city.tables = fx::city_tables(content);
    // Needs the tables set just before it. The frame's own values go in afterwards, so the
    // initialisation cannot replace them.
    r->city.init_from_tables();
    r->g.cash = f.cash;
    r->g.land = static_cast<std::int32_t>(f.land);
    r->g.expense_misc = static_cast<std::int32_t>(f.expense_misc);
    r->city.state.stats.airport = static_cast<std::uint16_t>(f.airport);
    r->city.state.stats.ports = static_cast<std::uint16_t>(f.ports);
    r->city.state.tool_area_w = static_cast<std::int16_t>(f.area_w);
    r->city.state.tool_area_h = static_cast<std::int16_t>(f.area_h);
    r->city.state.subs = f.subs;
    return r;
  }

  struct CityResponse {
    std::int64_t cash = 0;
    std::int64_t land = 0;
    std::int64_t expense_misc = 0;
    int airport = 0;
    int ports = 0;
    std::vector<std::uint8_t> image;
    std::vector<std::uint8_t> subs;
    std::vector<Entry> entries;
  };
  static CityResponse decode_city(const std::vector<std::uint8_t>& body) {
    CityResponse r;
    if (body.size() < kCityResponse) {
      ADD_FAILURE() << "short city response: " << body.size();
      return r;
    }
    Cursor c(body);
    r.cash = c.i32();
    r.land = c.i32();
    r.expense_misc = c.i32();
    r.airport = static_cast<int>(c.u(2));
    r.ports = static_cast<int>(c.u(2));
    // Two words that no test here looks at are read past, so that the image starts at byte 20.
    c.i16();
    c.i16();
    r.image = c.take(kStateBytes);
    // The subsidiary table stays raw bytes, 42 + 512 + 512 + 1024 + 1024 = 3114.
    r.subs = c.take(3114);
    r.entries = c.entries();
    EXPECT_EQ(c.left(), 0u);
    return r;
  }
};

TEST_F(ConstructionStepCity, BuildingEntries) {
  struct Case {
    const char* what;
    int tool;
    int variant;
  };
  // Tool 15 (a park) books no subsidiary; the airport places planes at its anchor (direction -1).
  for (const Case& c : {Case{"green", 15, 0}, Case{"airport", 22, 0}, Case{"invalid", 13, 6}}) {
    fx::BuildingSite site;
    const std::vector<std::uint8_t> image = image_of(site.net);
    CityFrame f;
    f.number = 6;
    // Tool and variant come first, x and y sixth and seventh.
    f.p = {c.tool, c.variant, 0, 0, 0, 40, 40, 0};
    const Session s = session(city_frame(f, image));
    ASSERT_EQ(s.responses.size(), 1u) << c.what << s.err;
    const CityResponse got = decode_city(s.responses[0]);
    const auto ref = city_reference(f, image);
    ct::BuildingRequest q;
    q.tool = c.tool;
    q.variant = c.variant;
    q.x = 40;
    q.ys = 40;
    q.view_level = 3;
    const ct::BuildingResult r = ct::building_tool(ref->city, ref->g, q, false, true);
    std::vector<Entry> want;
    // An invalid request gives no afford entry. The rest follows in a fixed order: code, message,
    // booking, news, effects.
    if (r.valid) want.push_back({afford, r.build + r.land, 0});
    want.push_back({code, r.code, 0});
    if (r.message.a != 0) want.push_back({message, r.message.a, r.message.b});
    // City bookings are logged with a = 2. A park's amount is booked but gets no entry, which the
    // check for tool 15 further down confirms.
    if (r.booked != 0 && c.tool != 15) want.push_back({booking, 2, r.booked});
    for (const int id : r.news) want.push_back({news, id, 0});
    for (const ct::BuildingEffect& e : r.effects) {
      // One byte each for x, y and direction. The masks matter for negative values: -1 becomes
      // 0xFF and would otherwise set all the higher bits.
      want.push_back({effect, static_cast<int>(e.kind), (e.x & 0xFF) | (e.y & 0xFF) << 8 | (e.dir & 0xFF) << 16});
    }
    EXPECT_EQ(got.entries, want) << c.what;
    if (c.tool == 15) {
      ASSERT_EQ(r.code, 0);
      EXPECT_NE(r.booked, 0);  // booked, but not as a subsidiary
    }
    if (c.tool == 22) {
      ASSERT_EQ(r.effects.size(), 1u);
      // x 40, y 46 and direction -1 pack to 40 + 46 * 256 + 255 * 65536 = 16723496.
      EXPECT_EQ(got.entries.back(), (Entry{effect, 2, 40 | 46 << 8 | 0xFF << 16}));
      EXPECT_EQ(got.airport, 1);
    }
    EXPECT_TRUE(got.image == image_of(ref->net)) << c.what;
    EXPECT_EQ(got.cash, ref->g.cash) << c.what;
    EXPECT_EQ(got.expense_misc, ref->g.expense_misc) << c.what;
  }
}

TEST_F(ConstructionStepCity, LandSellingWritesNoAffordAndCashIsClamped) {
  fx::BuildingSite site;
  own_land(site);
  const std::vector<std::uint8_t> image = image_of(site.net);
  for (const bool sell : {true, false}) {
    CityFrame f;
    f.number = 7;
    // The largest 32-bit amount, so a sale at any price above 0 goes past the range.
    f.cash = std::numeric_limits<std::int32_t>::max();
    f.land = 1000000;
    // Parameters of city op 7: sell or buy, then the two corners of the drag.
    f.p = {sell ? 1 : 0, 40, 40, 42, 40, 0, 0, 0};
    const Session s = session(city_frame(f, image));
    ASSERT_EQ(s.responses.size(), 1u) << s.err;
    const CityResponse got = decode_city(s.responses[0]);
    const auto ref = city_reference(f, image);
    ct::LandRequest q;
    q.sell = sell;
    q.x0 = 40;
    q.ys0 = 40;
    q.x1 = 42;
    q.ys1 = 40;
    q.view_level = 3;
    const ct::LandResult r = ct::land_tool(ref->city, ref->g, q, false, true);
    if (sell) {
      // Proves that land was really sold; a price of 0 would leave the cash at its limit and test
      // nothing.
      ASSERT_GT(r.price, 0);
      // The sale's price comes back as the code; no money has to be there, so no afford entry
      // precedes it.
      EXPECT_EQ(got.entries, entries_of({{code, r.price, 0}}));
      // The default rules keep the DOS game's 32-bit cash: the sale wraps it, as here.
      EXPECT_EQ(got.cash, std::clamp<std::int64_t>(ref->g.cash, INT32_MIN, INT32_MAX));
      EXPECT_EQ(got.land, ref->g.land);
    } else {
      // Buying own land again: whatever the tool says, as it says it.
      std::vector<Entry> want;
      if (r.message.a != 0) {
        want = {{message, r.message.a, r.message.b}};
      } else {
        want = {{afford, r.price, 0}, {code, r.price, 0}};
      }
      EXPECT_EQ(got.entries, want);
    }
    EXPECT_TRUE(got.image == image_of(ref->net)) << sell;
  }
}

// The super-project operations on the building kit's site.
class ConstructionStepProject : public ConstructionStepCity {
 protected:
  struct ProjectResponse {
    std::int64_t cash = 0;
    std::array<std::array<int, 12>, 2> records{};
    std::vector<std::uint8_t> image;
    std::vector<Entry> entries;
  };
  static ProjectResponse decode_project(const std::vector<std::uint8_t>& body) {
    ProjectResponse r;
    if (body.size() < kProjectResponse) {
      ADD_FAILURE() << "short project response: " << body.size();
      return r;
    }
    Cursor c(body);
    r.cash = c.i32();
    for (auto& record : r.records)
      for (int& v : record) v = c.i16();
    r.image = c.take(kStateBytes);
    r.entries = c.entries();
    EXPECT_EQ(c.left(), 0u);
    return r;
  }
  // Turns the twelve words of a response back into a record, so that one run's result can go into
  // the next frame. It is the inverse of fields; both must keep the order state, flag, level, px,
  // py, hx, hy and the five lines.
  static vlk::sim::SuperProject record_of(const std::array<int, 12>& v) {
    vlk::sim::SuperProject p;
    p.state = static_cast<std::int16_t>(v[0]);
    p.flag = static_cast<std::int16_t>(v[1]);
    p.level = static_cast<std::int16_t>(v[2]);
    p.px = static_cast<std::int16_t>(v[3]);
    p.py = static_cast<std::int16_t>(v[4]);
    p.hx = static_cast<std::int16_t>(v[5]);
    p.hy = static_cast<std::int16_t>(v[6]);
    for (std::size_t k = 0; k < 5; ++k) p.lines[k] = static_cast<std::int16_t>(v[7 + k]);
    return p;
  }
  static std::array<int, 12> fields(const vlk::sim::SuperProject& p) {
    return {p.state, p.flag, p.level, p.px, p.py, p.hx, p.hy, p.lines[0], p.lines[1], p.lines[2], p.lines[3], p.lines[4]};
  }
  ProjectResponse send(const ProjectFrame& f, const std::vector<std::uint8_t>& image) const {
    const Session s = session(project_frame(f, image));
    EXPECT_EQ(s.exit_code, 0) << s.err;
    EXPECT_EQ(s.responses.size(), 1u) << s.err;
    return s.responses.empty() ? ProjectResponse{} : decode_project(s.responses[0]);
  }
};

TEST_F(ConstructionStepProject, PickAndStartGoThroughTheCommands) {
  fx::BuildingSite site;
  const std::vector<std::uint8_t> image = image_of(site.net);
  // Pick project 0 at (40, 0) with flag 1: no entries of money, the record planned.
  ProjectFrame f;
  f.number = 1;
  f.p = {0, 1, 40, 0, 0, 0};
  const ProjectResponse picked = send(f, image);
  EXPECT_EQ(picked.entries, std::vector<Entry>{});
  // Index 2 is the level and index 3 is px in the twelve-word order. A pick only plans, so the
  // cash stays whole.
  EXPECT_GE(picked.records[0][2], 3);  // the level
  EXPECT_EQ(picked.records[0][3], 40);
  EXPECT_EQ(picked.cash, kRich);

  // Start it: afford the total, book it, then the news 45 of project 0.
  for (const int project : {0, 1}) {
    ProjectFrame start;
    start.number = 2;
    // Project 1 is started with the plan made for project 0, so both runs have a valid record.
    // Only project 0 is followed by the news entry.
    start.records[static_cast<std::size_t>(project)] = record_of(picked.records[0]);
    start.p = {project, 0, 0, 0, 0, 0};
    const ProjectResponse got = send(start, image);
    vlk::sim::GameState g;
    g.cash = kRich;
    g.super_projects = start.records;
    // Asks for the total on the records as they were sent, before any start.
    const std::int32_t total =
        tr::project_accept_plan(g, project, false, vlk::sim::Currency::dm).total;
    ASSERT_GT(total, 0);
    std::vector<Entry> want{{afford, total, 0}, {booking, 0, total}};
    if (project == 0) want.push_back({news, 45, 0});
    EXPECT_EQ(got.entries, want) << project;
    EXPECT_EQ(got.cash, kRich - total);
    EXPECT_EQ(got.records[static_cast<std::size_t>(project)][0], 1);  // started
  }
}

TEST_F(ConstructionStepProject, PickStartAndBuildRunsTheLine) {
  fx::BuildingSite site;
  const std::vector<std::uint8_t> image = image_of(site.net);
  ProjectFrame f;
  f.number = 7;
  f.p = {0, 1, 40, 0, 0, 0};
  const ProjectResponse got = send(f, image);
  // Here: the same commands and build steps on a network read from the image.
  tr::Network net = reference(image);
  vlk::sim::GameState g;
  g.cash = kRich;
  const vlk::sim::RuleOptions rules;
  // Only the state, the rules and the network are supplied; the other targets stay null.
  const vlk::sim::cmd::Target target{&g, &rules, &net, nullptr, nullptr, nullptr};
  ASSERT_EQ(vlk::sim::cmd::apply(vlk::sim::cmd::SuperProjectPick{0, 1, 40, 0, 0}, target, false).reason,
            vlk::sim::cmd::Reason::none);
  // Sits between pick and start: the pick has to fill in the plan, and the start then changes the
  // record.
  const std::int32_t total = tr::project_accept_plan(g, 0, false, vlk::sim::Currency::dm).total;
  ASSERT_EQ(vlk::sim::cmd::apply(vlk::sim::cmd::SuperProjectStart{0, 0}, target, false).reason,
            vlk::sim::cmd::Reason::none);
  vlk::sim::SuperProject& r = g.super_projects[0];
  // Copies as int, because the build step moves the head through them; they go back into the
  // 16-bit record after the loop.
  int hx = r.hx;
  int hy = r.hy;
  int calls = 0;
  int last = 0;
  // Stops at the first result other than 0. The limit of 400 calls keeps a line that never ends
  // from hanging the test.
  while (calls < 400) {
    last = tr::project_build_step(net, 0, r.flag, hx, hy, r.level);
    ++calls;
    if (last != 0) break;
  }
  ASSERT_EQ(last, 1);  // the line reached the map's edge
  r.hx = static_cast<std::int16_t>(hx);
  r.hy = static_cast<std::int16_t>(hy);
  r.state = 2;
  tr::project_complete(net, 0, r);
  // The last entry carries the number of build steps and the result of the last one, here 1 for
  // the edge.
  EXPECT_EQ(got.entries, entries_of({{afford, total, 0}, {booking, 0, total}, {news, 45, 0}, {code, calls, 1}}));
  EXPECT_EQ(got.records[0], fields(r));
  EXPECT_TRUE(got.image == image_of(net));
}

TEST_F(ConstructionStepProject, BlockedBuildStepsEndTheLoopAfterFourInARow) {
  fx::BuildingSite site;
  // A planned record whose head stands on a cell that holds track at the guideway level.
  ProjectFrame plan;
  plan.number = 1;
  plan.p = {0, 1, 40, 0, 0, 0};
  const ProjectResponse picked = send(plan, image_of(site.net));
  const vlk::sim::SuperProject r = record_of(picked.records[0]);
  ASSERT_GE(r.level, 3);
  // Puts track where the planned line wants to begin. The image must be written after this, so
  // that the program meets the obstacle.
  site.track(r.hx, r.hy, r.level, fx::sprite::kRail);
  const std::vector<std::uint8_t> image = image_of(site.net);

  // One step: blocked.
  ProjectFrame step;
  step.number = 3;
  step.records[0] = r;
  // Op 3 does a single step for the project in the first parameter and reports its result as the
  // code.
  step.p = {0, 0, 0, 0, 0, 0};
  EXPECT_EQ(send(step, image).entries, entries_of({{code, -1, 0}}));
  // Pick, start and build with a pick that plans nothing (no pick point): the record of the frame
  // is started and its build steps fail four times in a row.
  ProjectFrame all;
  all.number = 7;
  all.records[0] = r;
  all.p = {0, 1, -1, 0, 0, 0};
  const ProjectResponse got = send(all, image);
  vlk::sim::GameState g;
  g.super_projects[0] = r;
  const std::int32_t total = tr::project_accept_plan(g, 0, false, vlk::sim::Currency::dm).total;
  // Code 4 with -1: four steps were tried and the last was blocked. The start before them stays
  // paid and booked.
  EXPECT_EQ(got.entries, entries_of({{afford, total, 0}, {booking, 0, total}, {news, 45, 0}, {code, 4, -1}}));
  EXPECT_EQ(got.records[0][0], 1);  // started, not finished
}

TEST_F(ConstructionStepProject, TickGuardNewsAndReducedPick) {
  fx::BuildingSite site;
  const std::vector<std::uint8_t> image = image_of(site.net);
  const tr::Network net = reference(image);
  ProjectFrame f;
  f.number = 6;
  // Op 6 derives the news from the record's state: 45 for state 1, 85 for state 2. With the first
  // parameter at 1 it looks at the second record, which was left at its default, and gives
  // nothing.
  f.records[0].state = 1;
  EXPECT_EQ(send(f, image).entries, entries_of({{news, 45, 0}}));
  f.records[0].state = 2;
  EXPECT_EQ(send(f, image).entries, entries_of({{news, 85, 0}}));
  f.p[0] = 1;
  EXPECT_EQ(send(f, image).entries, std::vector<Entry>{});
  // No project works at hour 0: the tick reports -1.
  f = ProjectFrame{};
  f.number = 4;
  EXPECT_EQ(send(f, image).entries, entries_of({{code, -1, 0}}));
  f.number = 5;
  f.p = {40, 40, 3, 0, 0, 0};
  vlk::sim::GameState g;
  g.cash = kRich;
  EXPECT_EQ(send(f, image).entries, entries_of({{probe, tr::project_line_guard(net, g, 40, 40, 3) ? 1 : 0, 0}}));
  f.number = 8;
  for (const std::array<int, 6> p : {std::array<int, 6>{1, 40, 0, 0, 0, 0}, std::array<int, 6>{0, 500, 500, 0, 0, 0}}) {
    f.p = p;
    // Op 8 takes flag, u and w, without the project number that the pick of op 1 has in front.
    const std::optional<tr::Cell> c = tr::reduced_pick(p[0], p[1], p[2]);
    // The cell is packed as y * 256 + x, so (40, 3) would give 808; -1 stands for no cell and
    // cannot be a packed one.
    EXPECT_EQ(send(f, image).entries, entries_of({{probe, c ? (c->y << 8 | c->x) : -1, 0}})) << p[1];
  }
  // Project 2 has no record: the start escapes with an exception, exit 1 and no response.
  f.number = 2;
  f.p = {2, 0, 0, 0, 0, 0};
  const Session s = session(project_frame(f, image));
  EXPECT_EQ(s.exit_code, 1);
  EXPECT_TRUE(s.out.empty());
  EXPECT_NE(s.err.find("command 'construction-step' failed: "), std::string::npos) << s.err;
}

TEST_F(ConstructionStepCity, TraceLoggingKeepsStandardOutputToTheResponses) {
  fx::BuildingSite site;
  const std::vector<std::uint8_t> image = image_of(site.net);
  std::vector<std::uint8_t> input = tables_frame();
  const std::vector<std::uint8_t> probe = op_frame(image, 5, {3, 40, 40, 0, 0, 0});
  CityFrame f;
  f.number = 7;
  f.p = {1, 40, 40, 42, 40, 0, 0, 0};
  const std::vector<std::uint8_t> city = city_frame(f, image);
  // One tables frame serves all three frames. A probe on each side of the city frame shows that
  // the output stays in step after a different kind of response.
  for (const auto* frame : {&probe, &city, &probe}) input.insert(input.end(), frame->begin(), frame->end());
  const Session s = run(input, {"--log-level", "trace"});
  ASSERT_EQ(s.exit_code, 0) << s.err;
  ASSERT_EQ(s.responses.size(), 3u);
  std::size_t bytes = 0;
  for (const auto& r : s.responses) bytes += 4 + r.size();
  EXPECT_EQ(s.out.size(), bytes);
  // Entries are 9 bytes each, so the size may exceed the fixed part only by a multiple of 9:
  // 122534 and 122543 both leave 8.
  EXPECT_EQ(s.responses[1].size() % 9, kCityResponse % 9);
  // The log went to standard error.
  EXPECT_NE(s.err.find("construction-step: tables loaded"), std::string::npos);
}

// An outside reader: a python client that builds its frames with struct, reads the length words
// and decodes every entry.
TEST_F(ConstructionStepCity, PythonClientReadsEveryResponse) {
  vlk::testing::require_tools({"python3"});
  fx::BuildingSite site;
  own_land(site);
  const std::vector<std::uint8_t> image = image_of(site.net);
  // The script reads both files from the directory given as its first argument, so they must be
  // written before it runs.
  vlk::testing::write_file(dir / "dgroup.bin", dgroup);
  vlk::testing::write_file(dir / "image.bin", image);
  // The raw string ends at the first closing parenthesis followed by a double quote, so the script
  // must not contain that pair; it uses single quotes throughout. Its sizes and offsets are
  // written out as numbers and have to be changed by hand together with the constants at the top.
  const fs::path script = dir.write("client.py", R"(import struct, subprocess, sys
d = sys.argv[1]
dgroup = open(d + '/dgroup.bin', 'rb').read()
image = open(d + '/image.bin', 'rb').read()
assert len(dgroup) == 65536 and len(image) == 119398
def field(text):
    return text.encode('ascii').ljust(17, b'\0')
frames = b'T' + dgroup + field(sys.argv[3]) + field(sys.argv[4])
# op 5, probe 2: the land price of a 2 x 2 area at (40, 46) level 3
frames += b'O' + struct.pack('<ihhhH', 100000000, 12, 0, 0, 0) + image + struct.pack('<B6h', 5, 2, 40, 46, 1, 1, 0)
# city op 7: sell the land of (40, 40)..(42, 40)
subs = struct.pack('<21H', *([0] * 21)) + bytes(512) + bytes(512) + struct.pack('<512H', *([0] * 512)) * 2
frames += b'C' + struct.pack('<iiihHHhh', 1000, 1000000, 0, 3, 0, 0, 1, 1) + image + subs + struct.pack('<B8h', 7, 1, 40, 40, 42, 40, 0, 0, 0)
# project op 8: the reduced pick of flag 1, u 40, w 0
records = struct.pack('<24h', *([0] * 24))
frames += b'S' + struct.pack('<iHHH', 5000, 1, 0, 0) + records + image + struct.pack('<B6h', 8, 1, 40, 0, 0, 0, 0)
frames += b'Q'
out = subprocess.run([sys.argv[2], 'construction-step'], input=frames, stdout=subprocess.PIPE, check=True).stdout
at = 0
for kind in ('op', 'city', 'project'):
    (length,) = struct.unpack_from('<I', out, at)
    at += 4
    body = out[at:at + length]
    at += length
    base = {'op': 119404, 'city': 122534, 'project': 119452}[kind]
    (n,) = struct.unpack_from('<H', body, base - 2)
    assert length == base + 9 * n, (kind, length, n)
    if kind == 'city':
        cash, land = struct.unpack_from('<ii', body, 0)
        print('city cash', cash, 'land', land)
    if kind == 'project':
        print('project cash', struct.unpack_from('<i', body, 0)[0])
    for i in range(n):
        k, a, b = struct.unpack_from('<Bii', body, base + 9 * i)
        print(kind, k, a, b)
assert at == len(out)
print('end')
)");
  // Both templates go over as command-line words, so they must be ASCII without zero bytes; the
  // script fills them up to 17 bytes itself.
  const std::string printed = vlk::testing::sh(
      "python3 " + shell_quote(script.string()) + " " + shell_quote(dir.path().string()) + " " +
      shell_quote(vlk_cli_test::cli_program().string()) + " " + shell_quote(content.station_template) + " " +
      shell_quote(content.stop_template));
  // The same answers here.
  const tr::Network net = reference(image);
  // Must repeat the cash of 1000 and land of 1000000 that the script sends; view and area already
  // have the script's values as defaults. The op number is set for the reader, as city_reference
  // does not use it.
  CityFrame f;
  f.number = 7;
  f.cash = 1000;
  f.land = 1000000;
  const auto ref = city_reference(f, image);
  ct::LandRequest q;
  q.sell = true;
  q.x0 = 40;
  q.ys0 = 40;
  q.x1 = 42;
  q.ys1 = 40;
  q.view_level = 3;
  const ct::LandResult sold = ct::land_tool(ref->city, ref->g, q, false, true);
  ASSERT_GT(sold.price, 0);
  const std::optional<tr::Cell> pick = tr::reduced_pick(1, 40, 0);
  // The entry lines show the kind as a number, 6 for a probe and 4 for a code. The project cash
  // stays at the 5000 sent, since the reduced pick only answers a question. The land price takes
  // 1, 1 for an area of 2 by 2 cells.
  const std::string want = vlk::fmt::format(
      "op 6 {} 0\ncity cash {} land {}\ncity 4 {} 0\nproject cash 5000\nproject 6 {} 0\nend\n",
      tr::land_price(net, 40, 46, 1, 1), ref->g.cash, ref->g.land, sold.price, pick ? (pick->y << 8 | pick->x) : -1);
  EXPECT_EQ(printed, want);
}

}  // namespace
