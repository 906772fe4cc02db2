#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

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

// Waits until the change times of the files lie kSettleNs in the past, so that their hashes are
// kept (a change time cannot be set back); fails after the hang guard.
void wait_until_settled(const std::vector<fs::path>& files) {
  const auto settled = [&] {
    const auto now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return std::ranges::all_of(files, [&](const fs::path& file) {
      const std::optional<FileStamp> stamp = stamp_of(file);
      return stamp && stamp->ctime_ns <= now - PackageHashCache::kSettleNs;
    });
  };
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!settled()) {
    ASSERT_LT(std::chrono::steady_clock::now(), guard) << "the change times did not settle";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Writes `text` into a new file beside `file` and renames it over `file`: another inode.
void replace_file(const fs::path& file, std::string_view text) {
  const fs::path fresh = file.string() + ".new";
  testing::write_file(fresh, std::vector<std::uint8_t>(text.begin(), text.end()));
  fs::rename(fresh, file);
}

// An untouched folder file is taken with its kept hash, without being read; a file whose
// content changed is read again, also when its size and modification time were put back or it
// was replaced by another file of that size and time (its change time and inode differ).
TEST(PackageHashCache, FolderFileIsReadAgainWhenItChanged) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&, fs::file_time_type)> change;
    bool read_again;
  };
  const auto write = [](std::string text, bool same_time) {
    return [text, same_time](const fs::path& file, fs::file_time_type then) {
      testing::write_file(file, std::vector<std::uint8_t>(text.begin(), text.end()));
      fs::last_write_time(file, same_time ? then : then + std::chrono::seconds(1));
    };
  };
  const std::vector<Case> cases = {
      {"untouched", [](const fs::path&, fs::file_time_type) {}, false},
      {"same size and time", write("bbbb", true), true},
      {"new time", write("bbbb", false), true},
      {"new size", write("bbbbb", true), true},
      {"replaced, same size and time",
       [](const fs::path& file, fs::file_time_type then) {
         replace_file(file, "bbbb");
         fs::last_write_time(file, then);
       },
       true},
  };
  TempDir dir;
  const fs::file_time_type then = an_hour_ago();
  std::vector<fs::path> roots;
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    roots.push_back(kit::write_folder_mod(dir / "mods", "m" + std::to_string(i),
                                          {{"mod.json", kit::manifest_json("mm")}, {"texts/a.txt", "aaaa"}}));
    files.push_back(roots.back() / "texts" / "a.txt");
    fs::last_write_time(files.back(), then);
  }
  wait_until_settled(files);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    PackageHashCache hashes;
    const Package first = read_with(roots[i], &hashes);
    ASSERT_TRUE(first.ok()) << first.errors.front().to_string();
    ASSERT_EQ(first.find("texts/a.txt")->sha256, sha_of("aaaa"));
    EXPECT_EQ(hashes.size(), 1u) << "mod.json is always read, never kept";

    c.change(files[i], then);
    const Package second = read_with(roots[i], &hashes);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.find("texts/a.txt")->sha256, c.read_again ? sha_of(testing::read_text(files[i])) : sha_of("aaaa"));
    EXPECT_EQ(hashes.hits(), c.read_again ? 0u : 1u);
    EXPECT_EQ(second.hash == first.hash, !c.read_again);
  }
}

// An untouched zip is not unpacked again. One damaged in place is unpacked again and the damage
// found, also when its size and modification time were put back.
TEST(PackageHashCache, ZipIsUnpackedAgainWhenItChanged) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&, fs::file_time_type)> change;
    bool read_again;
  };
  const std::vector<Case> cases = {
      {"untouched", [](const fs::path&, fs::file_time_type) {}, false},
      {"damaged, same size and time",
       [](const fs::path& zip, fs::file_time_type then) {
         damage_entry(zip);
         fs::last_write_time(zip, then);
       },
       true},
      {"damaged, new time",
       [](const fs::path& zip, fs::file_time_type then) {
         damage_entry(zip);
         fs::last_write_time(zip, then + std::chrono::seconds(1));
       },
       true},
      {"damaged, new size",
       [](const fs::path& zip, fs::file_time_type then) {
         damage_entry(zip);
         std::vector<std::uint8_t> b = bytes_of(zip);
         b.push_back(0);
         testing::write_file(zip, b);
         fs::last_write_time(zip, then);
       },
       true},
  };
  const std::string data = noise(7);
  TempDir dir;
  const fs::file_time_type then = an_hour_ago();
  std::vector<fs::path> zips;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    zips.push_back(kit::write_zip_mod(dir / "mods", "m" + std::to_string(i) + ".zip",
                                      {{"mod.json", kit::manifest_json("mm")}, {"texts/a.txt", data}}));
    fs::last_write_time(zips.back(), then);
  }
  wait_until_settled(zips);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const fs::path& zip = zips[i];
    PackageHashCache hashes;
    const Package first = read_with(zip, &hashes);
    ASSERT_TRUE(first.ok()) << first.errors.front().to_string();
    EXPECT_EQ(first.find("texts/a.txt")->sha256, sha_of(data));

    c.change(zip, then);
    const Package second = read_with(zip, &hashes);
    EXPECT_EQ(second.ok(), !c.read_again);
    EXPECT_EQ(hashes.hits(), c.read_again ? 0u : 1u);
    if (!c.read_again) {
      EXPECT_EQ(second.hash, first.hash);
    }
    EXPECT_EQ(read_with(zip, nullptr).ok(), !c.read_again) << "without the cache";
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

// The start's mods keep the hashes in the cache file: the next start takes an untouched zip with
// its kept hash, the file drops the lines of packages that are gone, a zip damaged in place with
// its size and time put back is unpacked again, and a file that does not read is replaced.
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
  wait_until_settled({zip, gone / "texts" / "b.txt"});
  ModLoadOptions options;
  options.hash_cache = cache;

  std::string first_hash;
  {
    const LoadedMods loaded(mods, options);
    ASSERT_EQ(loaded.resolution().load_order.size(), 2u);
    first_hash = loaded.catalog().entries.front().package.hash;
  }
  std::string text = testing::read_text(cache);
  EXPECT_TRUE(text.starts_with("velkor mod package hashes 2\n")) << text;
  const std::optional<FileStamp> stamp = stamp_of(zip);
  ASSERT_TRUE(stamp);
  EXPECT_NE(text.find(fmt::format("{} {} {} {} {} {} {} zip:{} texts/a.txt\n", sha_of(data), data.size(), stamp->size,
                                  stamp->mtime_ns, stamp->ctime_ns, stamp->device, stamp->inode, zip.string())),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" texts/b.txt\n"), std::string::npos) << text;

  // The folder mod removed; the kept hash of the untouched zip put in place of the true one: the
  // start takes what the file keeps, without unpacking the zip.
  fs::remove_all(gone);
  const std::string kept = sha_of("kept");
  for (std::size_t at = text.find(sha_of(data)); at != std::string::npos; at = text.find(sha_of(data)))
    text.replace(at, kept.size(), kept);
  testing::write_file(cache, std::vector<std::uint8_t>(text.begin(), text.end()));
  {
    const LoadedMods loaded(mods, options);
    ASSERT_EQ(loaded.resolution().load_order.size(), 1u);
    EXPECT_EQ(loaded.catalog().entries.front().package.find("texts/a.txt")->sha256, kept);
  }
  text = testing::read_text(cache);
  EXPECT_NE(text.find(kept + " "), std::string::npos) << text;
  EXPECT_EQ(text.find("texts/b.txt"), std::string::npos) << text;

  // The zip damaged in place with its size and time put back: its change time differs.
  damage_entry(zip);
  fs::last_write_time(zip, then);
  {
    const LoadedMods loaded(mods, options);
    EXPECT_TRUE(loaded.resolution().load_order.empty()) << "unpacked again, the damaged zip is rejected";
  }

  // A cache file that does not read, or one of the earlier form, is no cache: the file is
  // written anew.
  for (const std::string& bad :
       {std::string("not a cache\n"),
        "velkor mod package hashes 1\n" + kept + " 4096 4096 1 zip:" + zip.string() + " texts/a.txt\n",
        "velkor mod package hashes 2\nxyz 1 2 3 4 5 6 zip:%ZZ texts/a.txt\n" + std::string(70, 'f')}) {
    testing::write_file(cache, std::vector<std::uint8_t>(bad.begin(), bad.end()));
    const LoadedMods loaded(mods, options);
    EXPECT_TRUE(loaded.resolution().load_order.empty());
    EXPECT_TRUE(testing::read_text(cache).starts_with("velkor mod package hashes 2\n"));
  }
}

}  // namespace
}  // namespace vlk::mods
