/*
 * Checks how mod packages serve as content layers. Most tests write small folder or zip mods into
 * a temporary directory, or build Package values by hand, then wrap them in layers or mount them
 * into a Vfs and compare names, bytes and messages. The Vfs ignores letter case and lets the later
 * mod win, while a layer answers only to the spelling its package stores. A layer checks bytes
 * against the hashes of the scan, so the order of scan and edit matters in these tests.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include <vlk/content/vfs.hpp>
#include <vlk/mods/mod_setup.hpp>
#include <vlk/mods/package_layer.hpp>
#include <vlk/testing/support.hpp>

#include "mod_kit.hpp"

namespace vlk::mods {
namespace {

using vlk::testing::TempDir;

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(PackageLayer, LaterModWinsAndFindAllListsBoth) {
  TempDir dir;
  const auto mods = dir / "mods";
  kit::write_folder_mod(mods, "first", {{"mod.json", kit::manifest_json("first", R"("load_before":["second"])")},
                                        {"sounds/BELL.VOC.wav", "first"}});
  kit::write_zip_mod(mods, "second.zip", {{"mod.json", kit::manifest_json("second")},
                                          {"Sounds/bell.voc.WAV", "second"}, {"maps/x/map.json", "{}"}});
  const LoadedMods loaded(mods, {});
  // The indices further down rest on this order: "second" loads last, so it heads the find_all
  // result and is layer 1 of the Vfs.
  ASSERT_EQ(loaded.resolution().load_order_ids(), (std::vector<std::string>{"first", "second"}));

  content::Vfs vfs;
  loaded.mount(vfs, content::kCosmeticContent);
  ASSERT_EQ(vfs.size(), 2u);
  const auto all = vfs.find_all("SOUNDS/BELL.VOC.WAV");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].layer->id(), "second");
  EXPECT_EQ(all[0].path, "Sounds/bell.voc.WAV");
  EXPECT_EQ(all[1].layer->id(), "first");
  std::vector<std::uint8_t> out;
  ASSERT_FALSE(vfs.read(*vfs.find("sounds/bell.voc.wav"), out));
  EXPECT_EQ(text_of(out), "second");
  EXPECT_FALSE(vfs.find("maps/x/map.json")) << "game content is not served by a cosmetic mount";

  // The layer itself takes only the stored spelling.
  const auto& layer = vfs.layer(1);
  EXPECT_EQ(layer.read("SOUNDS/BELL.VOC.WAV", out), "SOUNDS/BELL.VOC.WAV is not in the package");
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(layer.label(), fmt::format("'second' 1.0.0 ({})", (mods / "second.zip").string()));
}

TEST(PackageLayer, FileEditedAfterTheScanFailsAndNeighboursStillRead) {
  TempDir dir;
  const auto root = kit::write_folder_mod(dir / "mods", "m", {{"mod.json", kit::manifest_json("mm")},
                                                               {"texts/en.json", "{}"}, {"texts/de.json", "{}"}});
  const PackageLayer layer(kit::read(root));
  dir.write("mods/m/texts/en.json", "{ }");
  // Starts non-empty, so that the check for an empty buffer shows that a failed read clears it.
  std::vector<std::uint8_t> out{1};
  EXPECT_EQ(layer.read("texts/en.json", out), "texts/en.json changed since the package was scanned (hash differs)");
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(layer.read("texts/de.json", out));
  EXPECT_EQ(text_of(out), "{}");
}

TEST(PackageLayer, PackageWithoutManifestHasQuestionMarkId) {
  Package p;
  p.location = "/mods/loose";
  // The package gets no manifest, so the id falls back to "?" and the label to the location alone.
  p.files.push_back({"a.txt", 1, std::string(64, '0')});
  const PackageLayer layer(p);
  EXPECT_EQ(layer.id(), "?");
  EXPECT_EQ(layer.label(), "(/mods/loose)");
  EXPECT_EQ(layer.files(), std::vector<std::string>{"a.txt"});
}

TEST(MountMods, UnusablePackagesAreSkippedWithAWarning) {
  Package broken = kit::package_of(kit::manifest_json("broken"));
  broken.errors.push_back({"mod.json", "bad"});
  Package bare;
  Package empty = kit::package_of(kit::manifest_json("empty"));
  Resolution r;
  // One case each: a package with errors, no package at all, a package without a manifest, and a
  // usable one that lists no files. The entries point at the locals above, which must outlive the
  // mount.
  r.load_order = {{&broken, "broken", {}}, {nullptr, "gone", {}}, {&bare, "bare", {}}, {&empty, "empty", {}}};
  vlk::testing::LogCapture log;
  content::Vfs vfs;
  mount_mods(vfs, r, content::kGameContent);
  ASSERT_EQ(vfs.size(), 1u);
  EXPECT_EQ(vfs.layer(0).id(), "empty");
  EXPECT_TRUE(vfs.layer(0).files().empty());
  for (const char* id : {"broken", "gone", "bare"}) {
    EXPECT_EQ(log.count(fmt::format("mod '{}' has no usable package; not mounted", id)), 1u) << id;
  }
}

}  // namespace
}  // namespace vlk::mods
