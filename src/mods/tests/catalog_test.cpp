/*
 * Checks how a mods folder becomes a catalogue: which names count as packages, which of several
 * packages with one id is used, and what reason and log lines the others get. Small helpers write
 * folder and zip mods that differ in little but their name and id. The resulting entries are
 * boiled down to name, status and reason, so that whole catalogues can be compared in order. The
 * last test changes an existing catalogue with update_catalog, step by step, and expects the
 * choice between packages of one id to be made again after each change.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/mods/package.hpp>
#include <vlk/mods/zip_writer.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::mods {
namespace {

namespace fs = std::filesystem;
using vlk::testing::TempDir;
using Lines = std::vector<std::string>;

// The smallest manifest these tests need. Doubled braces are literal braces to fmt; the single
// pairs take the id and the version.
std::string manifest(std::string_view id, std::string_view version = "1.0.0") {
  return fmt::format(R"({{"manifest":1,"id":"{}","name":"Mod","version":"{}","authors":["Ann"],)"
                     R"("license":"MIT","game":"*"}})",
                     id, version);
}

// The name is that of the folder and the id goes into the manifest. Tests choose them
// independently, because entries are ordered by name while duplicates are found by id.
void folder_mod(const TempDir& dir, std::string_view name, std::string_view id) {
  dir.write(fs::path(name) / "mod.json", manifest(id));
}

void zip_mod(const TempDir& dir, std::string_view name, std::string_view id) {
  const std::string text = manifest(id);
  // write_zip returns something that tests true on failure. ASSERT leaves just this helper, which
  // is why it returns void; the calling test goes on after a failure.
  ASSERT_FALSE(write_zip(dir / name, {{"mod.json", {text.begin(), text.end()}}}));
}

// The part of a catalogue entry that the tests compare; package contents and hashes are left out.
struct Row {
  std::string name;
  PackageStatus status;
  std::string reason;
  bool operator==(const Row&) const = default;
};

// Called by GoogleTest to show a row as text when a comparison fails.
void PrintTo(const Row& r, std::ostream* os) { *os << r.name << " " << to_string(r.status) << " [" << r.reason << "]"; }

std::vector<Row> rows(const Catalog& c) {
  std::vector<Row> out;
  for (const auto& e : c.entries) out.push_back({e.package.location.filename().string(), e.status, e.reason});
  return out;
}

// Builds the full reason of a shadowed package. It names the winner by its path, which lies in a
// temporary folder and so cannot stand as a constant in the tests.
std::string used_instead(const TempDir& dir, std::string_view id, std::string_view used, std::string_view rule) {
  return fmt::format("mod '{}' is also installed as {}, which is used instead ({})", id, (dir / used).string(), rule);
}

TEST(ScanModsDir, MissingFolderGivesAnEmptyCatalogue) {
  TempDir dir;
  vlk::testing::LogCapture log;
  const Catalog c = scan_mods_dir(dir / "mods", {});
  EXPECT_EQ(c.dir, dir / "mods");
  EXPECT_TRUE(c.entries.empty());
  EXPECT_TRUE(c.available().empty());
  const std::string line = "mods folder " + (dir / "mods").string() + " does not exist; no mods installed";
  ASSERT_EQ(log.count(line), 1u);
  // A missing mods folder is an ordinary state, so its line must be logged as INFO and not as a
  // warning.
  for (const auto& l : log.lines()) {
    if (l.find(line) != std::string::npos) {
      EXPECT_NE(l.find(" INFO  [mods] "), std::string::npos) << l;
    }
  }
  // A plain file where the folder should be gives an empty catalogue too.
  dir.write("file", "x");
  EXPECT_TRUE(scan_mods_dir(dir / "file", {}).entries.empty());
}

TEST(ScanModsDir, FindsFoldersAndZipsInNameOrder) {
  TempDir dir;
  folder_mod(dir, "b-folder", "bee");
  folder_mod(dir, "something.zip", "zipnamed");  // a folder, whatever its name
  zip_mod(dir, "MOD.ZIP", "upper");
  // Names that begin with a dot are skipped for folders and zips alike. Further down no log line
  // may contain "hidden", even at debug level.
  folder_mod(dir, ".hidden", "hidden");
  zip_mod(dir, ".hidden.zip", "hidden_zip");
  dir.write("readme.txt", "put mods here");
  dir.write("other/mod.json", manifest("linked"));
  fs::create_directory_symlink(dir / "other", dir / "a-link");  // links at the top are followed
  fs::create_symlink(dir / "nowhere", dir / "dangling.zip");
  // A mod maker's working copy elsewhere, linked in as a zip.
  const TempDir elsewhere;
  zip_mod(elsewhere, "work.zip", "worked");
  fs::create_symlink(elsewhere / "work.zip", dir / "linked.zip");

  // The line about an ignored file is looked for below, so the debug level is switched on for the
  // scan. It is set back right afterwards because the levels outlive this test.
  ASSERT_TRUE(log::set_levels("mods=debug", nullptr));
  vlk::testing::LogCapture log;
  const Catalog c = scan_mods_dir(dir.path(), {});
  ASSERT_TRUE(log::set_levels("info", nullptr));
  // "a-link" and "other" are the same mod; the first by file name is used.

  // A name of a package that is no file (a link to nothing) is listed with what it is.
  EXPECT_EQ(rows(c), (std::vector<Row>{{"MOD.ZIP", PackageStatus::ok, ""},
                                       {"a-link", PackageStatus::ok, ""},
                                       {"b-folder", PackageStatus::ok, ""},
                                       {"dangling.zip", PackageStatus::rejected, "a symbolic link to nothing"},
                                       {"linked.zip", PackageStatus::ok, ""},
                                       {"other", PackageStatus::shadowed,
                                        used_instead(dir, "linked", "a-link", "first by file name")},
                                       {"something.zip", PackageStatus::ok, ""}}));
  // The kind follows from what is on disk and not from the name: entry 4 is a link to a real zip,
  // while entry 6 is a folder that is merely called something.zip.
  EXPECT_EQ(c.entries[0].package.kind, PackageKind::zip);
  EXPECT_EQ(c.entries[4].package.kind, PackageKind::zip);
  EXPECT_EQ(c.entries[6].package.kind, PackageKind::folder);
  EXPECT_EQ(log.count((dir / "readme.txt").string() + ": ignored (not a folder or .zip)"), 1u);
  // The dangling link is already listed as rejected, so it must not be reported as ignored as
  // well.
  EXPECT_EQ(log.count((dir / "dangling.zip").string() + ": ignored"), 0u);
  EXPECT_EQ(log.count("hidden"), 0u);
  EXPECT_EQ(log.count("mod package 'bee' 1.0.0 (" + (dir / "b-folder").string() + "): 1 files, hash " +
                      c.entries[2].package.hash),
            1u);
}

TEST(ScanModsDir, DuplicateIdsKeepOnePackage) {
  struct Case {
    std::vector<std::pair<std::string, bool>> packages;  // name, is a folder; all with the id "dup"
    std::vector<Row> expected;                            // reasons hold {dir} for the mods folder
  };
  // In the reasons, the part before the bar is the file name of the winner and the part after it
  // the rule. The second case shows that a folder wins even when the zip comes first by name. In
  // the last one both losers name "a", the final winner, each with the rule that decided against
  // it.
  const std::vector<Case> cases = {
      {{{"a-mod", true}, {"b-mod.zip", false}},
       {{"a-mod", PackageStatus::ok, ""}, {"b-mod.zip", PackageStatus::shadowed, "a-mod|a folder wins over a zip"}}},
      {{{"a.zip", false}, {"b-mod", true}},
       {{"a.zip", PackageStatus::shadowed, "b-mod|a folder wins over a zip"}, {"b-mod", PackageStatus::ok, ""}}},
      {{{"a.zip", false}, {"b.zip", false}},
       {{"a.zip", PackageStatus::ok, ""}, {"b.zip", PackageStatus::shadowed, "a.zip|first by file name"}}},
      {{{"a", true}, {"b", true}, {"c.zip", false}},
       {{"a", PackageStatus::ok, ""},
        {"b", PackageStatus::shadowed, "a|first by file name"},
        {"c.zip", PackageStatus::shadowed, "a|a folder wins over a zip"}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const auto& [name, folder] : c.packages) {
      if (folder) {
        folder_mod(dir, name, "dup");
      } else {
        zip_mod(dir, name, "dup");
      }
    }
    // A copy is filled in because the reason holds the path of this round's temporary folder:
    // "a-mod|a folder wins over a zip" is cut at the bar and both parts go to used_instead. The
    // package in use has an empty reason and is left alone.
    std::vector<Row> expected = c.expected;
    for (Row& r : expected) {
      if (r.reason.empty()) continue;
      const auto bar = r.reason.find('|');
      r.reason = used_instead(dir, "dup", r.reason.substr(0, bar), r.reason.substr(bar + 1));
    }
    vlk::testing::LogCapture log;
    const Catalog catalog = scan_mods_dir(dir.path(), {});
    EXPECT_EQ(rows(catalog), expected);
    // One line is logged for each package that lost, so three packages with one id give two lines.
    EXPECT_EQ(log.count("not used: mod 'dup' is also installed as"), c.packages.size() - 1);
    ASSERT_EQ(catalog.available().size(), 1u);
  }
}

TEST(ScanModsDir, RejectedPackagesCarryTheirFirstProblem) {
  TempDir dir;
  // The manifest itself is good, so the package has a known id, the same as good.zip. What gets it
  // rejected is the three files of a type that is not allowed.
  dir.write("bad/mod.json", manifest("same"));
  dir.write("bad/a.exe", "");
  dir.write("bad/b.exe", "");
  dir.write("bad/c.exe", "");
  zip_mod(dir, "good.zip", "same");
  dir.write("empty/x.json", "{}");
  vlk::testing::LogCapture log;
  const Catalog c = scan_mods_dir(dir.path(), {});
  ASSERT_EQ(c.entries.size(), 3u);
  // A rejected package neither shadows nor is shadowed.
  EXPECT_EQ(c.entries[0].status, PackageStatus::rejected);
  // The reason holds the first error and counts the rest: three bad files make one text and "2
  // more errors".
  EXPECT_TRUE(c.entries[0].reason.ends_with("file type not allowed (allowed: json lua png wav flac ogg txt md, "
                                            "LICENSE/README, and the original map file names inside maps/) (and 2 "
                                            "more errors)"))
      << c.entries[0].reason;
  // The log, unlike the reason, has a line for each of the three errors.
  EXPECT_EQ(log.count("mod package 'same' 1.0.0 (" + (dir / "bad").string() + ") rejected: "), 3u);
  EXPECT_EQ(rows(c)[1], (Row{"empty", PackageStatus::rejected, "no mod.json at the package root"}));
  // Without a manifest there is no id or version to name, so the line goes straight to the path.
  EXPECT_EQ(log.count("mod package (" + (dir / "empty").string() + ") rejected: no mod.json"), 1u);
  EXPECT_EQ(rows(c)[2], (Row{"good.zip", PackageStatus::ok, ""}));
}

TEST(Catalog, AvailableIsSortedById) {
  TempDir dir;
  folder_mod(dir, "a", "zulu");
  zip_mod(dir, "b.zip", "alpha");
  folder_mod(dir, "c", "mike");
  // Broken JSON, so this package is rejected and must be absent from the list of available ones.
  dir.write("d/mod.json", "{");
  const Catalog c = scan_mods_dir(dir.path(), {});
  Lines ids;
  for (const Package* p : c.available()) ids.push_back(p->manifest->id);
  // By file name the order would be zulu, alpha, mike; this list goes by id.
  EXPECT_EQ(ids, (Lines{"alpha", "mike", "zulu"}));
  EXPECT_EQ(to_string(PackageStatus::shadowed), "shadowed");
  // A value outside the enumeration must still give some text.
  EXPECT_EQ(to_string(static_cast<PackageStatus>(7)), "?");
}

TEST(UpdateCatalog, ReplacesRemovesAndResolvesAgain) {
  TempDir dir;
  folder_mod(dir, "a", "one");
  zip_mod(dir, "b.zip", "one");
  folder_mod(dir, "c", "two");
  Catalog c = scan_mods_dir(dir.path(), {});
  // The starting point for the next step: the folder "a" is in use and hides the zip with the same
  // id.
  ASSERT_EQ(c.entries[1].status, PackageStatus::shadowed);

  // Removing the package in use brings back the one it shadowed; a new package goes in by name.
  folder_mod(dir, "bb", "three");
  // The second argument lists locations to remove, the third is a package to put in. Both happen
  // in one call, and the statuses are worked out again for what remains.
  update_catalog(c, {dir / "a"}, read_package(dir / "bb", {}));
  EXPECT_EQ(rows(c), (std::vector<Row>{{"b.zip", PackageStatus::ok, ""},
                                       {"bb", PackageStatus::ok, ""},
                                       {"c", PackageStatus::ok, ""}}));

  // An update at the location of an entry replaces it; a broken one is rejected without a count.
  dir.write("c/mod.json", "{");
  dir.write("c/x.exe", "");
  // Nothing is listed for removal: the package at the same location takes the place of the old
  // entry, so the number of entries stays at three.
  update_catalog(c, {}, read_package(dir / "c", {}));
  ASSERT_EQ(c.entries.size(), 3u);
  EXPECT_EQ(c.entries[2].status, PackageStatus::rejected);
  EXPECT_EQ(c.entries[2].reason.find("more errors"), std::string::npos);
  // Both problems, the broken manifest and the .exe file, are still kept with the package,
  // although the reason does not mention how many there are.
  EXPECT_EQ(c.entries[2].package.errors.size(), 2u);

  // A folder added beside a zip of the same id wins.
  folder_mod(dir, "z", "one");
  // The zip was in use until now, so adding a package can also take the status ok away from an
  // older entry.
  update_catalog(c, {}, read_package(dir / "z", {}));
  EXPECT_EQ(rows(c)[0], (Row{"b.zip", PackageStatus::shadowed, used_instead(dir, "one", "z", "a folder wins over a zip")}));
  // The new entry sorts to the end, after b.zip, bb and c, so it has index 3.
  EXPECT_EQ(rows(c)[3], (Row{"z", PackageStatus::ok, ""}));
}

}  // namespace
}  // namespace vlk::mods
