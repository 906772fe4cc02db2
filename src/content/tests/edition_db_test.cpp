/*
 * Tests the edition database from two sides. Small manifests made by exe_only check order,
 * replacement, lookup, loading and exact error texts; the built-in manifests are then compared
 * with the files on disk, the expected headers and the table of known executables. Built-in
 * manifests may still be placeholders without size and digest, and those tests allow for that
 * instead of failing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <vlk/content/edition.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/formats/exe_layout.hpp>
#include <vlk/testing/support.hpp>

using namespace vlk::content;
using vlk::testing::error_text;
using vlk::testing::TempDir;

namespace {

// Parentheses matter here: braces would make a string of two characters instead of 64 times 'a'.
const std::string kSha(64, 'a');

std::string exe_only(std::string_view id, int priority, std::string_view name = "N", std::string_view sha = kSha) {
  return fmt::format("format\t1\nid\t{}\nname\t{}\nlanguage\ten\nmedium\tcd\npriority\t{}\nstatus\texe-only\n"
                     "exe\t_.EXE\nexe-size\t5\nexe-sha256\t{}\ninstall-prefix\n",
                     id, name, priority, sha);
}

std::vector<std::string> ids(const EditionDb& db) {
  std::vector<std::string> out;
  for (const Edition& e : db.editions()) out.push_back(e.id);
  return out;
}

// The span points into text without copying it, so the string must outlive the entry; pass a named
// string, not a temporary.
detail::BuiltinManifest entry(std::string_view name, const std::string& text) {
  return {name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())};
}

// In order of priority, not of name: "en-floppy-a" comes after "fr-cd". The built-in test below
// expects the same order.
const std::vector<std::string> kBuiltinOrder{"de-cd", "de-floppy-v106", "us-cd-meridan", "us-meridan-netplay",
                                             "fr-cd", "en-floppy-a", "en-floppy-v1122"};

}  // namespace

TEST(EditionDb, OrdersByPriorityThenIdAndReplacesById) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < kBuiltinOrder.size(); ++i) {
    // Indexed together with kBuiltinOrder, so an id added there needs a priority here as well.
    const int prio[] = {10, 15, 20, 25, 30, 40, 41};
    texts.push_back(exe_only(kBuiltinOrder[i], prio[i]));
  }
  // Given in reverse, they still come out in priority order.
  std::vector<detail::BuiltinManifest> entries;
  // texts is complete before the first span into it is taken; growing it later could move the
  // strings away.
  for (std::size_t i = texts.size(); i-- > 0;) entries.push_back(entry("x.tsv", texts[i]));
  EditionDb db = EditionDb::from_texts(entries);
  EXPECT_EQ(ids(db), kBuiltinOrder);

  // From priority 10 to 35, "de-cd" moves between "fr-cd" (30) and "en-floppy-a" (40). The list
  // still has seven ids, so the old entry is gone.
  db.add(parse_manifest(exe_only("de-cd", 35, "moved"), "m"));
  EXPECT_EQ(ids(db), (std::vector<std::string>{"de-floppy-v106", "us-cd-meridan", "us-meridan-netplay", "fr-cd", "de-cd",
                                               "en-floppy-a", "en-floppy-v1122"}));
  EXPECT_EQ(db.find("de-cd")->name, "moved");
  db.add(parse_manifest(exe_only("aa", 41), "m"));
  EXPECT_EQ(ids(db).back(), "en-floppy-v1122");
  EXPECT_EQ(ids(db)[ids(db).size() - 2], "aa");  // equal priority: ordered by id
  EXPECT_EQ(db.find(""), nullptr);
}

TEST(EditionDb, FindByExeMatchesExactLowerCaseDigest) {
  EditionDb db;
  db.add(parse_manifest(exe_only("b", 2), "m"));
  db.add(parse_manifest(exe_only("a", 3), "m"));
  // Has the best priority and the same size but another digest, so it must not turn up in the
  // search.
  db.add(parse_manifest(exe_only("c", 1, "N", std::string(64, 'c')), "m"));
  const auto found = db.find_by_exe(5, kSha);
  ASSERT_EQ(found.size(), 2u);
  // Matches come in database order: "b" with priority 2 before "a" with 3, although "a" is the
  // smaller id.
  EXPECT_EQ(found[0]->id, "b");
  EXPECT_EQ(found[1]->id, "a");
  EXPECT_TRUE(db.find_by_exe(5, std::string(64, 'A')).empty());
  EXPECT_TRUE(db.find_by_exe(6, kSha).empty());
}

TEST(EditionDb, BuiltinTextsSkipPlaceholdersAndFailOnBadText) {
  const std::string placeholder = "# not recorded\nformat\t1\nid\tp\nname\tP\nlanguage\tde\nmedium\tcd\npriority\t1\n"
                                  "status\tfull\nexe\t_.EXE\ninstall-prefix\n";
  const std::string recorded = exe_only("r", 2);
  const std::string bad = exe_only("Bad", 3);
  vlk::testing::LogCapture log;
  const std::vector<detail::BuiltinManifest> good{entry("p.tsv", placeholder), entry("r.tsv", recorded)};
  EXPECT_EQ(ids(EditionDb::from_texts(good)), std::vector<std::string>{"r"});
  // A "# not recorded" comment does not hide a manifest that records anything.
  const std::string half = placeholder + "exe-size\t5\n";
  const std::vector<detail::BuiltinManifest> with_half{entry("h.tsv", half)};
  EXPECT_EQ(error_text<ContentError>([&] { (void)EditionDb::from_texts(with_half); }),
            "builtin:h.tsv:11: edition 'p' lacks one of id, name, language, medium, exe, exe-size, exe-sha256");
  // One bad text fails the whole call, even after a good one.
  const std::vector<detail::BuiltinManifest> with_bad{entry("r.tsv", recorded), entry("b.tsv", bad)};
  EXPECT_EQ(error_text<ContentError>([&] { (void)EditionDb::from_texts(with_bad); }),
            "builtin:b.tsv:2: edition id 'Bad' must be lower-case letters, digits and '-'");
  EXPECT_FALSE(is_placeholder_manifest(recorded));
  EXPECT_TRUE(is_placeholder_manifest(placeholder));
}

TEST(EditionDb, LoadDirKeepsLastFileOfAnIdAndIgnoresOthers) {
  TempDir dir;
  // The two files share id and priority, so only the order of loading can decide. "b.tsv" is
  // written first yet must win, which shows that files are taken by name and not by time of
  // creation.
  dir.write("b.tsv", exe_only("same", 5, "from b"));
  dir.write("a.tsv", exe_only("same", 5, "from a"));
  // None of these four may load or raise an error: an extension in capitals, another extension, a
  // folder, and a link that leads nowhere.
  dir.write("c.TSV", exe_only("upper", 5));
  dir.write("notes.txt", "hello");
  std::filesystem::create_directories(dir / "d.tsv");
  std::filesystem::create_symlink(dir / "nowhere", dir / "e.tsv");
  EditionDb db;
  vlk::testing::LogCapture log;
  db.load_dir(dir.path());
  EXPECT_EQ(ids(db), std::vector<std::string>{"same"});
  EXPECT_EQ(db.find("same")->name, "from b");
  // Counts files read, not editions kept: two files, one edition.
  EXPECT_EQ(log.count("loaded 2 edition manifest(s) from "), 1u);

  TempDir empty;
  // An empty folder is no error, unlike the missing one in the next test.
  db.load_dir(empty.path());
  EXPECT_EQ(log.count("loaded 0 edition manifest(s) from "), 1u);
}

TEST(EditionDb, LoadDirFailures) {
  TempDir dir;
  const std::string missing = (dir / "none").string();
  EXPECT_EQ(error_text<ContentError>([&] { EditionDb().load_dir(dir / "none"); }),
            "cannot list edition folder '" + missing + "': No such file or directory");
  dir.write("bad/x.tsv", "format\t1\nid\tX\n");
  EXPECT_EQ(error_text<ContentError>([&] { EditionDb().load_dir(dir / "bad"); }),
            (dir / "bad/x.tsv").string() + ":2: edition id 'X' must be lower-case letters, digits and '-'");
  // A file that cannot be opened is reported. Tests run as root in CI, so the check runs in a
  // child that drops to nobody; the folders are opened up for it.
  dir.write("unreadable/u.tsv", exe_only("u", 1));
  namespace fs = std::filesystem;
  // The other user needs read permission to list a folder and exec permission to reach the files
  // in it.
  const fs::perms open_up = fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(dir.path(), open_up, fs::perm_options::add);
  fs::permissions(dir / "unreadable", open_up, fs::perm_options::add);
  fs::permissions(dir / "unreadable/u.tsv", fs::perms::none);
  // Giving up root cannot be undone within a process, so doing it here would affect every later
  // test.
  const vlk::testing::ChildResult child = vlk::testing::run_in_child([&] {
    // Without root no switch is needed: mode none already denies the file to its owner.
    if (::geteuid() == 0 && ::setuid(65534) != 0) throw std::runtime_error("cannot drop to nobody");
    const std::string text = error_text<ContentError>([&] { EditionDb().load_dir(dir / "unreadable"); });
    // An EXPECT failing in the child would not count in this process. The exception makes the
    // child fail instead, and the parent prints its error output.
    if (text != "cannot open edition manifest '" + (dir / "unreadable/u.tsv").string() + "': Permission denied")
      throw std::runtime_error(text);
  });
  EXPECT_TRUE(child.exited && child.exit_code == 0) << child.err;
}

// This table is sorted by file name, while EditionDb sorts the same manifests by priority.
TEST(BuiltinManifests, SevenFilesInNameOrderThatAllRead) {
  const auto table = detail::builtin_manifests();
  ASSERT_EQ(table.size(), 7u);
  std::vector<std::string> names;
  for (const auto& m : table) names.emplace_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"de-cd.tsv", "de-floppy-v106.tsv", "en-floppy-a.tsv", "en-floppy-v1122.tsv",
                                             "fr-cd.tsv", "us-cd-meridan.tsv", "us-meridan-netplay.tsv"}));
  // Every text is the file's, byte for byte, and every recorded text reads.
  for (const auto& m : table) {
    // The text is a span of bytes with no promised terminator, so its length is passed along.
    const std::string text(reinterpret_cast<const char*>(m.text.data()), m.text.size());
    EXPECT_EQ(text, vlk::testing::read_text(std::filesystem::path(VLK_MANIFEST_DIR) / m.name));
    // parse_manifest would reject a placeholder for its missing size and digest.
    if (is_placeholder_manifest(text)) continue;
    const Edition e = parse_manifest(text, m.name);
    EXPECT_EQ(std::string(m.name), e.id + ".tsv");
  }
  const EditionDb db = EditionDb::builtin();
  std::vector<std::string> order = kBuiltinOrder;
  // Placeholders never enter the database, so their ids are dropped from the expectation. What
  // remains must still be in priority order, and the test needs no change once a manifest is
  // recorded.
  std::erase_if(order, [&](const std::string& id) { return db.find(id) == nullptr; });
  EXPECT_EQ(ids(db), order);
}

TEST(BuiltinManifests, RepositoryFilesCarryTheEditionHeaders) {
  struct Header {
    std::string id, name, language, medium;
    int priority;
    bool exe_only;
    std::string exe, prefix;
  };
  const std::vector<Header> headers{
      {"de-cd", "Tarvonet (German CD, 1995)", "de", "cd", 10, false, "HD/_.EXE", "HD/"},
      {"de-floppy-v106", "Tarvonet (German floppy v1.06)", "de", "floppy", 15, false, "_.EXE", ""},
      {"en-floppy-a", "Tarvonet (English floppy, build A)", "en", "floppy", 40, false, "_.EXE", ""},
      {"en-floppy-v1122", "Tarvonet (English floppy v1.122, build B)", "en", "floppy", 41, false, "_.EXE", ""},
      {"fr-cd", "Ostrelle (French CD)", "fr", "cd", 30, true, "HD/_.EXE", "HD/"},
      {"us-cd-meridan", "Meridan (US CD, 1995)", "en", "cd", 20, false, "HD/_.EXE", "HD/"},
      {"us-meridan-netplay", "Meridan (US standalone install with NETPLAY)", "en", "cd", 25, false, "_.EXE", ""},
  };
  for (const Header& h : headers) {
    std::string text = vlk::testing::read_text(std::filesystem::path(VLK_REPO_MANIFEST_DIR) / (h.id + ".tsv"));
    EXPECT_TRUE(text.starts_with("# Velkor edition manifest (docs/installer.md): file names, sizes and SHA-256 only, no game data.\n"));
    // Read the header with stand-in program-file values where the file does not record them.
    if (is_placeholder_manifest(text)) {
      // Supplies the two values a placeholder lacks, so that parse_manifest accepts the text and
      // the header fields can be compared.
      text += "exe-size\t1\nexe-sha256\t" + kSha + "\n";
      // An edition that is not exe-only also gets a row for its program file, with the same size
      // and digest as the lines just added.
      if (!h.exe_only) text += "file\tgame\t1\t" + kSha + "\t" + h.exe + "\n";
    }
    const Edition e = parse_manifest(text, h.id);
    EXPECT_EQ(e.id, h.id);
    EXPECT_EQ(e.name, h.name);
    EXPECT_EQ(e.language, h.language);
    EXPECT_EQ(e.medium, h.medium);
    EXPECT_EQ(e.priority, h.priority);
    EXPECT_EQ(e.exe_only, h.exe_only);
    EXPECT_EQ(e.exe_path, h.exe);
    EXPECT_EQ(e.install_prefix, h.prefix);
  }
}

TEST(BuiltinManifests, KnownBuildsTakeTheirValuesFromTheManifests) {
  const EditionDb db = EditionDb::builtin();
  // Pairs of edition and layout. Several editions may share a layout: both US ones use "us-cd",
  // both English floppies "en-floppy".
  const std::vector<std::pair<std::string, std::string>> layouts{
      {"de-cd", "de-cd"},           {"us-cd-meridan", "us-cd"},   {"us-meridan-netplay", "us-cd"},
      {"en-floppy-a", "en-floppy"}, {"en-floppy-v1122", "en-floppy"}, {"de-floppy-v106", "de-floppy"}};
  const auto rows = vlk::formats::known_exes();
  // With equal counts and a row found for each of these distinct editions, no row is left over.
  ASSERT_EQ(rows.size(), layouts.size());
  for (const auto& [edition, layout] : layouts) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.edition == edition; });
    // Must stop the test, since row is dereferenced next.
    ASSERT_NE(row, rows.end()) << edition;
    EXPECT_EQ(row->layout->id, layout);
    const Edition* e = db.find(edition);
    // No edition means its manifest is still a placeholder; the row must then be unrecorded too,
    // so the two cannot drift apart.
    if (e == nullptr) {
      EXPECT_FALSE(row->recorded()) << edition;
      continue;
    }
    EXPECT_EQ(row->size, e->exe_size);
    EXPECT_EQ(row->sha256, e->exe_sha256);
    // Size and digest together must lead back to the very layout the row names.
    EXPECT_EQ(vlk::formats::find_exe_layout(e->exe_size, e->exe_sha256), row->layout);
  }
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.edition == "fr-cd"; }), 0);
}
