/*
 * Checks how a path is recognised as a mod package, how the maps in it are listed and how one of
 * them is opened as an editor document. The tests build a list of path and content pairs in
 * memory, starting from a blank map set, spoil single entries by their index, and then write the
 * list out as a folder or a zip. Since entries are picked by position, the order in which the map
 * files are appended matters to the tests. Refusals are compared as message text, because the
 * wording and the path in it are part of what is tested.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/editor/package.hpp>
#include <vlk/save/json.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "editor_kit.hpp"
#include "mod_kit.hpp"

namespace vlk::editor {
namespace {

namespace fs = std::filesystem;
using testkit::game_tables;
using testing::error_text;
using testing::shell_quote;

// Stands for a player without known game files, so no package content can match one; the static
// object lets the reference outlive the call.
const mods::OriginalFiles& no_originals() {
  static const mods::OriginalFiles empty;
  return empty;
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The package files of one map below maps/<folder>/: the 13 map files of a blank map of the
// profile (names upper or lower case) and its map.json.
void add_map(mods::kit::Files& files, const std::string& folder, unsigned profile, const std::string& map_json,
             bool lower_names = false) {
  const save::SaveSet set = testkit::blank_map_set(profile, "PACKED");
  // One index picks both the name and the content, so the order of kSpecs must match the values of
  // SaveFile. In a list that was empty before, the map files take places 0 to 12: MB.DAT is 0,
  // DC.DAT is 4 and AV.DAT is 12.
  for (std::size_t i = 0; i < save::kMapFileCount; ++i) {
    std::string name(save::kSpecs[i].name);
    if (lower_names) name = detail::lower(name);
    files.emplace_back("maps/" + folder + "/" + name, text_of(set.file(static_cast<save::SaveFile>(i))));
  }
  // Goes last, so that right after a call files.back() is this map.json.
  files.emplace_back("maps/" + folder + "/map.json", map_json);
}

// The name goes into the JSON unescaped, so it must hold no quote or backslash. named("SECOND", 3)
// gives {"name":{"en":"SECOND"},"scenario":3}.
std::string named(const std::string& name, int scenario = 1) {
  return R"({"name":{"en":")" + name + R"("},"scenario":)" + std::to_string(scenario) + "}";
}

// A zip made by python's zipfile, entries in the given order.
fs::path python_zip(const fs::path& zip, const mods::kit::Files& files, const fs::path& scratch) {
  std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";
  int n = 0;
  for (const auto& [path, content] : files) {
    // Contents go into numbered files, f0, f1 and so on, so entry paths with sub-folders or
    // differing only in case cannot clash on disk; the entry path is used only inside the zip.
    const fs::path file = scratch / ("f" + std::to_string(n++));
    testing::write_file(file, std::vector<std::uint8_t>(content.begin(), content.end()));
    script += "z.write(" + shell_quote(file.string()) + ", " + shell_quote(path) + ")\n";
  }
  // Closing writes the central directory, the list of entries from which a zip is read.
  script += "z.close()\n";
  const fs::path py = scratch / "make.py";
  testing::write_file(py, std::vector<std::uint8_t>(script.begin(), script.end()));
  testing::sh("python3 " + shell_quote(py.string()) + " " + shell_quote(zip.string()));
  return zip;
}

// For a file the ending decides, in any case and without a look at the content; a folder needs a
// mod.json, and its own name does not help it.
TEST(PackageMaps, LooksLikePackage) {
  testing::TempDir dir;
  dir.write("Pack.ZIP", "not even a zip");
  dir.write("pack.zip.bak", "x");
  dir.write("plain/readme.txt", "x");
  dir.write("mod/mod.json", "{}");
  fs::create_directories(dir / "folder.zip");
  EXPECT_TRUE(looks_like_package(dir / "Pack.ZIP"));
  EXPECT_FALSE(looks_like_package(dir / "pack.zip.bak"));
  EXPECT_FALSE(looks_like_package(dir / "plain"));
  EXPECT_TRUE(looks_like_package(dir / "mod"));
  EXPECT_FALSE(looks_like_package(dir / "folder.zip"));
  EXPECT_FALSE(looks_like_package(dir / "missing.zip"));
}

TEST(PackageMaps, ListsMapJsonFoldersInAnyCase) {
  testing::require_tools({"python3"});
  testing::TempDir dir;
  mods::kit::Files files = {{"mod.json", mods::kit::manifest_json("two_maps")}};
  add_map(files, "beta", 1, named("SECOND"));
  // Must come before the next add_map, while the last entry is still beta's map.json.
  files.back().first = "maps/beta/MAP.JSON";
  add_map(files, "Alpha", 1, named("FIRST"));
  // A map.json deeper down names no map (maps/alpha/sub would collide in case with maps/Alpha).
  files.emplace_back("maps/Alpha/sub/map.json", named("DEEPER"));
  // This folder has no map files and its map.json does not parse, yet it is listed, with the
  // folder's name in place of a title.
  files.emplace_back("maps/gamma/map.json", "{ not json");
  fs::create_directories(dir / "scratch");
  const fs::path zip = python_zip(dir / "two.zip", files, dir / "scratch");
  // beta was stored first but Alpha is listed first, so the result does not follow the order of
  // the zip's entries.
  EXPECT_EQ(package_maps(zip, no_originals()),
            (std::vector<PackageMap>{{"Alpha", "FIRST"}, {"beta", "SECOND"}, {"gamma", "gamma"}}));

  // The same maps in a package folder.
  const fs::path folder = mods::kit::write_folder_mod(dir / "mods", "two", files);
  EXPECT_EQ(package_maps(folder, no_originals()).size(), 3u);
}

TEST(PackageMaps, ChoosingTheMapToOpen) {
  testing::TempDir dir;
  mods::kit::Files two = {{"mod.json", mods::kit::manifest_json("two")}};
  add_map(two, "Alpha", 1, named("FIRST"));
  // Profile 3 tells this map from Alpha, which has profile 1, once it is opened.
  add_map(two, "beta", 3, named("SECOND", 3));
  const fs::path pack = mods::kit::write_zip_mod(dir.path(), "two.zip", two);
  const fs::path none = mods::kit::write_zip_mod(dir.path(), "none.zip", {{"mod.json", mods::kit::manifest_json("none")}});
  const std::string shown = log::path_str(pack);
  // An empty name opens a map only when the package has exactly one; with two or none the message
  // gives the count and the folder names.
  EXPECT_EQ(error_text([&] { (void)import_package_map(pack, "", game_tables(), no_originals()); }),
            shown + " has 2 maps (Alpha, beta); name the one to open");
  EXPECT_EQ(error_text([&] { (void)import_package_map(none, "", game_tables(), no_originals()); }),
            log::path_str(none) + " has 0 maps (none); name the one to open");
  EXPECT_EQ(error_text([&] { (void)import_package_map(pack, "gamma", game_tables(), no_originals()); }),
            shown + " has no map maps/gamma");
  // The same call again, since the text alone does not tell the exception's type.
  EXPECT_THROW((void)import_package_map(pack, "", game_tables(), no_originals()), EditorError);
  EXPECT_EQ(import_package_map(pack, "BETA", game_tables(), no_originals())->av().scenario(), 3u);
}

TEST(PackageMaps, OpensAMapStoredInAnyCaseAsABlankDocument) {
  testing::TempDir dir;
  mods::kit::Files files = {{"mod.json", mods::kit::manifest_json("lower")}};
  add_map(files, "Alpha", 2,
          R"({"name":{"en":"HILLS"},"description":{"de":"Berge","en":"Hills"},"scenario":4,)"
          R"("remake_only":{"start_cash":300000,"dosbox_ignores":true}})",
          true);
  const fs::path pack = mods::kit::write_zip_mod(dir.path(), "lower.zip", files);
  // Must exist before the import, whose warning it is to catch.
  testing::LogCapture log;
  const std::unique_ptr<Document> doc = import_package_map(pack, "ALPHA", game_tables(), no_originals());
  const std::string label = log::path_str(pack) + " maps/Alpha";
  // The label has the folder's stored spelling, Alpha, not the ALPHA that was asked for.
  EXPECT_EQ(log.count(label + ": map.json scenario 4 differs from the map's profile 2 (AV); the map keeps 2"), 1u);
  EXPECT_EQ(doc->av().scenario(), 2u);
  EXPECT_EQ(doc->provenance().origin, Origin::blank);
  // The name and scenario are left out of the map info, and the description gains its own
  // dosbox_ignores mark.
  EXPECT_EQ(doc->map_info().dump(false),
            R"({"remake_only":{"start_cash":300000,"dosbox_ignores":true},)"
            R"("description":{"de":"Berge","en":"Hills","dosbox_ignores":true}})");
  // The differing scenario in map.json changes no byte of AV.DAT.
  EXPECT_EQ(doc->files()[12], testkit::blank_map_set(2, "PACKED").file(save::SaveFile::av));

  // Blank, so it is packaged again; the map info gives the description and start cash.
  PackageSettings s;
  s.version = "2.0.0";
  s.author = "Ann";
  s.license = "MIT";
  const ExportResult again = export_package(*doc, dir / "again", s, no_originals(), ExportOptions{});
  ASSERT_TRUE(again.ok) << again.message;
  // The new folder's name comes from the map's own name, PACKED, in lower case, not from HILLS in
  // the imported map.json.
  const std::string map_json = testing::read_text(dir / "again" / "maps" / "packed" / "map.json");
  EXPECT_NE(map_json.find("\"start_cash\": 300000"), std::string::npos) << map_json;
  EXPECT_NE(map_json.find("\"Berge\""), std::string::npos) << map_json;
}

TEST(PackageMaps, BrokenPackagesAndMaps) {
  testing::TempDir dir;
  // Takes the files by value and puts the manifest first in its own copy, so the caller's indexes,
  // which count from the first map file, stay as they are.
  const auto package = [&](const std::string& name, mods::kit::Files files) {
    files.insert(files.begin(), {"mod.json", mods::kit::manifest_json(name)});
    return mods::kit::write_folder_mod(dir.path(), name, files);
  };
  // A map file of a wrong size: the document's own refusal.
  mods::kit::Files short_file;
  add_map(short_file, "m", 1, named("SHORT"));
  // Entry 0 is MB.DAT, the file that the message must name.
  short_file[0].second.resize(100);
  const fs::path shortened = package("shortened", short_file);
  const std::string size_error = error_text([&] { (void)import_package_map(shortened, "", game_tables(), no_originals()); });
  EXPECT_NE(size_error.find("MB.DAT"), std::string::npos) << size_error;
  EXPECT_NE(size_error.find(log::path_str(shortened) + " maps/m"), std::string::npos) << size_error;

  mods::kit::Files missing;
  add_map(missing, "m", 1, named("MISSING"));
  missing.erase(missing.begin() + 4);  // DC.DAT
  EXPECT_EQ(error_text([&] { (void)import_package_map(package("missing", missing), "m", game_tables(), no_originals()); }),
            log::path_str(dir / "missing") + ": maps/m/DC.DAT is missing");

  mods::kit::Files rejected;
  // A number outside 1..10 refuses the import, unlike scenario 4 on a profile 2 map above, which
  // is only logged.
  add_map(rejected, "m", 1, R"({"name":{"en":"X"},"scenario":11})");
  EXPECT_EQ(error_text([&] { (void)import_package_map(package("rejected", rejected), "", game_tables(), no_originals()); }),
            log::path_str(dir / "rejected") + R"(: maps/m: map.json: "scenario" is 11, expected a number 1..10)");

  // Folders differing only in letter case would be read stitched from both: the reader refuses them.
  mods::kit::Files cases;
  add_map(cases, "Alpha", 1, named("UPPER"));
  add_map(cases, "alpha", 1, named("LOWER"));
  const fs::path both = package("cases", cases);
  const std::string unusable = log::path_str(both) + " is not a usable mod package: ";
  // Listing throws here too, rather than returning an empty list or one of the two folders.
  EXPECT_TRUE(error_text([&] { (void)package_maps(both, no_originals()); }).starts_with(unusable));
  EXPECT_TRUE(error_text([&] { (void)import_package_map(both, "alpha", game_tables(), no_originals()); })
                  .starts_with(unusable));

  // Copies of the game's files make the package unusable.
  mods::kit::Files copy;
  add_map(copy, "m", 1, named("COPY"));
  mods::OriginalFiles originals;
  const std::string& av = copy[12].second;
  // The packed AV.DAT is registered as an original by its size and hash under another path, so
  // only its content can give it away; the refusal then names the original's path.
  originals.add(av.size(), sha256_hex(av), {"tarvonet", "T6/MAP01/AV.DAT"});
  const fs::path copied = package("copy", copy);
  const std::string text = error_text([&] { (void)package_maps(copied, originals); });
  EXPECT_TRUE(text.starts_with(log::path_str(copied) + " is not a usable mod package: ")) << text;
  EXPECT_NE(text.find("T6/MAP01/AV.DAT"), std::string::npos) << text;
}

}  // namespace
}  // namespace vlk::editor
