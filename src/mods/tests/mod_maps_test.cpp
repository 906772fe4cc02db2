/*
 * Exercises find_mod_maps and read_map_json, which turn maps/<folder>/map.json in mounted layers
 * into ModMap entries or into rejections with a reason. The scans run on mods written to a
 * temporary folder, read back as packages and mounted in a Vfs, or in one case on a hand-made
 * in-memory layer. The JSON cases skip the Vfs and hand bytes straight to the reader. Mount order
 * matters, because a layer mounted later wins. Many reasons are compared as whole strings, so
 * rewording a message in the library means changing it here too.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vlk/content/vfs.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/mods/mod_maps.hpp>
#include <vlk/mods/package_layer.hpp>
#include <vlk/testing/support.hpp>

#include "mod_kit.hpp"

namespace vlk::mods {
namespace {

using vlk::testing::TempDir;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A layer that serves any paths, for spellings no package reader lets through.
class LooseLayer : public content::Layer {
 public:
  // files_ is filled from the stored map, so the paths are listed in sorted order and each listed
  // path can be read. files() hands out a reference, which is why the list is kept as a member
  // instead of being built per call.
  LooseLayer(std::string id, std::map<std::string, std::string> files) : id_(std::move(id)), content_(std::move(files)) {
    for (const auto& [path, text] : content_) files_.push_back(path);
  }
  const std::string& id() const override { return id_; }
  const std::string& label() const override { return id_; }
  const std::vector<std::string>& files() const override { return files_; }
  // An empty optional means the read succeeded. A path that was not given to the constructor makes
  // at() throw instead of returning an error text.
  std::optional<std::string> read(std::string_view path, std::vector<std::uint8_t>& out) const override {
    out = bytes_of(content_.at(std::string(path)));
    return std::nullopt;
  }

 private:
  std::string id_;
  std::map<std::string, std::string> content_;
  std::vector<std::string> files_;
};

// The name is German and the description English on purpose: asking for the English name then has
// to fall back to the other language.
const std::string kHarbour = R"({"name": {"de": "HAFEN"}, "description": {"en": "A harbour town."}})";

// dir is declared before vfs, so the Vfs and the layers it holds are destroyed before the folder
// their packages were read from.
struct Mods {
  TempDir dir;
  content::Vfs vfs;
  // Appends the manifest itself, so callers pass just the content files. The id serves as both
  // folder name and manifest id, and a second call mounts its mod above the first.
  void add(const std::string& id, const kit::Files& files, std::uint8_t classes = content::kGameContent) {
    kit::Files all = files;
    all.emplace_back("mod.json", kit::manifest_json(id));
    vfs.mount(std::make_shared<const PackageLayer>(kit::read(kit::write_folder_mod(dir / "mods", id, all))), classes);
  }
};

std::vector<std::string> folders(const ModMapScan& scan) {
  std::vector<std::string> out;
  for (const auto& m : scan.maps) out.push_back(m.folder);
  return out;
}

TEST(FindModMaps, FindsMapFoldersOfGameContentLayers) {
  Mods mods;
  // Upper and lower case are mixed to show that map.json is found in either. MAP7 and MAP100 pass
  // because the reserved form has exactly two digits, while map07 is caught despite its lower
  // case. loose.json has no folder of its own, so it yields neither a map nor a rejection.
  mods.add("alpha", {{"maps/Harbour/map.json", kHarbour},
                     {"maps/Harbour/mb.dat", "MB"},
                     {"maps/Harbour/extra/MR.DAT", "ignored"},
                     {"maps/MAP7/MAP.JSON", R"({"name": {"en": "SEVEN"}, "scenario": 3})"},
                     {"maps/MAP100/map.json", R"({"name": {"en": "HUNDRED"}})"},
                     {"maps/map07/map.json", R"({"name": {"en": "RESERVED"}})"},
                     {"maps/loose.json", "{}"}});
  // Same valid map.json as Harbour, but in a layer mounted as cosmetic content, so Shown must turn
  // up in neither list.
  mods.add("cosmetic", {{"maps/Shown/map.json", kHarbour}}, content::kCosmeticContent);
  vlk::testing::LogCapture log;
  const ModMapScan scan = find_mod_maps(mods.vfs, nullptr);
  // The folders come out sorted by character, not by number: MAP100 precedes MAP7 because '1'
  // sorts before '7'. The indexes used below rely on this order.
  EXPECT_EQ(folders(scan), (std::vector<std::string>{"Harbour", "MAP100", "MAP7"}));
  const ModMap& harbour = scan.maps[0];
  EXPECT_EQ(harbour.mod, "alpha");
  EXPECT_EQ(harbour.name_in("en"), "HAFEN");
  EXPECT_EQ(harbour.description.at("en"), "A harbour town.");
  // kHarbour names no scenario, so this is the default.
  EXPECT_EQ(harbour.scenario, 1u);
  // One file remains of three: map.json itself is not counted and extra/MR.DAT lies a level too
  // deep. Keys are upper-cased, so mb.dat is looked up as MB.DAT.
  ASSERT_EQ(harbour.files.size(), 1u);
  EXPECT_EQ(harbour.files.at("MB.DAT"), bytes_of("MB"));
  EXPECT_EQ(scan.maps[2].scenario, 3u);
  ASSERT_EQ(scan.rejected.size(), 1u);
  EXPECT_EQ(scan.rejected[0].folder, "map07");
  EXPECT_EQ(scan.rejected[0].reason,
            "folder names MAP01..MAP99 are reserved for the original maps; choose another name");
  EXPECT_EQ(log.count(fmt::format("{}: map maps/Harbour 'HAFEN' (scenario 1, 1 files)", harbour.layer)), 1u);
  EXPECT_EQ(log.count("map maps/map07 rejected: folder names"), 1u);
}

// Folders are matched without regard to case and replaced as a whole. HARBOUR from beta hides
// Harbour from alpha, and alpha's MA.DAT must not leak into the winner, whose file list stays
// empty. The map in the base folder is well formed, yet it is not reported.
TEST(FindModMaps, HigherModHidesLowerFolderAndBaseIsIgnored) {
  Mods mods;
  mods.dir.write("base/MAPS/BASE/MAP.JSON", kHarbour);
  mods.vfs.mount(std::make_shared<const content::FolderLayer>("base", "game data", mods.dir / "base"), 3);
  mods.add("alpha", {{"maps/Harbour/map.json", R"({"name": {"en": "LOW"}})"}, {"maps/Harbour/MA.DAT", "low"}});
  mods.add("beta", {{"MAPS/HARBOUR/MAP.JSON", R"({"name": {"en": "HIGH"}})"}});
  const ModMapScan scan = find_mod_maps(mods.vfs, nullptr);
  ASSERT_EQ(scan.maps.size(), 1u);
  EXPECT_EQ(scan.maps[0].mod, "beta");
  EXPECT_EQ(scan.maps[0].folder, "HARBOUR");
  EXPECT_EQ(scan.maps[0].name_in("de"), "HIGH");
  EXPECT_TRUE(scan.maps[0].files.empty());
}

// The same mod is scanned twice. Without an index nothing can be compared and the map is accepted;
// with one, the size and SHA-256 of mh.dat match a known entry and the whole folder is refused,
// not just that file. The reason gives the mod's file name in upper case, then the path and
// edition stored in the index.
TEST(FindModMaps, CopiesOfOriginalFilesAreRefusedOnlyWithAnIndex) {
  Mods mods;
  const std::string original = "original map bytes";
  mods.add("alpha", {{"maps/Copy/map.json", kHarbour}, {"maps/Copy/mh.dat", original}});
  EXPECT_EQ(find_mod_maps(mods.vfs, nullptr).maps.size(), 1u);
  OriginalFiles index;
  index.add(original.size(), sha256_hex(original), {"test-edition", "MAP03/MH.DAT"});
  const ModMapScan scan = find_mod_maps(mods.vfs, &index);
  EXPECT_TRUE(scan.maps.empty());
  ASSERT_EQ(scan.rejected.size(), 1u);
  EXPECT_EQ(scan.rejected[0].reason,
            "MH.DAT is the original game's file MAP03/MH.DAT (test-edition); a mod may only contain its own maps");
}

TEST(FindModMaps, FolderNamesMustBePlainPathComponents) {
  content::Vfs vfs;
  const std::string json = R"({"name": {"en": "BAD"}})";
  // The four bad folder names are "..", ".", an empty one and one with an escape character. The
  // JSON is valid throughout, so the name alone decides, and fine shows that one bad folder does
  // not stop the scan.
  vfs.mount(std::make_shared<const LooseLayer>("loose", std::map<std::string, std::string>{
                                                            {"maps/../map.json", json},
                                                            {"maps/./MAP.JSON", json},
                                                            {"maps//map.json", json},
                                                            {"maps/a\x1b[2J/map.json", json},
                                                            {"maps/fine/map.json", json},
                                                        }),
            content::kGameContent);
  vlk::testing::LogCapture log;
  const ModMapScan scan = find_mod_maps(vfs, nullptr);
  EXPECT_EQ(folders(scan), std::vector<std::string>{"fine"});
  ASSERT_EQ(scan.rejected.size(), 4u);
  for (const auto& r : scan.rejected) {
    EXPECT_NE(r.reason.find("is not allowed"), std::string::npos) << r.reason;
    // Folder names come from the mod, so control characters must be gone from the stored rejection
    // as well as from the log lines checked below.
    EXPECT_EQ(r.folder.find('\x1b'), std::string::npos);
  }
  for (const auto& line : log.lines()) EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
}

TEST(ReadMapJson, Problems) {
  struct Row {
    std::string json;
    std::string problem;  // empty: accepted
  };
  // Several rows sit on either side of a limit: 24 and 25 letters in a name, scenario 10 and 11.
  // Day 31 of month 2 is accepted because month and day are checked against their own ranges, not
  // against a calendar.
  const std::vector<Row> rows = {
      {R"({"name": {"en": "ABCDEFGHIJKLMNOPQRSTUVWX"}})", ""},
      {R"({"name": {"en": "ABCDEFGHIJKLMNOPQRSTUVWXY"}})",
       R"(map.json: "name/en": "ABCDEFGHIJKLMNOPQRSTUVWXY" has 25 characters, at most 24)"},
      {R"({"name": {"en": "Harbour"}})", R"(map.json: "name/en": "Harbour" has characters the game font does not have)"},
      {R"({"name": {}})", R"(map.json: "name" needs "de" or "en")"},
      {R"({"name": {"fr": "PORT"}})", R"(map.json: "name/fr": unknown language (allowed: de, en))"},
      {R"({"name": {"en": ""}})", R"(map.json: "name/en" must be a non-empty string)"},
      {R"({"name": "PORT"})", R"(map.json: "name" must be an object with "de" and/or "en")"},
      {R"({"description": {"en": "x"}})", R"(map.json: "name" is missing)"},
      {R"({"name": {"en": "A"}, "scenario": 0})", R"(map.json: "scenario" is 0, expected a number 1..10)"},
      {R"({"name": {"en": "A"}, "scenario": 11})", R"(map.json: "scenario" is 11, expected a number 1..10)"},
      {R"({"name": {"en": "A"}, "scenario": 1.5})", R"(map.json: "scenario" is 1.5, expected a number 1..10)"},
      {R"({"name": {"en": "A"}, "scenario": 10})", ""},
      {R"({"name": {"en": "A"}, "remake_only": {"start_date": {"year": 1, "month": 2, "day": 31}}})", ""},
      {R"({"name": {"en": "A"}, "remake_only": {"start_date": {"year": 1, "month": 2, "day": 31, "hour": 1}}})",
       R"(map.json: "remake_only/start_date" is {"year":1,"month":2,"day":31,"hour":1}: only year, month and day are allowed)"},
      {R"({"name": {"en": "A"}, "remake_only": {"start_date": {"year": 1000, "month": 2, "day": 1}}})",
       R"(map.json: "remake_only/start_date" is {"year":1000,"month":2,"day":1}, expected {"year": 1..999, "month": 1..12, "day": 1..31})"},
      {R"({"name": {"en": "A"}, "remake_only": {"start_cash": 2000000001}})",
       R"(map.json: "remake_only/start_cash" is 2000000001, expected a number 0..2000000000)"},
      {R"({"name": {"en": "A"}, "remake_only": {"dosbox_ignores": 1}})",
       R"(map.json: "remake_only/dosbox_ignores" must be true or false)"},
      {R"({"name": {"en": "A"}, "remake_only": {"x": 1}})",
       R"(map.json: "remake_only/x": unknown member (allowed: start_cash, start_date, dosbox_ignores))"},
      {R"({"name": {"en": "A"}, "author": "me"})",
       R"(map.json: unknown member "author" (allowed: name, description, scenario, remake_only))"},
      {"[]", "map.json must hold a JSON object"},
      {"{", "map.json: line 1, column 2: expected a quoted property name"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.json);
    // A fresh map for each row, so that nothing parsed from one row can carry over into the next.
    ModMap map;
    const auto problem = read_map_json(bytes_of(row.json), map);
    EXPECT_EQ(problem.value_or(""), row.problem);
  }
  ModMap map;
  // The reader returns the problem, so an empty optional is success. The date members are given as
  // day, month, year to show that they are taken by name: the array below still holds year, month,
  // day.
  ASSERT_FALSE(read_map_json(
      bytes_of(R"({"name": {"en": "A"}, "remake_only": {"start_cash": 5, "start_date": {"day": 3, "month": 2, "year": 1}}})"),
      map));
  EXPECT_EQ(map.start_cash, 5);
  EXPECT_EQ(map.start_date, (std::array<std::uint32_t, 3>{1, 2, 3}));
}

TEST(ReadMapJson, SizeLimit) {
  std::string exact = R"({"name": {"en": "A"}})";
  // Trailing spaces are legal JSON, so padding changes the size and nothing else. Exactly 4194304
  // bytes pass, and one more space is refused.
  exact.resize(kMaxDataFileBytes, ' ');
  ModMap map;
  EXPECT_FALSE(read_map_json(bytes_of(exact), map));
  EXPECT_EQ(read_map_json(bytes_of(exact + " "), map).value_or(""),
            "map.json: 4194305 bytes, more than the limit of 4194304");
}

// Checks that a problem found by read_map_json reaches the scan result: a 25-letter name,
// lower-case letters missing from the game font and scenario 11 each reject their own folder, and
// none of them ends the scan early.
TEST(FindModMaps, BadMapJsonRefusesTheFolder) {
  Mods mods;
  mods.add("alpha", {{"maps/Long/map.json", R"({"name": {"en": "ABCDEFGHIJKLMNOPQRSTUVWXY"}})"},
                     {"maps/Lower/map.json", R"({"name": {"en": "Lower"}})"},
                     {"maps/Scen/map.json", R"({"name": {"en": "S"}, "scenario": 11})"}});
  const ModMapScan scan = find_mod_maps(mods.vfs, nullptr);
  EXPECT_TRUE(scan.maps.empty());
  EXPECT_EQ(scan.rejected.size(), 3u);
}

}  // namespace
}  // namespace vlk::mods
