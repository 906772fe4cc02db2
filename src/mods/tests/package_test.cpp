/*
 * Checks how a package is read from a folder, a zip file or zip bytes in memory, and how one of
 * its files is read again later. Each test lays out files in a temporary directory, calls
 * read_package, and compares the list of errors, the manifest and the hash. These three are
 * separate results: a manifest can be present although errors were found, and an empty hash marks
 * a package whose reading was not finished. read_package_file then takes the scanned Package as
 * its reference, so tests change the disk between the two calls to see that the difference is
 * noticed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <vlk/content/edition.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/mods/package.hpp>
#include <vlk/mods/zip_writer.hpp>
#include <vlk/sim/transport/map_layers.hpp>
#include <vlk/testing/as_user.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

namespace vlk::mods {
namespace {

namespace fs = std::filesystem;
using vlk::testing::sh;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;
using Lines = std::vector<std::string>;

std::string manifest(std::string_view id = "my_mod") {
  return fmt::format(R"({{"manifest":1,"id":"{}","name":"My mod","version":"1.2.0","authors":["Ann"],)"
                     R"("license":"MIT","game":"*"}})",
                     id);
}

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Keeps the order in which the errors were found. An error tied to a file reads "file: message",
// one about the whole package is the message alone.
Lines problems(const Package& p) {
  Lines out;
  for (const auto& e : p.errors) out.push_back(e.to_string());
  return out;
}

// For folder tests with several errors: the walk meets entries in whatever order the file system
// gives, so both sides are sorted before they are compared.
Lines sorted(Lines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The last parenthesis closes the "(found '...': " that each expectation puts in front of this
// text.
const std::string kNoManifestHint =
    "mod.json must be at the top level of the package, spelled in lower case; zip the folder's contents, not the "
    "folder)";

TEST(ReadPackage, FolderAndZipOfTheSameFilesShareTheHash) {
  vlk::testing::require_tools({"zip", "python3"});
  TempDir dir;
  dir.write("pkg/mod.json", manifest());
  dir.write("pkg/rules/a.json", "{\"x\":1}");
  dir.write("pkg/README", "read me");
  dir.write("pkg/maps/MAP01/MB.DAT", std::string(3000, 'm'));
  dir.write("pkg/sounds/empty.wav", "");
  const std::string pkg = shell_quote((dir / "pkg").string());
  // The recursive zip also stores entries for the folders themselves; they must neither show up in
  // the file list nor change the hash.
  sh("cd " + pkg + " && zip -q -r ../pkg.zip .");
  // The hash as an independent implementation computes it: SHA-256 over "path\0hex\n" lines of
  // the files sorted by path.
  const std::string expected = sh(
      "python3 -c " + shell_quote("import hashlib, os, sys\n"
                                  "root = sys.argv[1].encode(); paths = []\n"
                                  "for d, _, fs in os.walk(root):\n"
                                  "    paths += [os.path.relpath(os.path.join(d, f), root) for f in fs]\n"
                                  "h = hashlib.sha256()\n"
                                  "for p in sorted(paths):\n"
                                  "    h.update(p + b'\\0' + hashlib.sha256(open(os.path.join(root, p), 'rb')"
                                  ".read()).hexdigest().encode() + b'\\n')\n"
                                  "print(h.hexdigest(), end='')\n") +
      " " + pkg);

  const Package folder = read_package(dir / "pkg", {});
  const Package zip = read_package(dir / "pkg.zip", {});
  const auto zip_bytes = vlk::testing::read_file(dir / "pkg.zip");
  // The second argument only names the package: it becomes the location, and no file of that name
  // is needed.
  const Package memory = read_zip_package(zip_bytes, "label.zip", {});
  for (const Package* p : {&folder, &zip, &memory}) {
    EXPECT_EQ(problems(*p), Lines{}) << p->location;
    EXPECT_TRUE(p->ok());
    EXPECT_EQ(p->hash, expected) << p->location;
    Lines paths;
    for (const auto& f : p->files) paths.push_back(f.path);
    // The order is by byte value, so the upper-case README comes before maps. The hash depends on
    // this order.
    EXPECT_EQ(paths, (Lines{"README", "maps/MAP01/MB.DAT", "mod.json", "rules/a.json", "sounds/empty.wav"}));
  }
  EXPECT_EQ(folder.kind, PackageKind::folder);
  EXPECT_EQ(zip.kind, PackageKind::zip);
  EXPECT_EQ(memory.location, fs::path("label.zip"));
  ASSERT_NE(folder.find("maps/MAP01/MB.DAT"), nullptr);
  EXPECT_EQ(folder.find("maps/MAP01/MB.DAT")->size, 3000u);
  EXPECT_EQ(folder.find("maps/MAP01/MB.DAT")->sha256, sha256_hex(std::string(3000, 'm')));
  // Lookup in a package is exact in letter case, even though two names that differ only in case
  // may not both be in it.
  EXPECT_EQ(folder.find("maps/map01/MB.DAT"), nullptr);
  EXPECT_EQ(folder.label(), "'my_mod' 1.2.0 (" + (dir / "pkg").string() + ")");
  // A package without files hashes no lines, which gives the SHA-256 of an empty input.
  EXPECT_EQ(package_hash({}), sha256_hex(std::string_view{}));
}

TEST(ReadPackage, ManifestInTheWrongPlaceGivesAHint) {
  vlk::testing::require_tools({"zip"});
  TempDir dir;
  dir.write("mymod/mod.json", manifest());
  // Zipping the folder from its parent puts the manifest one level down, at mymod/mod.json, where
  // it is found for the hint but not parsed.
  sh("cd " + shell_quote(dir.path().string()) + " && zip -q -r parent.zip mymod");
  const Package zip = read_package(dir / "parent.zip", {});
  EXPECT_EQ(problems(zip), Lines{"no mod.json at the package root (found 'mymod/mod.json': " + kNoManifestHint});
  EXPECT_FALSE(zip.manifest);
  EXPECT_FALSE(zip.ok());
  EXPECT_EQ(zip.label(), "(" + (dir / "parent.zip").string() + ")");

  // An upper-case MOD.JSON is an ordinary file, listed but not read as the manifest.
  dir.write("upper/MOD.JSON", manifest());
  const Package upper = read_package(dir / "upper", {});
  EXPECT_EQ(problems(upper), Lines{"no mod.json at the package root (found 'MOD.JSON': " + kNoManifestHint});
  ASSERT_EQ(upper.files.size(), 1u);
  EXPECT_EQ(upper.files[0].path, "MOD.JSON");
  EXPECT_FALSE(upper.manifest);

  dir.write("none/a.json", "{}");
  EXPECT_EQ(problems(read_package(dir / "none", {})), Lines{"no mod.json at the package root"});
}

TEST(ReadPackage, FolderEntriesThatAreRefused) {
  TempDir dir;
  dir.write("pkg/mod.json", manifest());
  dir.write("pkg/.DS_Store", "x");
  dir.write("pkg/.git/config", "x");
  dir.write("pkg/con.json", "{}");
  dir.write("pkg/notes.docx", "x");
  dir.write("pkg/bad./inner.json", "{}");  // not entered: only the folder is reported
  fs::create_symlink(dir / "pkg/mod.json", dir / "pkg/link.json");
  // If this link were followed, the walk would leave the package and go through the whole file
  // system.
  fs::create_symlink("/", dir / "pkg/root");
  // A pipe with a permitted extension, so that only its kind can refuse it. Opening it for an
  // ordinary read would block until a writer came.
  ASSERT_EQ(::mkfifo((dir / "pkg/pipe.json").c_str(), 0600), 0);
  const Package p = read_package(dir / "pkg", {});
  const std::string type = "file type not allowed (allowed: json lua png wav flac ogg txt md, LICENSE/README, and the "
                           "original map file names inside maps/)";
  // The .git folder is entered and its file reported, while "bad." is refused by its own name and
  // nothing below it is listed.
  EXPECT_EQ(sorted(problems(p)), sorted({
                                     ".DS_Store: " + type,
                                     ".git/config: " + type,
                                     "notes.docx: " + type,
                                     "con.json: 'con.json' is a Windows device name",
                                     "bad.: path component 'bad.' ends with a dot or space",
                                     "link.json: symbolic link (not allowed in mod packages)",
                                     "root: symbolic link (not allowed in mod packages)",
                                     "pipe.json: not a regular file or folder (junction, device or other special file)",
                                 }));
  // Not finished, yet the id and version still show.
  EXPECT_TRUE(p.hash.empty());
  ASSERT_TRUE(p.manifest);
  EXPECT_EQ(p.label(), "'my_mod' 1.2.0 (" + (dir / "pkg").string() + ")");
  EXPECT_FALSE(p.ok());
}

TEST(ReadPackage, CaseCollisionsInAFolder) {
  TempDir dir;
  dir.write("pkg/mod.json", manifest());
  dir.write("pkg/Rules/a.json", "{}");
  dir.write("pkg/rules/b.json", "{}");
  const Package p = read_package(dir / "pkg", {});
  // A single error: the second spelling is reported for the folder, with no further error for the
  // file inside it. The set-up needs a file system that keeps both folders apart.
  ASSERT_EQ(p.errors.size(), 1u);
  // Which spelling the walk meets first is the file system's choice.
  const bool upper_first = p.errors[0].file == "rules";
  EXPECT_EQ(p.errors[0].message,
            fmt::format("differs only in letter case from '{}' (case collision)", upper_first ? "Rules" : "rules"));
  EXPECT_TRUE(p.hash.empty());
}

TEST(ReadPackage, OriginalGameFilesAreRefused) {
  const std::string map(5000, 'M');
  // Files made up of zero bytes only are left out of the index, since a mod can hold the same
  // bytes without having copied them.
  const std::string zeros(4096, '\0');
  content::Edition edition;
  edition.id = "de-cd";
  edition.files = {{"HD/MAP01/MB.DAT", content::FileKind::map, map.size(), sha256_hex(map)},
                   {"HD/MAP01/MR.DAT", content::FileKind::map, zeros.size(), sha256_hex(zeros)},
                   {"HD/EMPTY.DAT", content::FileKind::game, 0, sha256_hex(std::string_view{})}};
  content::Edition twin = edition;  // a second edition with the same map adds nothing new
  twin.id = "us-cd";
  content::EditionDb db;
  db.add(edition);
  db.add(twin);
  const OriginalFiles originals = OriginalFiles::from(db);
  // Six records go in and one stays: the twin repeats the first edition's three, and the
  // zero-filled and empty files are left out.
  EXPECT_EQ(originals.size(), 1u);
  ASSERT_NE(originals.find(map.size(), sha256_hex(map)), nullptr);
  // With the same file in two editions, the one added first gives its name to the error message.
  EXPECT_EQ(originals.find(map.size(), sha256_hex(map))->edition, "de-cd");
  EXPECT_EQ(originals.find(zeros.size(), sha256_hex(zeros)), nullptr);
  // Size and digest must both match: the right digest with a size one byte off finds nothing.
  EXPECT_EQ(originals.find(map.size() + 1, sha256_hex(map)), nullptr);

  TempDir dir;
  dir.write("pkg/mod.json", manifest());
  dir.write("pkg/maps/MAP01/MB.DAT", map);
  dir.write("pkg/maps/MAP01/MR.DAT", zeros);
  dir.write("pkg/maps/MAP01/MA.DAT", "");
  PackageOptions options;
  // The options hold only a pointer, so the index has to outlive every read that uses it.
  options.originals = &originals;
  const Package p = read_package(dir / "pkg", options);
  EXPECT_EQ(problems(p), Lines{"maps/MAP01/MB.DAT: is a copy of the original game file HD/MAP01/MB.DAT (edition "
                               "de-cd, 5000 bytes, SHA-256 " +
                               sha256_hex(map) +
                               "); mods must not contain original game data, the game reads it from the player's own "
                               "installation"});
  // Finished: the manifest and the hash are there, but the package is not usable.
  EXPECT_TRUE(p.manifest);
  // A copied file does not stop the reading, unlike a refused name or link: all files were hashed,
  // so the hash exists although ok() is false.
  EXPECT_FALSE(p.hash.empty());
  EXPECT_FALSE(p.ok());

  // The index of the built-in manifests holds every file they record; while none is recorded it
  // is empty, and the same package passes.
  const content::EditionDb builtin = content::EditionDb::builtin();
  const OriginalFiles from_builtin = OriginalFiles::from(builtin);
  std::size_t listed = 0;
  // Compares size before digest, so a layer is hashed only when its length already fits.
  const auto blank_file = [](const content::ManifestFile& f) {
    for (const std::vector<std::uint8_t>& layer : sim::transport::MapLayers::blank().files())
      if (layer.size() == f.size && sha256_hex(layer) == f.sha256) return true;
    return false;
  };
  for (const auto& e : builtin.editions()) {
    for (const auto& f : e.files) {
      // The size test comes first and keeps the comparison buffer to 64 KiB at most; a larger file
      // is not tested for zeros here. An empty file counts as zero-filled.
      const bool zero_filled =
          f.size <= 65536 && f.sha256 == sha256_hex(std::vector<std::uint8_t>(static_cast<std::size_t>(f.size)));
      if (zero_filled || blank_file(f)) continue;
      ++listed;
      EXPECT_NE(from_builtin.find(f.size, f.sha256), nullptr) << f.path;
    }
  }
  // Not an equality, because a file recorded in several editions is counted here each time but is
  // held once in the index.
  EXPECT_LE(from_builtin.size(), listed);
  if (builtin.editions().empty()) {
    EXPECT_EQ(from_builtin.size(), 0u);
    options.originals = &from_builtin;
    EXPECT_TRUE(read_package(dir / "pkg", options).ok());
  }
}

// An edition's map may hold a flat height layer or an empty track catalogue, byte for byte what
// the editor writes for a new blank map: such a file is the editor's own content in a package,
// while a layer that differs from the blank one by a single byte is still a copy.
TEST(ReadPackage, BlankMapLayersAreNoCopiesOfAnEdition) {
  const std::array<std::vector<std::uint8_t>, 7> blank = sim::transport::MapLayers::blank().files();
  const std::array<const char*, 7> names = {"MB.DAT", "MR.DAT", "MH.DAT", "MA.DAT", "DB.DAT", "DR.DAT", "DC.DAT"};
  std::vector<std::uint8_t> hill = blank[2];
  // Index 2 is MH.DAT in the list of names. The offset is 64 * 128 + 64 = 8256, within the layer's
  // 16384 bytes, so exactly one byte departs from the blank layer.
  hill[64 * 128 + 64] = 16;
  content::Edition edition;
  edition.id = "de-cd";
  for (std::size_t i = 0; i < blank.size(); ++i) {
    const std::vector<std::uint8_t>& file = blank[i];
    edition.files.push_back({fmt::format("MAP07/{}", names[i]), content::FileKind::map, file.size(), sha256_hex(file)});
  }
  edition.files.push_back({"MAP03/MH.DAT", content::FileKind::map, hill.size(), sha256_hex(hill)});
  content::EditionDb db;
  db.add(edition);
  const OriginalFiles originals = OriginalFiles::from(db);
  // Of eight records, the seven blank layers are left out and only the changed height layer
  // remains.
  EXPECT_EQ(originals.size(), 1u);
  for (const std::vector<std::uint8_t>& file : blank) EXPECT_EQ(originals.find(file.size(), sha256_hex(file)), nullptr);

  TempDir dir;
  dir.write("pkg/mod.json", manifest());
  // The folder name differs from the edition's MAP07, as copies are recognised by content and not
  // by path.
  for (std::size_t i = 0; i < blank.size(); ++i) dir.write(fmt::format("pkg/maps/MINE/{}", names[i]), blank[i]);
  PackageOptions options;
  options.originals = &originals;
  const Package own = read_package(dir / "pkg", options);
  EXPECT_TRUE(own.ok()) << ::testing::PrintToString(problems(own));

  // Replaces one layer of the package that has just passed. The six others stay blank, so the
  // error list must hold this file alone.
  dir.write("pkg/maps/MINE/MH.DAT", hill);
  EXPECT_EQ(problems(read_package(dir / "pkg", options)),
            Lines{"maps/MINE/MH.DAT: is a copy of the original game file MAP03/MH.DAT (edition de-cd, 16384 bytes, "
                  "SHA-256 " +
                  sha256_hex(hill) +
                  "); mods must not contain original game data, the game reads it from the player's own "
                  "installation"});
}

TEST(ReadPackage, OversizedManifestInFolderAndZip) {
  TempDir dir;
  std::string big = manifest();
  // Spaces after the opening brace are valid JSON, so the size is the only thing wrong. The count
  // fills the text up to one byte over the limit: 1048576 + 1 = 1048577.
  big.insert(1, kMaxManifestBytes + 1 - big.size(), ' ');
  ASSERT_EQ(big.size(), 1048577u);
  dir.write("pkg/mod.json", big);
  const Package folder = read_package(dir / "pkg", {});
  EXPECT_EQ(problems(folder), Lines{"mod.json: larger than the per-file limit of 1048576 bytes"});
  EXPECT_FALSE(folder.manifest);
  // Stored, so that the ratio rules of the zip reader do not speak first.
  sh("python3 -c " + shell_quote("import zipfile, sys\n"
                                 "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED)\n"
                                 "z.write(sys.argv[2], 'mod.json')\nz.close()\n") +
     " " + shell_quote((dir / "big.zip").string()) + " " + shell_quote((dir / "pkg/mod.json").string()));
  const Package zip = read_package(dir / "big.zip", {});
  // The zip gives a second error, as an entry refused for its size counts as absent from the
  // package; the folder read reports the size alone.
  EXPECT_EQ(problems(zip),
            (Lines{"mod.json: 1048577 bytes, more than the limit of 1048576", "no mod.json at the package root"}));
  EXPECT_FALSE(zip.manifest);
}

TEST(ReadPackage, InvalidManifestIsReportedOnce) {
  TempDir dir;
  dir.write("bad/mod.json", "{");
  const Package bad = read_package(dir / "bad", {});
  // The text ends after the brace, so the parser stops at column 2, where a property name would
  // have to stand.
  EXPECT_EQ(problems(bad), Lines{"mod.json: (document): invalid JSON, line 1, column 2: expected a quoted property name"});
  EXPECT_FALSE(bad.manifest);
  // With another problem the package is not finished; the manifest is still parsed once.
  dir.write("both/mod.json", "{");
  // Refused by its extension alone; being empty does not matter.
  dir.write("both/x.exe", "");
  const Package both = read_package(dir / "both", {});
  EXPECT_EQ(both.errors.size(), 2u);
  EXPECT_EQ(std::count_if(both.errors.begin(), both.errors.end(),
                          [](const PackageError& e) { return e.file == "mod.json"; }),
            1);
}

TEST(ReadPackage, FolderLimitsStopTheWalk) {
  TempDir dir;
  dir.write("pkg/mod.json", manifest());
  dir.write("pkg/a/b.json", std::string(100, 'b'));
  dir.write("pkg/c.json", std::string(100, 'c'));
  // Four files and folders: mod.json, a, a/b.json, c.json.
  struct Case {
    PackageLimits limits;
    Lines errors;
  };
  PackageLimits four;
  // The limit is inclusive and counts folders too: four entries pass under a limit of 4 and fail
  // under 3.
  four.max_entries = 4;
  PackageLimits three;
  three.max_entries = 3;
  PackageLimits total;
  // The manifest takes 107 bytes and the other files 100 each. Any two of them exceed 150, so the
  // error comes in whatever order the walk meets them.
  total.max_total_size = 150;
  PackageLimits per_file;
  per_file.max_file_size = 99;
  const std::vector<Case> cases = {
      {four, {}},
      {three, {"more than 3 files and folders"}},
      {total, {"total size exceeds the limit of 150 bytes"}},
  };
  for (const Case& c : cases) {
    // The members are given by position: limits, index of original files, cancel flag.
    const Package p = read_package(dir / "pkg", {c.limits, nullptr, nullptr});
    EXPECT_EQ(problems(p), c.errors);
    EXPECT_EQ(p.hash.empty(), !c.errors.empty());
    EXPECT_TRUE(p.manifest);  // read late when the walk stopped before it
  }
  const Package p = read_package(dir / "pkg", {per_file, nullptr, nullptr});
  // The 107-byte manifest is over 99 as well, yet it is not reported: this limit is not applied to
  // it. Unlike the total, the per-file limit does not end the walk, so both other files are named.
  EXPECT_EQ(sorted(problems(p)), (Lines{"a/b.json: larger than the per-file limit of 99 bytes",
                                        "c.json: larger than the per-file limit of 99 bytes"}));
}

TEST(ReadPackage, FolderOfTenThousandAndOneEntriesStops) {
  TempDir dir;
  dir.write("pkg/mod.json", manifest());
  // With the manifest this makes 10001 entries, one more than the default limit. Removing a single
  // file below brings it to exactly 10000, which is accepted.
  for (int i = 0; i < 10000; ++i) vlk::testing::write_file(dir / fmt::format("pkg/f{}.txt", i), {});
  const Package p = read_package(dir / "pkg", {});
  EXPECT_EQ(problems(p), Lines{"more than 10000 files and folders"});
  EXPECT_TRUE(p.hash.empty());
  fs::remove(dir / "pkg/f0.txt");
  EXPECT_TRUE(read_package(dir / "pkg", {}).ok());
}

TEST(ReadPackage, ZipWithDirectoryProblemsReadsOnlyItsManifest) {
  TempDir dir;
  dir.write("pkg/mod.json", manifest());
  dir.write("pkg/a.json", "{}");
  dir.write("pkg/tool.exe", "MZ");
  // The names are passed one by one, so the archive holds just these three entries and no folder
  // entries.
  sh("cd " + shell_quote((dir / "pkg").string()) + " && zip -q ../p.zip mod.json a.json tool.exe");
  const Package p = read_package(dir / "p.zip", {});
  EXPECT_EQ(problems(p), Lines{"tool.exe: file type not allowed (allowed: json lua png wav flac ogg txt md, "
                               "LICENSE/README, and the original map file names inside maps/)"});
  ASSERT_TRUE(p.manifest);
  EXPECT_EQ(p.manifest->id, "my_mod");
  // The permitted a.json is missing from the list too: once the zip's directory has a problem,
  // only the manifest is extracted, to give the package a name in messages.
  ASSERT_EQ(p.files.size(), 1u);
  EXPECT_EQ(p.files[0].path, "mod.json");
  EXPECT_TRUE(p.hash.empty());
}

TEST(ReadPackage, CancelledAndUnreadableLocations) {
  TempDir dir;
  const auto zip = write_zip(dir / "p.zip", {{"mod.json", bytes(manifest())}, {"a.json", bytes("{}")}});
  // write_zip returns an error when it fails, so an empty result means success; read_package_file
  // follows the same convention.
  ASSERT_FALSE(zip);
  // Set before the read begins, so the outcome does not depend on timing. Cancelling is reported
  // as an error and leaves neither manifest nor hash.
  const std::atomic<bool> cancel{true};
  const Package cancelled = read_package(dir / "p.zip", {{}, nullptr, &cancel});
  EXPECT_EQ(problems(cancelled), Lines{"reading was cancelled"});
  EXPECT_FALSE(cancelled.manifest);
  EXPECT_TRUE(cancelled.hash.empty());

  dir.write("notes.txt", "x");
  dir.write("fake.zip", "not a zip");
  ASSERT_EQ(::mkfifo((dir / "pipe.zip").c_str(), 0600), 0);
  EXPECT_EQ(problems(read_package(dir / "notes.txt", {})), Lines{"not a folder or .zip file"});
  EXPECT_EQ(problems(read_package(dir / "missing", {})), Lines{"not a folder or .zip file"});
  // The extension alone would let the pipe through; its kind is found out and reported instead of
  // waiting for a writer.
  EXPECT_EQ(problems(read_package(dir / "pipe.zip", {})), Lines{"a FIFO, not a regular file"});
  const Lines fake = problems(read_package(dir / "fake.zip", {}));
  ASSERT_EQ(fake.size(), 1u);
  // Only the start is compared, since the rest is the zip reader's own reason.
  EXPECT_TRUE(fake[0].starts_with("not a valid zip file: ")) << fake[0];
}

TEST(ReadPackageFile, FolderFileIsProvedUnchanged) {
  TempDir dir;
  dir.write("pkg/mod.json", manifest());
  dir.write("pkg/rules/a.json", "{\"speed\":1}");
  const Package p = read_package(dir / "pkg", {});
  ASSERT_TRUE(p.ok());
  std::vector<std::uint8_t> out;
  EXPECT_FALSE(read_package_file(p, "rules/a.json", out, {}));
  EXPECT_EQ(out, bytes("{\"speed\":1}"));
  // The buffer still holds the bytes of the read before, so the next check shows that a failure
  // empties it.
  EXPECT_EQ(read_package_file(p, "rules/b.json", out, {}).value_or(""), "rules/b.json is not in the package");
  EXPECT_TRUE(out.empty());

  // The new text is as long as the old one, 11 bytes, so the size cannot give the change away and
  // only the hash does.
  dir.write("pkg/rules/a.json", "{\"speed\":9}");
  EXPECT_EQ(read_package_file(p, "rules/a.json", out, {}).value_or(""),
            "rules/a.json changed since the package was scanned (hash differs)");
  EXPECT_TRUE(out.empty());

  PackageLimits small;
  // The file is changed and too large at once, and the limit is what gets reported: 11 bytes
  // against 4.
  small.max_file_size = 4;
  EXPECT_EQ(read_package_file(p, "rules/a.json", out, small).value_or(""),
            "rules/a.json: larger than the per-file limit of 4 bytes");
  EXPECT_TRUE(out.empty());
}

TEST(ReadPackageFile, FolderFileSwappedAfterTheScanIsNotFollowed) {
  TempDir dir;
  dir.write("pkg/mod.json", manifest());
  dir.write("pkg/rules/a.json", "{}");
  dir.write("elsewhere/rules/a.json", "{}");  // the same bytes, outside the package
  const Package p = read_package(dir / "pkg", {});
  ASSERT_TRUE(p.ok());
  std::vector<std::uint8_t> out;

  fs::remove(dir / "pkg/rules/a.json");
  // The target has the right bytes, so the hash would match. The refusal has to come from the link
  // itself.
  fs::create_symlink(dir / "elsewhere/rules/a.json", dir / "pkg/rules/a.json");
  EXPECT_EQ(read_package_file(p, "rules/a.json", out, {}).value_or(""), "rules/a.json is now a symbolic link");
  EXPECT_TRUE(out.empty());

  fs::remove_all(dir / "pkg/rules");
  fs::create_directory_symlink(dir / "elsewhere/rules", dir / "pkg/rules");
  // The message names the folder, not the file: every component of the path is checked for links,
  // not just the last one.
  EXPECT_EQ(read_package_file(p, "rules/a.json", out, {}).value_or(""), "rules is now a symbolic link");

  // A pipe in the file's place is refused at once, never read (which would wait for a writer).
  fs::remove(dir / "pkg/rules");
  fs::create_directory(dir / "pkg/rules");
  ASSERT_EQ(::mkfifo((dir / "pkg/rules/a.json").c_str(), 0600), 0);
  // Runs in a child process with a limit of 20 seconds, so a read that blocks on the pipe fails
  // the test instead of hanging the whole run.
  const auto child = vlk::testing::run_in_child(
      [&] {
        std::vector<std::uint8_t> bytes_out;
        if (read_package_file(p, "rules/a.json", bytes_out, {}).value_or("") != "rules/a.json: cannot open the file")
          throw std::runtime_error("unexpected result");
      },
      20);
  EXPECT_TRUE(child.exited && child.exit_code == 0) << child.err << (child.timed_out ? " (timed out)" : "");
}

TEST(ReadPackageFile, ZipEntryIsProvedUnchanged) {
  TempDir dir;
  const auto zip = dir / "p.zip";
  ASSERT_FALSE(write_zip(zip, {{"mod.json", bytes(manifest())}, {"rules/a.json", bytes("{\"a\":1}")}}));
  const Package p = read_package(zip, {});
  ASSERT_TRUE(p.ok());
  std::vector<std::uint8_t> out;
  EXPECT_FALSE(read_package_file(p, "rules/a.json", out, {}));
  EXPECT_EQ(out, bytes("{\"a\":1}"));

  // Writes the zip anew with an entry of the same name and length. The Package still carries the
  // first hash, so reading the entry again must fail.
  ASSERT_FALSE(write_zip(zip, {{"mod.json", bytes(manifest())}, {"rules/a.json", bytes("{\"a\":2}")}}));
  EXPECT_EQ(read_package_file(p, "rules/a.json", out, {}).value_or(""),
            "rules/a.json changed since the package was scanned (hash differs)");
  EXPECT_TRUE(out.empty());

  ASSERT_FALSE(write_zip(zip, {{"mod.json", bytes(manifest())}}));
  EXPECT_EQ(read_package_file(p, "rules/a.json", out, {}).value_or(""), "rules/a.json is no longer in the zip file");

  fs::remove(zip);
  const std::string gone = read_package_file(p, "rules/a.json", out, {}).value_or("");
  // Only the start is compared, because the reason that follows depends on the system.
  EXPECT_TRUE(gone.starts_with("cannot read the zip file: ")) << gone;
}

// A package folder that an export was writing into when it stopped, laid out by hand: the
// temporary file of a write stopped before its plan is no part of the package, and a plan in
// place is read as finished, also by a reader that may not write the folder; both stay as they
// were.
TEST(ReadPackage, StoppedWriteIntoTheFolderIsReadAsFinishedWithoutAChange) {
  TempDir dir;
  dir.write("pkg/mod.json", manifest());
  dir.write("pkg/rules/a.json", "{\"x\":1}");
  dir.write("pkg/README.md", "read me");
  dir.write("pkg/.velkor-00112233aabbccdd.part", "half of a file");
  Package package = read_package(dir / "pkg", {});
  EXPECT_EQ(problems(package), Lines{});
  // mod.json, rules/a.json and README.md; the temporary file is neither counted nor reported as a
  // type that is not allowed.
  EXPECT_EQ(package.files.size(), 3u);
  EXPECT_TRUE(fs::exists(dir / "pkg/.velkor-00112233aabbccdd.part"));

  // Stopped while its files took their names: the new rules file waits under its temporary name,
  // and the read me goes.
  dir.write("pkg/.velkor-0123456789abcdef.part", "{\"x\":2}");
  // After the heading, each line is one step with its fields separated by tabs: "put" gives a
  // temporary file its final name, "remove" deletes a name. The reader applies these steps to its
  // view of the folder and leaves the disk alone.
  dir.write("pkg/.velkor-fedcba9876543210.plan",
            "velkor files 1\nput\t.velkor-0123456789abcdef.part\trules/a.json\nremove\tREADME.md\n");
  vlk::testing::give_to_ordinary_user(dir.path());
  // Without write permission on the folder, a reader that tried to carry out the plan would fail.
  // Root is not bound by these bits, which is why the read below runs as an ordinary user.
  ASSERT_EQ(::chmod((dir / "pkg").c_str(), 0555), 0);
  // Taken after the last change of the set-up, so any difference at the end comes from the reader.
  const std::map<std::string, std::string> laid = vlk::testing::tree(dir / "pkg");
  vlk::testing::as_ordinary_user([&] {
    const Package read = read_package(dir / "pkg", {});
    EXPECT_EQ(problems(read), Lines{});
    Lines paths;
    for (const auto& f : read.files) paths.push_back(f.path);
    // The read me is gone and neither temporary file is listed, although all three are still on
    // disk.
    EXPECT_EQ(paths, (Lines{"mod.json", "rules/a.json"}));
    ASSERT_NE(read.find("rules/a.json"), nullptr);
    EXPECT_EQ(read.find("rules/a.json")->sha256, sha256_hex(bytes("{\"x\":2}")));
    std::vector<std::uint8_t> out;
    // The second read has to follow the plan too: under its final name the file still holds the
    // old text with 1, and the new bytes lie only in the temporary file.
    EXPECT_FALSE(read_package_file(read, "rules/a.json", out, {}));
    EXPECT_EQ(out, bytes("{\"x\":2}"));
  });
  EXPECT_EQ(vlk::testing::tree(dir / "pkg"), laid);
}

}  // namespace
}  // namespace vlk::mods
