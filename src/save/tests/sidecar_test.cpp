/*
 * Checks how VELKOR.JSON text becomes a Sidecar, how that is written back and what is asked of it
 * afterwards. Broken JSON and a top level that is not an object throw; the other faults tried here
 * are dropped, limited or replaced by a default, often with a line in the problem list. Many tests
 * read a text, look at the fields and problems, then write and read again to show that nothing
 * more changes. Mod records come before pending events in importance, because a mod event is kept
 * when its name belongs to a recorded mod. The last test needs the external tool jq.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/save/sidecar.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

using vlk::save::compare_mods;
using vlk::save::Json;
using vlk::save::ModChange;
using vlk::save::Sidecar;
using vlk::save::SidecarMod;
using vlk::sim::HookId;
using vlk::testing::error_text;

namespace {

// An empty package means that no package was recorded, which the comparison test relies on for mod
// "c".
SidecarMod mod(std::string id, std::string version, std::string package = "") {
  SidecarMod record;
  record.id = std::move(id);
  record.version = std::move(version);
  record.package = std::move(package);
  return record;
}

// Both arguments are list items without the brackets, so an empty string gives an empty list.
// Version 2 is set because a text without a version is read as version 1, where bad mod records go
// unreported.
std::string events_text(const std::string& mods, const std::string& events) {
  return R"({"version": 2, "mods": [)" + mods + R"(], "pending_events": [)" + events + "]}";
}

TEST(Sidecar, TopLevelMustBeAnObject) {
  // "[]" is valid JSON and fails on its kind, so the message names the file. "{" already fails in
  // the parser, whose message gives the line and column instead.
  EXPECT_EQ(error_text<vlk::formats::FormatError>([] { (void)Sidecar::from_json_text("[]"); }),
            "VELKOR.JSON: the top level must be an object");
  EXPECT_EQ(error_text<vlk::formats::FormatError>([] { (void)Sidecar::from_json_text("{"); }),
            "JSON 1:2: object key (string) expected");
}

TEST(Sidecar, EmptyObjectWritesTheFixedMembersInOrder) {
  const Sidecar sidecar = Sidecar::from_json_text("{}");
  // A missing version reads as 1, while the version to be written is 2 from the start.
  EXPECT_EQ(sidecar.read_version, 1u);
  EXPECT_EQ(sidecar.version, 2u);
  EXPECT_TRUE(sidecar.vanilla);
  EXPECT_TRUE(sidecar.mods.empty());
  EXPECT_TRUE(sidecar.problems.empty());
  // Members such as remake_only, rules_hash and pending_events are left out while they have
  // nothing to say; the six shown are written even for an empty object. The text ends with a
  // newline.
  EXPECT_EQ(sidecar.to_json_text(),
            "{\n  \"format\": \"velkor-save\",\n  \"version\": 2,\n  \"release\": \"\",\n  \"vanilla\": true,\n"
            "  \"options\": {},\n  \"mods\": []\n}\n");
}

TEST(Sidecar, VersionIsReadButNeverWrittenAboveTwo) {
  struct Case {
    std::string version;
    std::uint32_t read_version;
  };
  // A string falls back to 1, as if the member were missing. Numbers outside the 32-bit range are
  // limited: -3 becomes 0 and 99999999999 becomes 4294967295. A plain 0 is kept and not treated as
  // missing.
  const Case cases[] = {{"7", 7}, {"\"x\"", 1}, {"0", 0}, {"2", 2}, {"1.5", 1}, {"-3", 0}, {"99999999999", 4294967295u}};
  for (const Case& c : cases) {
    const Sidecar sidecar = Sidecar::from_json_text(R"({"version": )" + c.version + "}");
    EXPECT_EQ(sidecar.read_version, c.read_version) << c.version;
    EXPECT_EQ(sidecar.newer_than_supported(), c.read_version > 2) << c.version;
    // The version read has no effect on the one written, so even a file marked 7 is saved as 2.
    EXPECT_EQ(Json::parse(sidecar.to_json_text()).find("version")->as_int(-1), 2) << c.version;
  }
}

TEST(Sidecar, KnownMembersRoundTripAndUnknownOnesFollow) {
  // The members are deliberately out of order, with two unknown ones at either end. The foreign
  // "format" is ignored on reading and replaced on writing, and the number 12 becomes the text
  // "12".
  const std::string text = R"({"history": {"samples": [[1, 2.50]]}, "format": "other", "release": 12,
    "vanilla": false, "remake_only": true, "options": {"fix.a": true}, "rules_hash": "abc", "zeta": [null]})";
  const Sidecar sidecar = Sidecar::from_json_text(text);
  EXPECT_EQ(sidecar.release, "12");
  EXPECT_FALSE(sidecar.vanilla);
  EXPECT_TRUE(sidecar.remake_only);
  EXPECT_EQ(sidecar.rules_hash, "abc");
  EXPECT_EQ(sidecar.unknown.keys(), (std::vector<std::string>{"history", "zeta"}));
  // Compares two written texts, not the input, because the first write puts the members in their
  // fixed order. After that a further read and write must change nothing.
  EXPECT_EQ(Sidecar::from_json_text(sidecar.to_json_text()).to_json_text(), sidecar.to_json_text());
  // Unknown members follow the known ones in the order they were read, and their numbers keep
  // their spelling: 2.50 does not become 2.5.
  EXPECT_EQ(Json::parse(sidecar.to_json_text()).dump(false),
            R"({"format":"velkor-save","version":2,"release":"12","vanilla":false,"remake_only":true,)"
            R"("options":{"fix.a":true},"rules_hash":"abc","mods":[],"history":{"samples":[[1,2.50]]},"zeta":[null]})");
  // Members of the wrong kind fall back without a problem.
  const Sidecar odd = Sidecar::from_json_text(R"({"vanilla": 1, "options": [], "mods": {}, "rules_hash": 5})");
  EXPECT_TRUE(odd.vanilla);
  EXPECT_TRUE(odd.options.is_object());
  // Unlike the release, a number here is not turned into text; the field stays empty.
  EXPECT_TRUE(odd.rules_hash.empty());
  EXPECT_TRUE(odd.problems.empty());
}

TEST(Sidecar, UnknownMembersAreBounded) {
  std::string text = "{";
  // Numbered keys show which ones survive: the first 256, k0 to k255. The other 44 share one
  // problem line.
  for (int i = 0; i < 300; ++i) text += vlk::fmt::format("{}\"k{}\": {}", i ? "," : "", i, i);
  text += "}";
  const Sidecar sidecar = Sidecar::from_json_text(text);
  EXPECT_EQ(sidecar.unknown.keys().size(), 256u);
  EXPECT_EQ(sidecar.unknown.keys().back(), "k255");
  EXPECT_EQ(sidecar.problems, (std::vector<std::string>{"more than 256 unknown keys; the rest is dropped"}));
}

TEST(SidecarMod, RecordsReadAndWriteBack) {
  const Sidecar sidecar = Sidecar::from_json_text(R"({"version": 2, "mods": [
    {"id": "a", "version": "1.0", "rng": "00ff", "suspended": {}, "errors": 5000, "extra": [1], "settings": {"x": 1}},
    {"id": "b", "rng": "FFFFFFFFFFFFFFFF", "suspended": {"reason": "crashed", "date": "1990-01-02"}, "errors": -4},
    {"id": "a", "version": "2.0"}
  ]})");
  // Three records were given, but the second "a" is dropped, so the first one with version 1.0
  // stands.
  ASSERT_EQ(sidecar.mods.size(), 2u);
  const SidecarMod& a = sidecar.mods[0];
  EXPECT_EQ(a.rng, 255u);
  // An empty "suspended" object still means suspended, and a stock reason fills the gap. Otherwise
  // the mod would count as active after loading.
  EXPECT_EQ(a.suspended, "suspended");
  EXPECT_EQ(a.suspended_at, "");
  EXPECT_EQ(a.errors, 1000);
  // The short "00ff" is written back with all 16 digits, the error count of 5000 was limited to
  // 1000, and the unknown "extra" goes last. The storage is a string that contains JSON text, not
  // an object.
  EXPECT_EQ(a.to_json().dump(false),
            R"({"id":"a","version":"1.0","package":"","api":"","settings":{"x":1},"storage":"{}",)"
            R"("rng":"00000000000000ff","suspended":{"reason":"suspended","date":""},"errors":1000,"extra":[1]})");
  EXPECT_EQ(sidecar.mods[1].rng, UINT64_MAX);
  // A negative error count becomes 0, and 0 is not written, so "errors" is missing from the text
  // below.
  EXPECT_EQ(sidecar.mods[1].errors, 0);
  EXPECT_EQ(sidecar.mods[1].to_json().dump(false),
            R"({"id":"b","version":"","package":"","api":"","settings":{},"storage":"{}",)"
            R"("rng":"ffffffffffffffff","suspended":{"reason":"crashed","date":"1990-01-02"}})");
  EXPECT_EQ(sidecar.problems, (std::vector<std::string>{"mod 'a' is listed twice; the second record is dropped"}));
}

TEST(SidecarMod, RefusalsNameTheRecord) {
  struct Case {
    std::string record;
    std::string refusal;
  };
  // The rng must be a string of 1 to 16 hex digits: a number, an empty string, 17 zeros and a "0x"
  // prefix are all refused. A refusal quotes the record as compact JSON, so it can be found in the
  // file.
  const Case cases[] = {
      {"5", "mod record 5 is not an object; dropped"},
      {R"({"version":"1"})", R"(mod record {"version":"1"} has no "id"; dropped)"},
      {R"({"id":""})", R"(mod record {"id":""} has no "id"; dropped)"},
      {R"({"id":"a","rng":255})", R"(mod record {"id":"a","rng":255} has a bad "rng" (16 hex digits expected); dropped)"},
      {R"({"id":"a","rng":""})", R"(mod record {"id":"a","rng":""} has a bad "rng" (16 hex digits expected); dropped)"},
      {R"({"id":"a","rng":"00000000000000000"})",
       R"(mod record {"id":"a","rng":"00000000000000000"} has a bad "rng" (16 hex digits expected); dropped)"},
      {R"({"id":"a","rng":"0x1"})", R"(mod record {"id":"a","rng":"0x1"} has a bad "rng" (16 hex digits expected); dropped)"},
  };
  for (const Case& c : cases) {
    std::string refusal;
    EXPECT_FALSE(SidecarMod::from_json(Json::parse(c.record), &refusal)) << c.record;
    EXPECT_EQ(refusal, c.refusal);
    // The same refusal must reach the problem list when the record is part of a version 2 file.
    const Sidecar sidecar = Sidecar::from_json_text(R"({"version":2,"mods":[)" + c.record + "]}");
    EXPECT_EQ(sidecar.problems, std::vector<std::string>{c.refusal});
    // Version 1 used placeholder records: they go without a problem.
    EXPECT_TRUE(Sidecar::from_json_text(R"({"mods":[)" + c.record + "]}").problems.empty());
  }
  // The refusal pointer may be null when the caller does not need the reason.
  EXPECT_FALSE(SidecarMod::from_json(Json(), nullptr));
}

TEST(SidecarMod, ListsAndRecordsAreBounded) {
  std::string mods;
  for (int i = 0; i < 300; ++i) mods += vlk::fmt::format("{}{{\"id\": \"m{}\"}}", i ? "," : "", i);
  const Sidecar sidecar = Sidecar::from_json_text(R"({"version": 2, "mods": [)" + mods + "]}");
  EXPECT_EQ(sidecar.mods.size(), 256u);
  EXPECT_EQ(sidecar.problems, (std::vector<std::string>{"more than 256 mod records; the rest is dropped"}));

  std::string record = R"({"id": "x")";
  // A single record has its own limit of 256 unknown members. Going beyond it does not refuse the
  // record; the surplus is just not kept.
  for (int i = 0; i < 300; ++i) record += vlk::fmt::format(",\"u{}\": {}", i, i);
  record += "}";
  const auto mod = SidecarMod::from_json(Json::parse(record), nullptr);
  ASSERT_TRUE(mod);
  EXPECT_EQ(mod->unknown.keys().size(), 256u);
}

TEST(SidecarEvents, PendingEventsAreCheckedAndClamped) {
  // Two characters and 127 more make 129, one above the limit of 128.
  const std::string long_name = "m." + std::string(127, 'n');
  const Sidecar sidecar = Sidecar::from_json_text(events_text(
      R"({"id": "m"}, {"id": "com.example"})",
      R"({"hook": "mod.event", "args": [1, 2, 3, 4, 5]},
         {"hook": "mod.event", "name": "m.ping", "args": [1, 2, 3, 4, 5]},
         {"hook": "mod.event", "name": "com.example.done", "depth": 99},
         {"hook": "mod.event", "name": "other.ping"},
         {"hook": "mod.event", "name": "m."},
         {"hook": "mod.event", "name": "m"},
         {"hook": "mod.event", "name": "mx.ping"},
         {"hook": "economy.tax.due"},
         {"hook": "no.such.hook"},
         {"hook": 5},
         7,
         {"hook": "time.day", "name": ")" + long_name + R"("},
         {"hook": "time.day", "args": [1.5, "2", -3], "depth": -1})"));
  // Thirteen events go in and three stay; each of the other ten leaves one problem, in the order
  // of the file.
  ASSERT_EQ(sidecar.pending_events.size(), 3u);
  EXPECT_EQ(sidecar.pending_events[0].id, HookId::mod_event);
  // The name must be a recorded id, a dot and at least one more character. "m." and "m" lack the
  // rest, and "mx.ping" merely starts with the same letter. Ids may contain dots themselves, as
  // "com.example.done" shows.
  EXPECT_EQ(sidecar.pending_events[0].name, "m.ping");
  // There is room for four arguments, so the fifth is dropped without a problem.
  EXPECT_EQ(sidecar.pending_events[0].args, (std::array<std::int64_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(sidecar.pending_events[0].depth, 0u);
  EXPECT_EQ(sidecar.pending_events[1].name, "com.example.done");
  EXPECT_EQ(sidecar.pending_events[1].depth, 8u);
  EXPECT_EQ(sidecar.pending_events[2].id, HookId::time_day);
  // Arguments that are not whole numbers become 0 and keep their place, so -3 stays third; the
  // missing fourth is 0 too.
  EXPECT_EQ(sidecar.pending_events[2].args, (std::array<std::int64_t, 4>{0, 0, -3, 0}));
  EXPECT_EQ(sidecar.problems, (std::vector<std::string>{
                                  "pending mod event without a name; dropped",
                                  "pending mod event 'other.ping' names no recorded mod; dropped",
                                  "pending mod event 'm.' names no recorded mod; dropped",
                                  "pending mod event 'm' names no recorded mod; dropped",
                                  "pending mod event 'mx.ping' names no recorded mod; dropped",
                                  R"(pending event {"hook":"economy.tax.due"} is not a known event hook; dropped)",
                                  R"(pending event {"hook":"no.such.hook"} is not a known event hook; dropped)",
                                  R"(pending event {"hook":5} is not a known event hook; dropped)",
                                  "pending event 7 is not a known event hook; dropped",
                                  R"(pending event {"hook":"time.day","name":")" + long_name +
                                      R"("} has a name longer than 128 characters; dropped)",
                              }));
  const Json written = Json::parse(sidecar.to_json_text());
  // All four arguments are written each time, but an empty name and a depth of 0 are left out. The
  // depth of 99 was limited to 8, and the -1 became 0.
  EXPECT_EQ(written.find("pending_events")->dump(false),
            R"([{"hook":"mod.event","args":[1,2,3,4],"name":"m.ping"},)"
            R"({"hook":"mod.event","args":[0,0,0,0],"name":"com.example.done","depth":8},)"
            R"({"hook":"time.day","args":[0,0,-3,0]}])");
  EXPECT_EQ(Sidecar::from_json_text(sidecar.to_json_text()).pending_events, sidecar.pending_events);
}

TEST(SidecarEvents, PendingEventListIsBounded) {
  std::string events;
  // Each event carries its index as argument, so the 1023 found in the last one proves that the
  // first 1024 were kept.
  for (int i = 0; i < 1030; ++i) events += vlk::fmt::format("{}{{\"hook\": \"time.day\", \"args\": [{}]}}", i ? "," : "", i);
  const Sidecar sidecar = Sidecar::from_json_text(events_text("", events));
  EXPECT_EQ(sidecar.pending_events.size(), 1024u);
  EXPECT_EQ(sidecar.pending_events.back().args[0], 1023);
  EXPECT_EQ(sidecar.problems, (std::vector<std::string>{"more than 1024 pending events; the rest is dropped"}));
}

TEST(Sidecar, FileTextReachesTheLogOnlyEscaped) {
  // The capture has to exist before the text is read, because the log lines are written during
  // reading.
  vlk::testing::LogCapture log;
  const Sidecar sidecar = Sidecar::from_json_text(events_text(
      R"({"id": "evil\u001b[2J"}, {"id": "evil\u001b[2J"})", R"({"hook": "mod.event", "name": "x\u0007.y"})"));
  ASSERT_EQ(sidecar.problems.size(), 2u);
  // The JSON escapes turn into real control characters in the ids and names. The repeated id and
  // the event of an unrecorded mod force two problems that quote them.
  for (const std::string& problem : sidecar.problems) {
    EXPECT_EQ(problem.find('\x1b'), std::string::npos) << problem;
    EXPECT_EQ(problem.find('\x07'), std::string::npos) << problem;
  }
  // The doubled backslash in this literal stands for one, so the log must show the visible
  // characters \x1b and not the control character.
  EXPECT_EQ(log.count("VELKOR.JSON: mod 'evil\\x1b[2J' is listed twice"), 1u);
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find('\x1b'), std::string::npos);
}

TEST(SidecarMods, CompareRecordedWithInstalled) {
  // Each mod stands for one case: "a" has another version, "b" the same version but another
  // package, and "d" is not installed. "c" was saved without a package, so there is nothing to
  // compare and it is no difference.
  const std::vector<SidecarMod> recorded = {
      mod("a", "1.0"),
      mod("b", "2", "sha256:11"),
      mod("c", "3"),
      mod("d", "4"),
  };
  // The order differs from the recorded list; the differences still come out in the recorded
  // order. "e" is new and goes to its own list.
  const std::vector<SidecarMod> installed = {
      mod("e", "9"),
      mod("a", "1.1"),
      mod("b", "2", "sha256:22"),
      mod("c", "3", "sha256:33"),
  };
  const auto comparison = compare_mods(recorded, installed);
  ASSERT_EQ(comparison.differences.size(), 3u);
  EXPECT_FALSE(comparison.empty());
  EXPECT_EQ(comparison.differences[0].change, ModChange::version);
  EXPECT_EQ(comparison.differences[0].to_string(), "a: other version (saved 1.0, installed 1.1)");
  EXPECT_EQ(comparison.differences[1].to_string(), "b: changed files (saved sha256:11, installed sha256:22)");
  EXPECT_EQ(comparison.differences[2].to_string(), "d: missing (saved with 4)");
  EXPECT_EQ(comparison.not_in_save, (std::vector<std::string>{"e"}));
  EXPECT_TRUE(compare_mods(installed, installed).empty());
  // A value outside the enumeration gives a placeholder text.
  EXPECT_EQ(vlk::save::to_string(static_cast<ModChange>(9)), "?");
}

TEST(Sidecar, HiddenScenarioComesFromTheFirstUsableSection) {
  struct Case {
    std::string text;
    bool hides;
    std::uint32_t scenario;
  };
  // An object hides a scenario even when it gives no number; a 5 in its place does not. A
  // catalogue number of 0 lets the piece layer's 9 through, while 3 wins over it. 65536, one more
  // than 16 bits hold, and the string "4" read as 0. A result of 0 therefore does not mean that
  // nothing is hidden.
  const Case cases[] = {
      {"{}", false, 0},
      {R"({"catalogue": 5})", false, 0},
      {R"({"catalogue": {}})", true, 0},
      {R"({"piece_layer": {"scenario": 7}})", true, 7},
      {R"({"catalogue": {"scenario": 0}, "piece_layer": {"scenario": 9}})", true, 9},
      {R"({"catalogue": {"scenario": 3}, "piece_layer": {"scenario": 9}})", true, 3},
      {R"({"catalogue": {"scenario": 65536}})", true, 0},
      {R"({"catalogue": {"scenario": "4"}})", true, 0},
  };
  for (const Case& c : cases) {
    const Sidecar sidecar = Sidecar::from_json_text(c.text);
    EXPECT_EQ(vlk::save::hides_scenario(sidecar), c.hides) << c.text;
    EXPECT_EQ(vlk::save::hidden_scenario(sidecar), c.scenario) << c.text;
  }
}

TEST(Sidecar, WrittenTextPassesJq) {
  vlk::testing::require_tools({"jq"});
  // The text is chosen to need escaping: a control character in the settings, then quotes, a line
  // break and a two-byte UTF-8 character in the release.
  Sidecar sidecar = Sidecar::from_json_text(events_text(R"({"id": "m", "settings": {"s": "t\u0001"}})",
                                                        R"({"hook": "mod.event", "name": "m.x"})"));
  sidecar.release = "Velkor 1.0.0 \"q\"\n\xC3\xA9";
  sidecar.unknown.set("history", Json::parse(R"({"samples": [[1, -2, 35]]})"));
  vlk::testing::TempDir dir;
  const auto path = dir.write("VELKOR.JSON", sidecar.to_json_text());
  // With -e the exit status of jq depends on its last output as well, and -c prints the document
  // on one line.
  const std::string out = vlk::testing::sh("jq -e -c . " + vlk::testing::shell_quote(path.string()));
  // Both sides are parsed before they are compared, since the layout of jq's output differs from
  // the written text.
  EXPECT_EQ(Json::parse(out), Json::parse(sidecar.to_json_text()));
}

}  // namespace
