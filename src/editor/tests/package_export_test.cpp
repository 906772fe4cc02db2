/*
 * Exercises the export of a map as a mod package, as a folder or as a zip, from the refusals
 * before writing to the check of the finished package. Small builders supply a shareable map,
 * package settings and an overwrite switch, and a test varies the part it is about. Expected
 * contents are read with command line tools such as jq and unzip, so they do not depend on the
 * project's own reader. The refusal and failure tests also compare the folder tree or the absence
 * of the target, because a refused export must not leave a trace. The last test installs a global
 * hook and has to remove it again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/editor/export.hpp>
#include <vlk/editor/package.hpp>
#include <vlk/mods/package.hpp>
#include <vlk/save/json.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "editor_kit.hpp"
#include "files/internal.hpp"

namespace vlk::editor {
namespace {

namespace fs = std::filesystem;
using save::Json;
using testkit::game_tables;
using testing::shell_quote;

// A blank map that may be shared, with an author and a license in its map info.
std::unique_ptr<Document> shareable(std::string_view name, unsigned profile = 1, std::string_view info = {}) {
  // A given `info` replaces the default completely, so "{}" produces a map with neither author nor
  // license. Only an empty view selects the default.
  std::unique_ptr<Document> doc = Document::create_blank(game_tables(), profile, name);
  doc->set_map_info(Json::parse(info.empty() ? R"({"author":"Ann","license":"CC0-1.0"})" : info));
  return doc;
}

// Author and license stay unset here, so an export takes them from the map info. An empty folder
// means that the folder name is derived from the map name.
PackageSettings settings(bool zip = false, std::string folder = {}) {
  PackageSettings s;
  s.version = "1.0.0";
  s.folder = std::move(folder);
  s.zip = zip;
  return s;
}

ExportOptions overwrite(bool on) {
  ExportOptions options;
  options.overwrite = on;
  return options;
}

// The object is static because callers receive a reference that must stay valid after the return.
// Passing it switches off matches against original files, as there is nothing to match.
const mods::OriginalFiles& no_originals() {
  static const mods::OriginalFiles empty;
  return empty;
}

std::string out_of(const std::string& command) { return testing::sh(command); }

TEST(ExportPackage, DerivedMapsAreRefusedFirstBlankOnesAreNot) {
  testing::TempDir dir;
  // A folder without the editor's sidecar opens as an original map; profile 0 is a validator error.
  save::SaveSet set = testkit::blank_map_set(1, "OLD MAP");
  // The map now has a second reason to be refused. The message that comes back therefore tells
  // which check runs first, and it must be the one about origin.
  set.file(save::SaveFile::av)[0] = 0;
  testkit::write_set(set, dir / "in");
  save::IoReport report;
  const std::unique_ptr<Document> original = Document::open(dir / "in", game_tables(), report);
  ASSERT_EQ(original->provenance().origin, Origin::original);
  // Without a blocking finding the test would pass in whatever order the checks ran, so this
  // condition is asserted first.
  ASSERT_FALSE(detail::blocking_findings(*original, {}).empty());
  const std::unique_ptr<Document> cleared = Document::create_cleared_copy(*original);
  ASSERT_EQ(cleared->provenance().origin, Origin::cleared_copy);
  // Builds the complete refusal text. Both documents name the same original map and differ in
  // their own name and in the origin in brackets.
  const auto e5 = [](const Document& doc, const char* origin) {
    return "mod package refused: '" + detail::name_utf8(doc) + "' is derived from the original map 'OLD MAP' (" +
           origin +
           "). Maps made from the original maps may be edited and played locally, but never packaged or shared "
           "(see docs/editor.md). Start from \"New blank map\" for a map you can share.";
  };
  testing::LogCapture log;
  EXPECT_EQ(export_package(*original, dir / "a", settings(), no_originals(), {}).message, e5(*original, "original"));
  EXPECT_EQ(export_package(*cleared, dir / "b", settings(), no_originals(), {}).message, e5(*cleared, "cleared_copy"));
  // The refusals are logged as well as returned, once for each of the two exports.
  EXPECT_EQ(log.count("never packaged or shared (see docs/editor.md)"), 2u);
  const ExportResult blank = export_package(*shareable("FRESH"), dir / "c", settings(), no_originals(), {});
  EXPECT_TRUE(blank.ok) << blank.message;
  EXPECT_FALSE(fs::exists(dir / "a") || fs::exists(dir / "b"));
}

TEST(ExportPackage, AuthorLicenseFolderAndOriginalFileRefusals) {
  testing::TempDir dir;
  const std::string author_text = "mod package refused: set an author and a license (map info, or CLI --author/--license)";
  // An author that is not a string counts as missing: the number 5 gets the same message as a map
  // info without any author.
  EXPECT_EQ(export_package(*shareable("X", 1, R"({"author":5,"license":"MIT"})"), dir / "a", settings(),
                           no_originals(), {})
                .message,
            author_text);
  EXPECT_EQ(export_package(*shareable("X", 1, R"({"license":"MIT"})"), dir / "a", settings(), no_originals(), {})
                .message,
            author_text);
  // The settings fill what the map info lacks.
  PackageSettings given = settings();
  given.author = "Bo";
  given.license = "MIT";
  EXPECT_TRUE(export_package(*shareable("X", 1, "{}"), dir / "given", given, no_originals(), {}).ok);

  const std::unique_ptr<Document> doc = shareable("FOLDERS");
  // Reserved are names of "MAP" and two digits in any letter case, and the message repeats the
  // name as it was typed.
  for (const char* reserved : {"map07", "MAP99"}) {
    EXPECT_EQ(export_package(*doc, dir / reserved, settings(false, reserved), no_originals(), {}).message,
              std::string("mod package refused: maps/") + reserved +
                  " is reserved for the original maps (MAP01..MAP99); choose another folder name");
  }
  // Three digits, or a letter before the digit, fall outside the reserved pattern. The folder
  // keeps the typed capitals; only a name derived from the map is put into lower case.
  for (const char* free : {"MAP100", "MAPX1"}) {
    const ExportResult result = export_package(*doc, dir / free, settings(false, free), no_originals(), {});
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_TRUE(fs::exists(dir / free / "maps" / free / "AV.DAT"));
  }

  mods::OriginalFiles originals;
  const std::vector<std::uint8_t> av = doc->written_set().file(save::SaveFile::av);
  // Registers the exact bytes this document would export as an original file, by size and hash. A
  // single matching file is enough to refuse the whole package, although the map itself began
  // blank.
  originals.add(av.size(), sha256_hex(av), {"tarvonet", "T6/MAP04/AV.DAT"});
  const ExportResult copied = export_package(*doc, dir / "copied", settings(), originals, {});
  EXPECT_EQ(copied.message,
            "mod package refused: AV.DAT equals the original game's file T6/MAP04/AV.DAT (tarvonet); packages may only "
            "contain your own maps");
  EXPECT_FALSE(fs::exists(dir / "copied"));
}

// The synthetic CD holds a flat height layer (MAP07) and an empty track catalogue (MAP01), byte
// for byte the layers of a new blank map: a blank map is still the map maker's own and exports,
// while a real copy of the edition's map files stays refused.
TEST(ExportPackage, BlankMapPassesTheEditionsGuardACopyOfItsMapDoesNot) {
  testing::TempDir dir;
  const content::Edition edition = content::fixtures::write_cd_folder(dir / "cd");
  mods::OriginalFiles originals;
  for (const content::ManifestFile& file : edition.files) originals.add(file.size, file.sha256, {edition.id, file.path});
  const std::unique_ptr<Document> blank = shareable("FLAT LAND");
  const save::SaveSet blank_set = blank->written_set();
  // The size is compared first, so the hash is computed only for manifest entries of the same
  // length.
  const auto in_edition = [&](save::SaveFile slot) {
    const std::vector<std::uint8_t>& bytes = blank_set.file(slot);
    return std::any_of(edition.files.begin(), edition.files.end(), [&](const content::ManifestFile& f) {
      return f.size == bytes.size() && f.sha256 == sha256_hex(bytes);
    });
  };
  // Guards the meaning of the test: if the blank map shared no file with the edition, the
  // successful exports below would prove nothing.
  ASSERT_TRUE(in_edition(save::SaveFile::mh) && in_edition(save::SaveFile::dr))
      << "the fixture edition holds the blank map's flat and empty layers";

  for (const bool zip : {false, true}) {
    const fs::path out = dir / (zip ? "flat.zip" : "flat");
    // Two of the files match registered originals and the export still goes through, in both
    // forms. Matching the edition is no reason to refuse a layer that every new blank map has.
    const ExportResult own = export_package(*blank, out, settings(zip), originals, {});
    EXPECT_TRUE(own.ok) << own.message;
    EXPECT_TRUE(fs::exists(out));
  }

  // The edition's MAP07 as a package map (no provenance of an original), with a valid scenario.
  save::IoReport report;
  save::SaveSet copy = Document::open(dir / "cd" / "MAP07", game_tables(), report)->written_set();
  // This reference points into `copy`, so the edits have to be finished before the set is moved
  // into the document. at() throws if the file is shorter than expected instead of writing past
  // its end.
  std::vector<std::uint8_t>& av = copy.file(save::SaveFile::av);
  av.at(0) = 7;
  av.at(0x54) = 1;
  av.at(0x56) = 1;
  const std::unique_ptr<Document> copied =
      Document::open_set(std::move(copy), game_tables(), "copy", Json::parse(R"({"author":"Ann","license":"MIT"})"));
  // With a blank origin the check for derived maps lets this document through, so the refusal
  // below has to come from the comparison of the files.
  ASSERT_EQ(copied->provenance().origin, Origin::blank);
  EXPECT_EQ(export_package(*copied, dir / "copy", settings(), originals, {}).message,
            "mod package refused: MB.DAT equals the original game's file MAP07/MB.DAT (de-cd); packages may only "
            "contain your own maps");
  EXPECT_FALSE(fs::exists(dir / "copy"));
}

TEST(ExportPackage, FolderNamesThatLeaveTheOutputAreRefused) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = shareable("ESCAPE");
  struct Case {
    const char* folder;
    bool zip;
  };
  // Covers steps to a parent folder, nested folders and both kinds of slash. In the folder form
  // "../../x" would lead from deep/out/p/maps to deep/out/x, which is still inside the temporary
  // folder, where the last check would find it.
  for (const Case c : {Case{"../../x", false}, Case{"../../x", true}, Case{"a/b", false}, Case{"..", false},
                       Case{"bad\\name", false}}) {
    const fs::path out = dir / "deep" / "out" / (c.zip ? "p.zip" : "p");
    const ExportResult result = export_package(*doc, out, settings(c.zip, c.folder), no_originals(), {});
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.starts_with(std::string("mod package refused: maps/") + c.folder +
                                           " is not a usable folder name: "))
        << result.message;
  }
  // Even the missing parents "deep" and "out" must not appear, so the name has to be checked
  // before any folder is created.
  EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing was written anywhere";
}

TEST(ExportPackage, NamesOfFolderAndId) {
  testing::require_tools({"jq"});
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = shareable("NEUE KARTE 2");
  // No folder is given, so both names come from the map name in lower case: spaces turn into
  // hyphens for the folder and into underscores for the id, which also gets the prefix "map_".
  ExportResult result = export_package(*doc, dir / "pack", settings(), no_originals(), {});
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_TRUE(fs::is_regular_file(dir / "pack" / "maps" / "neue-karte-2" / "map.json"));
  const std::string mod_json = shell_quote((dir / "pack" / "mod.json").string());
  EXPECT_EQ(out_of("jq -c '[.id, .contents.maps]' " + mod_json), "[\"map_neue_karte_2\",[\"maps/neue-karte-2\"]]\n");
  EXPECT_TRUE(result.message.starts_with("'NEUE KARTE 2' written as mod package " + log::path_str(dir / "pack") +
                                         " (mod 'map_neue_karte_2' 1.0.0, maps/neue-karte-2, package hash "))
      << result.message;

  // The id is cut while the folder name is not. Of the 60 letters 44 remain, which with the 4
  // characters of "map_" makes an id of 48.
  const std::string long_folder(60, 'k');
  result = export_package(*doc, dir / "long", settings(false, long_folder), no_originals(), {});
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(out_of("jq -r .id " + shell_quote((dir / "long" / "mod.json").string())),
            "map_" + std::string(44, 'k') + "\n");
}

TEST(ExportPackage, ZipFormHoldsTheMapFilesOfTheMapFolderExport) {
  testing::require_tools({"unzip", "jq", "sha256sum"});
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = shareable("ZIPPED", 3);
  const fs::path zip = dir / "pack.zip";
  const ExportResult result = export_package(*doc, zip, settings(true), no_originals(), {});
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.written, zip);
  // The listing is compared as a whole, so the order counts: the manifest first, then the map
  // files in the order of kSpecs, and map.json last. Entries for the folders themselves would show
  // up as extra lines and fail the test.
  std::string expected = "mod.json\n";
  for (std::size_t i = 0; i < save::kMapFileCount; ++i)
    expected += "maps/zipped/" + std::string(save::kSpecs[i].name) + "\n";
  expected += "maps/zipped/map.json\n";
  EXPECT_EQ(out_of("unzip -Z1 " + shell_quote(zip.string())), expected);
  testing::sh("unzip -tq " + shell_quote(zip.string()));

  // The space at the end lets the tests append an entry name directly; unzip -p then writes only
  // that entry's content to the output.
  const std::string extract = "unzip -p " + shell_quote(zip.string()) + " ";
  // keys_unsorted keeps the order in the file, while plain keys would sort it, so this also fixes
  // the order in which the manifest is written.
  EXPECT_EQ(out_of(extract + "mod.json | jq -c keys_unsorted"),
            "[\"manifest\",\"id\",\"name\",\"version\",\"authors\",\"license\",\"game\",\"contents\",\"tags\"]\n");
  EXPECT_EQ(out_of(extract + "mod.json | jq -c '[.name, .authors, .license, .game, .tags]'"),
            "[{\"de\":\"ZIPPED\",\"en\":\"ZIPPED\"},[\"Ann\"],\"CC0-1.0\",\"*\",[\"maps\"]]\n");
  // The map's single name is written for both languages, and the scenario is the number the
  // document was created with.
  EXPECT_EQ(out_of(extract + "maps/zipped/map.json | jq -c ."), "{\"name\":{\"de\":\"ZIPPED\",\"en\":\"ZIPPED\"},\"scenario\":3}\n");

  // Byte for byte the files of the map folder export.
  ASSERT_TRUE(export_map(*doc, dir / "MAP03", ExportOptions{}).ok);
  for (std::size_t i = 0; i < save::kMapFileCount; ++i) {
    const std::string name(save::kSpecs[i].name);
    // sha256sum prints 64 hex digits and then the source, which is "-" for the pipe and a path for
    // the file. Only the digits can be compared.
    EXPECT_EQ(out_of(extract + "maps/zipped/" + name + " | sha256sum").substr(0, 64),
              out_of("sha256sum " + shell_quote((dir / "MAP03" / name).string())).substr(0, 64))
        << name;
  }

  // Over an existing zip only with overwrite.
  const ExportResult again = export_package(*doc, zip, settings(true), no_originals(), {});
  EXPECT_EQ(again.message,
            "mod package refused: " + log::path_str(zip) + " exists; confirm overwriting (CLI: --force)");
  EXPECT_TRUE(export_package(*doc, zip, settings(true), no_originals(), overwrite(true)).ok);
}

TEST(ExportPackage, MapJsonOptionsAndDescriptions) {
  testing::require_tools({"jq"});
  struct Case {
    const char* info;
    const char* map_json;
    const char* mod_keys;
  };
  // Whenever remake-only options are present, the export adds "dosbox_ignores" to them. A
  // description is copied with just the languages it has, and it appears in both JSON files, right
  // after the name.
  const std::vector<Case> cases = {
      {R"({"author":"Ann","license":"MIT","remake_only":{"start_cash":500000}})",
       R"({"name":{"de":"OPTS","en":"OPTS"},"scenario":2,"remake_only":{"start_cash":500000,"dosbox_ignores":true}})",
       R"(["manifest","id","name","version","authors","license","game","contents","tags"])"},
      {R"({"author":"Ann","license":"MIT","description":{"en":"Hills"},)"
       R"("remake_only":{"start_date":{"year":12,"month":3,"day":7}}})",
       R"({"name":{"de":"OPTS","en":"OPTS"},"description":{"en":"Hills"},"scenario":2,)"
       R"("remake_only":{"start_date":{"year":12,"month":3,"day":7},"dosbox_ignores":true}})",
       R"(["manifest","id","name","description","version","authors","license","game","contents","tags"])"},
  };
  testing::TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    // Every case gets a numbered folder of its own, so none of the exports needs permission to
    // overwrite.
    const fs::path out = dir / std::to_string(n++);
    const ExportResult result = export_package(*shareable("OPTS", 2, c.info), out, settings(), no_originals(), {});
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(out_of("jq -c . " + shell_quote((out / "maps" / "opts" / "map.json").string())),
              std::string(c.map_json) + "\n");
    EXPECT_EQ(out_of("jq -c keys_unsorted " + shell_quote((out / "mod.json").string())), std::string(c.mod_keys) + "\n");
  }
}

TEST(ExportPackage, FolderFormOverAnEarlierPackageKeepsItsOtherFiles) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = shareable("AGAIN");
  const fs::path out = dir / "pack";
  ASSERT_TRUE(export_package(*doc, out, settings(), no_originals(), {}).ok);
  // A file that belongs to no package; it must survive the overwriting export below.
  dir.write("pack/README.md", "kept");
  const ExportResult refused = export_package(*doc, out, settings(), no_originals(), {});
  EXPECT_EQ(refused.message, "mod package refused: " + log::path_str(out) +
                                 " exists and is not empty; confirm overwriting (CLI: --force)");
  // The new name changes the contents of the package, and the fixed folder "again" makes the
  // second export land on the files of the first. Without that setting the folder would follow the
  // name.
  ASSERT_TRUE(doc->execute(SetMapName{"AGAIN 2"}).ok());
  const ExportResult result = export_package(*doc, out, settings(false, "again"), no_originals(), overwrite(true));
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(testing::read_text(out / "README.md"), "kept");
  // The reported hash has to describe the map as it is after the rename, computed from the same
  // set of files that was written.
  EXPECT_EQ(result.files_hash, Document::files_hash(doc->written_set()));
  EXPECT_NE(testing::read_text(out / "maps" / "again" / "map.json").find("AGAIN 2"), std::string::npos);

  // Under another maps folder the earlier one stays beside it; the manifest names the new one.
  const auto again = testkit::tree_bytes(out / "maps" / "again");
  ASSERT_TRUE(export_package(*doc, out, settings(false, "later"), no_originals(), overwrite(true)).ok);
  // The earlier map folder is compared byte for byte. It is still on disk but no longer part of
  // the package, since the manifest lists only the new folder.
  EXPECT_EQ(testkit::tree_bytes(out / "maps" / "again"), again);
  EXPECT_TRUE(fs::is_regular_file(out / "maps" / "later" / "AV.DAT"));
  EXPECT_NE(testing::read_text(out / "mod.json").find("\"maps/later\""), std::string::npos);
  EXPECT_EQ(testing::read_text(out / "mod.json").find("maps/again"), std::string::npos);
}

// The package's entries go into its folder among what else is there. An entry that would keep one
// of them from its name (a folder where a file goes, a file where a folder goes) refuses the
// export before anything is written. Every other entry is the player's and stays; one that differs
// from an entry of the package only in letter case stays too, and the package read back from the
// folder then fails on the collision: written, but not valid.
TEST(ExportPackage, FolderFormRefusesWhatKeepsAnEntryFromItsNameAndKeepsTheRest) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = shareable("DROPS");
  // A case lays one foreign entry into an earlier package. A filled `refusal` means nothing is
  // written, a filled `invalid` means the files are written but the result is not ok, and two
  // empty texts mean success.
  struct Case {
    std::string entry;  // laid below an earlier package, with a file inside when it is a folder
    bool folder;
    std::string refusal;  // after "writing {out} failed: "; empty when the files are written
    std::string invalid;  // why the folder read back is no valid package; empty when it is one
  };
  const std::vector<Case> cases = {
      {"maps/drops/MB.DAT", true, "maps/drops/MB.DAT: cannot replace it: a folder, not a regular file", ""},
      {"maps/drops/map.json", true, "maps/drops/map.json: cannot replace it: a folder, not a regular file", ""},
      {"maps", false, "maps: cannot write into it: a file, not a folder", ""},
      {"maps/drops", false, "maps/drops: cannot write into it: a file, not a folder", ""},
      {"README.md", false, "", ""},
      {"maps/drops/notes", true, "", ""},
      {"maps/Drops", true, "", "maps/drops: differs only in letter case from 'maps/Drops' (case collision)"},
      {"Maps", true, "", "maps: differs only in letter case from 'Maps' (case collision)"},
      {"MOD.JSON", false, "", "mod.json: differs only in letter case from 'MOD.JSON' (case collision)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const fs::path out = dir / "pack";
    const std::string shown = log::path_str(out);
    // Every case starts from a new package with maps/earlier, so what an earlier case laid down
    // cannot influence it.
    fs::remove_all(out);
    ASSERT_TRUE(export_package(*doc, out, settings(false, "earlier"), no_originals(), {}).ok);
    // The earlier package may already hold this name in the other form: "maps" is a folder there
    // and has to go before a file can take its place. For names that do not exist the call does
    // nothing.
    fs::remove_all(out / c.entry);
    dir.write("pack/" + c.entry + (c.folder ? "/mine.txt" : ""), "mine");
    const auto before = testkit::tree_bytes(dir.path());
    // No folder is set, so it is derived from the map name as "drops", the name the entries in the
    // table are aimed at.
    const ExportResult result = export_package(*doc, out, settings(), no_originals(), overwrite(true));
    if (!c.refusal.empty()) {
      EXPECT_EQ(result.message, "writing " + shown + " failed: " + c.refusal + "; nothing was changed");
      EXPECT_FALSE(result.ok);
      // An empty `written` tells the caller that nothing reached the disk. This is what separates
      // a refusal from the invalid case below, which also has ok false.
      EXPECT_TRUE(result.written.empty());
      EXPECT_EQ(testkit::tree_bytes(dir.path()), before) << "nothing changed";
      continue;
    }
    if (c.invalid.empty()) {
      EXPECT_TRUE(result.ok) << result.message;
    } else {
      EXPECT_EQ(result.message, shown + " was written but is not a valid mod package: " + c.invalid);
      EXPECT_FALSE(result.ok);
      // Here the files are on disk although the result is not ok, so the path is still reported.
      EXPECT_EQ(result.written, out);
    }
    // The package's files are there, and everything else stays byte for byte (the manifest is
    // the package's own and names the new maps folder).
    const auto after = testkit::tree_bytes(dir.path());
    // The loop goes over the earlier tree only, so files added by the export are allowed while a
    // lost or altered one is reported by its path.
    for (const auto& [path, content] : before) {
      if (path == "pack/mod.json") continue;
      const auto kept = after.find(path);
      ASSERT_NE(kept, after.end()) << path << " went";
      EXPECT_EQ(kept->second, content) << path << " changed";
    }
    EXPECT_TRUE(fs::is_regular_file(out / "maps" / "drops" / "AV.DAT"));
    EXPECT_NE(testing::read_text(out / "mod.json").find("\"maps/drops\""), std::string::npos);
  }
}

TEST(ExportPackage, PackageThatWouldNotReadBackIsRefusedAndLeavesNothing) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = shareable("VERSIONS");
  // Creates one valid package in each form, so that the loop meets both a new target and an
  // existing one for folder and zip.
  ASSERT_TRUE(export_package(*doc, dir / "kept", settings(false, "kept"), no_originals(), {}).ok);
  ASSERT_TRUE(export_package(*doc, dir / "kept.zip", settings(true, "kept"), no_originals(), {}).ok);
  const auto before = testkit::tree_bytes(dir.path());
  for (const bool zip : {true, false}) {
    for (const char* name : {"new", "kept"}) {
      SCOPED_TRACE(std::string(name) + (zip ? ".zip" : ""));
      PackageSettings s = settings(zip);
      s.version = "";  // no semantic version: the manifest reader refuses it
      const fs::path out = dir / (std::string(name) + (zip ? ".zip" : ""));
      // Overwriting is allowed so that the exports to "kept" are not stopped by the existing
      // target before the package is checked.
      const ExportResult result = export_package(*doc, out, s, no_originals(), overwrite(true));
      EXPECT_FALSE(result.ok);
      EXPECT_TRUE(result.message.starts_with("mod package refused: " + log::path_str(out) +
                                             " would not be a valid mod package: "))
          << result.message;
      EXPECT_NE(result.message.find("version"), std::string::npos) << result.message;
      EXPECT_TRUE(result.written.empty());
    }
  }
  EXPECT_EQ(testkit::tree_bytes(dir.path()), before) << "nothing new, the earlier packages unchanged";
}

TEST(ExportPackage, FailurePartWayLeavesTheEarlierPackageByteForByte) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = shareable("EARLIER");
  ASSERT_TRUE(export_package(*doc, dir / "pack", settings(false, "earlier"), no_originals(), {}).ok);
  const auto before = testkit::tree_bytes(dir.path());
  // Changes what the export would write. With the old name, a package that had been replaced could
  // look the same as one that had been left alone.
  ASSERT_TRUE(doc->execute(SetMapName{"LATER"}).ok());
  // The limit makes a write fail while the export is under way. The callback answers with a text:
  // empty when the export failed as intended, a message when it unexpectedly succeeded.
  testkit::with_file_size_limit(20000, [&] {
    const ExportResult result =
        export_package(*doc, dir / "pack", settings(false, "earlier"), no_originals(), overwrite(true));
    return result.ok ? std::string("the export did not fail") : std::string();
  });
  EXPECT_EQ(testkit::tree_bytes(dir.path()), before);
}

// The package read back after the write is the folder the write went into, through its open
// folder: a target moved meanwhile, with the player's save at its name, is neither checked nor
// touched.
TEST(ExportPackage, ReadsBackWhatItWroteWhenTheTargetIsMovedDuringTheWrite) {
  // The hook below captures nothing, so it cannot see the test's local variables; a static
  // variable is how it gets the path.
  static fs::path root;
  testing::TempDir tmp;
  root = tmp.path();
  tmp.write("players/SAV", "the player's save");
  const std::map<std::string, std::string> players = testing::tree(tmp / "players");
  const std::unique_ptr<Document> doc = shareable("MOVED");
  files::detail::entries_hook = [](std::string_view step) {
    // The step can be announced more than once during an export. The flag limits the swap to the
    // first time, as a second one would try to rename folders that have already moved.
    static bool moved = false;
    if (step == "place" && !moved) {
      moved = true;
      // The order matters: the target has to leave its name before the player's folder can take
      // it, because a rename onto a folder that is not empty fails.
      fs::rename(root / "pkg", root / "moved");
      fs::rename(root / "players", root / "pkg");
    }
    return 0;
  };
  const ExportResult result = export_package(*doc, tmp / "pkg", settings(), no_originals(), {});
  // The hook is global and would also run in later exports of this process, so it is cleared
  // before the results are checked.
  files::detail::entries_hook = nullptr;
  EXPECT_TRUE(result.ok) << result.message;
  // The package must be complete in the folder that was moved away, including whatever was written
  // after the swap.
  EXPECT_TRUE(mods::read_package(tmp / "moved", {}).ok());
  EXPECT_EQ(testing::tree(tmp / "pkg"), players) << "the player's save was written or removed";
}

}  // namespace
}  // namespace vlk::editor
