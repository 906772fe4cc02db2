// The HD art check of a package, with PNGs drawn by ImageMagick, in folder and zip packages.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <string>
#include <vector>

#include <vlk/mods/art_check.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "mod_kit.hpp"

namespace vlk::mods {
namespace {

using vlk::testing::shell_quote;
using vlk::testing::TempDir;

constexpr const char* kNotHdPath =
    "not an HD art path (expected hd/2x|3x|4x/pictures/<FILE>.png or hd/2x|3x|4x/sprites/T01..T08.X32/<0..63>.png)";

// A PNG written by `convert <args> png:<file>`, as bytes in a string.
std::string png(const TempDir& dir, const std::string& args) {
  // The same file is overwritten on each call. Callers hold the returned bytes and not the path,
  // so an earlier picture survives the next one.
  const auto out = dir / "made.png";
  // The arguments go to the shell as they are, so that it splits them; one with special characters
  // brings its own quotes, as 'rgba(255,0,0,0.5)' does below. The png: prefix fixes the output
  // format.
  vlk::testing::sh(fmt::format("convert {} png:{}", args, shell_quote(out.string())));
  return vlk::testing::read_text(out);
}

// The errors of check_hd_art for the files, read once as a folder and once as a zip; both must agree.
std::vector<PackageError> check(kit::Files files) {
  // The caller's list is taken by value because the manifest is added to it here; tests pass only
  // the files they are about. The folder and the zip get the same list, so a difference in the
  // results can come only from the kind of package.
  const TempDir dir;
  files.emplace_back("mod.json", kit::manifest_json("art"));
  const auto folder = kit::read(kit::write_folder_mod(dir / "mods", "art", files));
  const auto zip = kit::read(kit::write_zip_mod(dir / "mods", "art.zip", files));
  // Errors of reading the package are kept apart from errors of the art check: a file list that
  // does not even read would make the comparison below meaningless.
  for (const auto& e : folder.errors) ADD_FAILURE() << e.to_string();
  EXPECT_TRUE(zip.errors.empty());
  const auto from_folder = check_hd_art(folder, PackageLimits{});
  const auto from_zip = check_hd_art(zip, PackageLimits{});
  EXPECT_EQ(from_folder.size(), from_zip.size());
  // Stops at the shorter list, so that a difference in length, reported just above, does not read
  // past an end.
  for (std::size_t i = 0; i < std::min(from_folder.size(), from_zip.size()); ++i) {
    EXPECT_EQ(from_folder[i].file, from_zip[i].file);
    EXPECT_EQ(from_folder[i].message, from_zip[i].message);
  }
  return from_folder;
}

TEST(HdArtCheck, PackageWithoutHdFolderHasNoErrors) {
  TempDir dir;
  // "hdx" begins with the letters of "hd" but is another folder, so matching by prefix alone would
  // fail here.
  EXPECT_TRUE(check({{"texts/en.json", "{}"}, {"hdx/readme.txt", "x"}}).empty());
}

TEST(HdArtCheck, PathForms) {
  vlk::testing::require_tools({"convert"});
  TempDir dir;
  // The contents must pass the art check themselves, so that the path alone decides. 4 x 4 is a
  // multiple of 2, and the sprite's 96 is the width wanted at 3x, with 6 a multiple of 3.
  const std::string picture = png(dir, "-size 4x4 xc:red -type Palette");
  const std::string sprite = png(dir, "-size 96x6 xc:red -type Palette");
  struct Case {
    std::string path;
    const std::string* content;
    bool good;
  };
  const std::vector<Case> cases{
      {"hd/readme.txt", &picture, false},
      {"hd/2x/pictures/TITLE.png", &picture, true},
      {"hd/1x/pictures/A.png", &picture, false},
      {"hd/5x/pictures/A.png", &picture, false},
      {"hd/2x/pictures/sub/A.png", &picture, false},
      {"hd/3x/sprites/T08.X32/63.png", &sprite, true},
      {"hd/3x/sprites/T01.X32/0.png", &sprite, true},
      {"hd/3x/sprites/T08.X32/64.png", &sprite, false},
      {"hd/3x/sprites/T09.X32/1.png", &sprite, false},
      {"hd/3x/sprites/T01.X32/07.png", &sprite, false},
  };
  kit::Files files;
  // All cases go into one package, so a bad path must not keep the other files from being
  // examined.
  for (const Case& c : cases) files.emplace_back(c.path, *c.content);
  const auto errors = check(files);
  std::vector<std::string> expected;
  for (const Case& c : cases)
    if (!c.good) expected.push_back(c.path);
  std::vector<std::string> got;
  for (const PackageError& e : errors) {
    got.push_back(e.file);
    EXPECT_EQ(e.message, kNotHdPath) << e.file;
  }
  // Both lists are sorted, so the order of the errors does not matter here, but a path reported
  // twice or left out does.
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
  // Upper case is read like lower case (a package of its own: the two spellings would collide).
  EXPECT_TRUE(check({{"HD/2X/PICTURES/B.PNG", picture}}).empty());
  // The wrong scale is still refused in upper case: ignoring case must not loosen the rest of the
  // form.
  EXPECT_EQ(check({{"HD/1X/PICTURES/B.PNG", picture}}).size(), 1U);
}

TEST(HdArtCheck, PicturesAndSprites) {
  vlk::testing::require_tools({"convert"});
  TempDir dir;
  struct Case {
    const char* path;
    std::string convert_args;
    std::string message_prefix;  // empty: accepted
  };
  // Sizes are tied to the folder's scale: 7 is no multiple of 2, and 99 at 3x is not the 96 a
  // sprite needs. 2561 is no multiple of 4 either, yet the expected text is the one about the
  // pixel count, so that complaint has to come first.
  const std::vector<Case> cases{
      {"hd/2x/pictures/BIG.png", "-size 1280x960 xc:red -type Palette", ""},
      {"hd/4x/pictures/HUGE.png", "-size 2561x1920 xc:red -type Palette", "PNG: size 2561 x 1920 = 4917120 pixels"},
      {"hd/2x/pictures/GREY.png", "-size 8x8 gradient:black-white -colorspace Gray -depth 8 -type Grayscale",
       "greyscale PNG; HD art is indexed (colour type 3) with the reference palette or 8-bit RGB / RGBA"},
      {"hd/2x/pictures/HALF.png", "-size 8x8 xc:'rgba(255,0,0,0.5)' -define png:color-type=6",
       "pixel (0, 0) has alpha "},
      {"hd/2x/pictures/ODD.png", "-size 7x8 xc:red -type Palette", "size 7 x 8 is not a multiple of the scale 2"},
      {"hd/3x/sprites/T02.X32/5.png", "-size 96x48 xc:red -type Palette", ""},
      {"hd/3x/sprites/T02.X32/6.png", "-size 99x48 xc:red -type Palette", "width 99; a sprite at 3x is 96 pixels wide"},
  };
  kit::Files files;
  for (const Case& c : cases) files.emplace_back(c.path, png(dir, c.convert_args));
  files.emplace_back("hd/2x/pictures/TEXT.png", "not a picture");
  std::map<std::string, std::string> errors;
  // emplace reports false for a file already in the map, so this also checks that a file gets one
  // error at most.
  for (const PackageError& e : check(files)) EXPECT_TRUE(errors.emplace(e.file, e.message).second) << e.file;
  for (const Case& c : cases) {
    const auto found = errors.find(c.path);
    if (c.message_prefix.empty()) {
      // The streamed text is evaluated only when the expectation fails, which means an entry was
      // found; found->second is therefore never read at the end of the map.
      EXPECT_EQ(found, errors.end()) << c.path << ": " << found->second;
      continue;
    }
    ASSERT_NE(found, errors.end()) << c.path;
    EXPECT_TRUE(found->second.starts_with(c.message_prefix)) << c.path << ": " << found->second;
  }
  // Five of the cases have a message, and TEXT.png is the sixth. This must come before the lookups
  // with operator[] below, which would add an empty entry for a missing file and change the size.
  EXPECT_EQ(errors.size(), 6U);
  EXPECT_TRUE(errors["hd/2x/pictures/TEXT.png"].starts_with("PNG: ")) << errors["hd/2x/pictures/TEXT.png"];
  // The case above checks the text up to the alpha value and this line checks its end; the value
  // between them is left open.
  EXPECT_TRUE(errors["hd/2x/pictures/HALF.png"].ends_with("pictures are opaque (alpha 255 everywhere)"));
}

TEST(HdArtCheck, FileChangedSinceReadingGivesTheReadError) {
  vlk::testing::require_tools({"convert"});
  TempDir dir;
  const std::string picture = png(dir, "-size 4x4 xc:red -type Palette");
  const auto location = kit::write_folder_mod(dir / "mods", "art",
                                              {{"mod.json", kit::manifest_json("art")}, {"hd/2x/pictures/A.png", picture}});
  const Package package = kit::read(location);
  // Shows that the picture is accepted as first read, so the later error can come only from the
  // change.
  ASSERT_TRUE(check_hd_art(package, PackageLimits{}).empty());
  // The package object keeps what it learned at reading time, while the file on disk is now one
  // byte longer.
  dir.write("mods/art/hd/2x/pictures/A.png", picture + "x");
  std::vector<std::uint8_t> bytes;
  // The expected text is fetched from the reader itself, so the test demands that check_hd_art
  // passes it on unchanged without fixing its wording.
  const auto read_error = read_package_file(package, "hd/2x/pictures/A.png", bytes, PackageLimits{});
  ASSERT_TRUE(read_error.has_value());
  const auto errors = check_hd_art(package, PackageLimits{});
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_EQ(errors[0].file, "hd/2x/pictures/A.png");
  EXPECT_EQ(errors[0].message, *read_error);
}

}  // namespace
}  // namespace vlk::mods
