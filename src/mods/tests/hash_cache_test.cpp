#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <vlk/core/sha256.hpp>
#include <vlk/mods/hash_cache.hpp>
#include <vlk/mods/mod_setup.hpp>
#include <vlk/mods/package.hpp>
#include <vlk/testing/support.hpp>

#include "mod_kit.hpp"

namespace vlk::mods {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// An hour ago: long enough for the cache to keep the file's hash.
fs::file_time_type an_hour_ago() { return fs::file_time_type::clock::now() - std::chrono::hours(1); }

std::string sha_of(std::string_view text) { return sha256_hex(std::vector<std::uint8_t>(text.begin(), text.end())); }

std::vector<std::uint8_t> bytes_of(const fs::path& path) { return testing::read_file(path); }

// Changes one byte in the middle of the packed data of the zip's entry texts/a.txt, in place:
// unpacking it fails or its check sum no longer fits.
void damage_entry(const fs::path& zip) {
  std::vector<std::uint8_t> b = bytes_of(zip);
  const std::string name = "texts/a.txt";
  // The local header comes first: its name at offset 30, the lengths of the packed data, the
  // name and the extra field at 18, 26 and 28.
  const auto at = std::search(b.begin(), b.end(), name.begin(), name.end());
  ASSERT_NE(at, b.end());
  const std::size_t header = static_cast<std::size_t>(at - b.begin()) - 30;
  const auto word = [&](std::size_t o) { return static_cast<std::size_t>(b[header + o] | (b[header + o + 1] << 8)); };
  const std::size_t packed = word(18) | (word(20) << 16);
  ASSERT_GT(packed, 8u);
  const std::size_t data = header + 30 + word(26) + word(28);
  b[data + packed / 2] = static_cast<std::uint8_t>(b[data + packed / 2] ^ 0x55);
  testing::write_file(zip, b);
}

// 4096 bytes of a simple generator, for an entry of some packed size.
std::string noise(std::uint8_t seed) {
  std::string out;
  std::uint32_t x = 2463534242u + seed;
  for (int i = 0; i < 4096; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out += static_cast<char>(x & 0xFF);
  }
  return out;
}

Package read_with(const fs::path& location, PackageHashCache* hashes) {
  PackageOptions options;
  options.hashes = hashes;
  return read_package(location, options);
}

// A folder file that keeps its size and time is taken with its kept hash, without being read
// (its new content does not show); a new time or size has it read again.
TEST(PackageHashCache, FolderFileIsReadAgainOnlyWhenItsSizeOrTimeChanged) {
  struct Case {
    const char* name;
    std::string content;
    bool same_time;
    bool read_again;
  };
  const std::vector<Case> cases = {
      {"unchanged", "aaaa", true, false},
      {"same size and time", "bbbb", true, false},
      {"new time", "bbbb", false, true},
      {"new size", "bbbbb", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path root =
        kit::write_folder_mod(dir / "mods", "m", {{"mod.json", kit::manifest_json("mm")}, {"texts/a.txt", "aaaa"}});
    const fs::path file = root / "texts" / "a.txt";
    const fs::file_time_type then = an_hour_ago();
    fs::last_write_time(file, then);
    PackageHashCache hashes;
    const Package first = read_with(root, &hashes);
    ASSERT_TRUE(first.ok()) << first.errors.front().to_string();
    ASSERT_EQ(first.find("texts/a.txt")->sha256, sha_of("aaaa"));
    EXPECT_EQ(hashes.size(), 1u) << "mod.json is always read, never kept";

    testing::write_file(file, std::vector<std::uint8_t>(c.content.begin(), c.content.end()));
    fs::last_write_time(file, c.same_time ? then : then + std::chrono::seconds(1));
    const Package second = read_with(root, &hashes);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.find("texts/a.txt")->sha256, sha_of(c.read_again ? c.content : "aaaa"));
    EXPECT_EQ(hashes.hits(), c.read_again ? 0u : 1u);
    EXPECT_EQ(second.hash == first.hash, !c.read_again);
  }
}

// A zip that keeps its size and time is not unpacked again: a damaged entry is not seen. A new
// time, or bytes added at its end, has every entry unpacked and the damage found.
TEST(PackageHashCache, ZipIsUnpackedAgainOnlyWhenItsSizeOrTimeChanged) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&, fs::file_time_type)> change;
    bool read_again;
  };
  const std::vector<Case> cases = {
      {"same size and time", [](const fs::path& zip, fs::file_time_type then) { fs::last_write_time(zip, then); },
       false},
      {"new time",
       [](const fs::path& zip, fs::file_time_type then) { fs::last_write_time(zip, then + std::chrono::seconds(1)); },
       true},
      {"new size",
       [](const fs::path& zip, fs::file_time_type then) {
         std::vector<std::uint8_t> b = bytes_of(zip);
         b.push_back(0);
         testing::write_file(zip, b);
         fs::last_write_time(zip, then);
       },
       true},
  };
  const std::string data = noise(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path zip =
        kit::write_zip_mod(dir / "mods", "m.zip", {{"mod.json", kit::manifest_json("mm")}, {"texts/a.txt", data}});
    const fs::file_time_type then = an_hour_ago();
    fs::last_write_time(zip, then);
    PackageHashCache hashes;
    const Package first = read_with(zip, &hashes);
    ASSERT_TRUE(first.ok()) << first.errors.front().to_string();
    EXPECT_EQ(first.find("texts/a.txt")->sha256, sha_of(data));

    damage_entry(zip);
    c.change(zip, then);

    const Package second = read_with(zip, &hashes);
    EXPECT_EQ(second.ok(), !c.read_again);
    if (!c.read_again) {
      EXPECT_EQ(second.hash, first.hash);
      EXPECT_EQ(hashes.hits(), 1u);
    }
    EXPECT_FALSE(read_with(zip, nullptr).ok()) << "without the cache the damage is found";
  }
}

// A file changed a moment ago (here: dated in the future) may change again within its time
// stamp's tick: its hash is not kept.
TEST(PackageHashCache, RecentlyChangedFileIsNotKept) {
  TempDir dir;
  const fs::path root =
      kit::write_folder_mod(dir / "mods", "m", {{"mod.json", kit::manifest_json("mm")}, {"texts/a.txt", "aaaa"}});
  fs::last_write_time(root / "texts" / "a.txt", fs::file_time_type::clock::now() + std::chrono::hours(1));
  PackageHashCache hashes;
  ASSERT_TRUE(read_with(root, &hashes).ok());
  EXPECT_EQ(hashes.size(), 0u);
  EXPECT_FALSE(hashes.changed());
}

// The start's mods keep the hashes in the cache file: the next start takes an unchanged zip
// without unpacking it, the file drops the lines of packages that are gone, and a file that does
// not read is replaced.
TEST(PackageHashCache, LoadedModsKeepTheHashesInTheirFile) {
  TempDir dir;
  const fs::path mods = dir / "mods";
  const fs::path cache = dir / "user" / "mod-hashes.txt";
  fs::create_directories(cache.parent_path());
  const std::string data = noise(3);
  const fs::path zip =
      kit::write_zip_mod(mods, "a.zip", {{"mod.json", kit::manifest_json("aa")}, {"texts/a.txt", data}});
  const fs::path gone =
      kit::write_folder_mod(mods, "b", {{"mod.json", kit::manifest_json("bb")}, {"texts/b.txt", "b"}});
  const fs::file_time_type then = an_hour_ago();
  fs::last_write_time(zip, then);
  fs::last_write_time(gone / "texts" / "b.txt", then);
  ModLoadOptions options;
  options.hash_cache = cache;

  std::string first_hash;
  {
    const LoadedMods loaded(mods, options);
    ASSERT_EQ(loaded.resolution().load_order.size(), 2u);
    first_hash = loaded.catalog().entries.front().package.hash;
  }
  std::string text = testing::read_text(cache);
  EXPECT_TRUE(text.starts_with("velkor mod package hashes 1\n")) << text;
  EXPECT_NE(text.find(" texts/a.txt\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" texts/b.txt\n"), std::string::npos) << text;

  // The zip damaged in place with its size and time kept; the folder mod removed.
  damage_entry(zip);
  fs::last_write_time(zip, then);
  fs::remove_all(gone);
  {
    const LoadedMods loaded(mods, options);
    ASSERT_EQ(loaded.resolution().load_order.size(), 1u);
    EXPECT_EQ(loaded.catalog().entries.front().package.hash, first_hash);
  }
  text = testing::read_text(cache);
  EXPECT_NE(text.find(" texts/a.txt\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("texts/b.txt"), std::string::npos) << text;
  {
    const LoadedMods unkept(mods, ModLoadOptions{});
    EXPECT_TRUE(unkept.resolution().load_order.empty()) << "read whole, the damaged zip is rejected";
  }

  // A cache file that does not read is no cache: the zip is unpacked and the file written anew.
  for (const std::string& bad :
       {std::string("not a cache\n"),
        "velkor mod package hashes 1\nxyz 1 2 3 zip:%ZZ texts/a.txt\n" + std::string(70, 'f')}) {
    testing::write_file(cache, std::vector<std::uint8_t>(bad.begin(), bad.end()));
    const LoadedMods loaded(mods, options);
    EXPECT_TRUE(loaded.resolution().load_order.empty());
    EXPECT_TRUE(testing::read_text(cache).starts_with("velkor mod package hashes 1\n"));
  }
}

}  // namespace
}  // namespace vlk::mods
