#include <vlk/texts/mod_text_checks.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/content/vfs.hpp>
#include <vlk/mods/mod_setup.hpp>
#include <vlk/testing/support.hpp>

#include "mod_kit.hpp"

namespace vlk::app {
namespace {

namespace kit = vlk::mods::kit;
using vlk::testing::TempDir;

// A 40-word message: more than four lines of the message box.
std::string long_message() {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "WORDS ";
  return text;
}

// The mods' English texts of one mod folder, loaded the way the program loads them.
mods::ModTexts load_texts(const TempDir& dir, const std::string& json) {
  kit::write_folder_mod(dir.path(), "words", {{"mod.json", kit::manifest_json("words")}, {"texts/en.json", json}});
  const mods::LoadedMods loaded(dir.path(), {});
  content::Vfs vfs;
  loaded.mount(vfs, content::kCosmeticContent);
  return mods::ModTexts::load(vfs, "en");
}

std::string texts_json() {
  return R"({"remake": {"bank_closed": "CLOSED TODAY.", "no_such_text": "X", "ok": "OKAY", "portal_cost": "%2 DM"},)"
         R"( "messages": {"DIALH.TXT/3": "FITS.", "DIALF.TXT/4": ")" +
         long_message() + R"(", "PNAME.TXT/5": ")" + long_message() + R"("}})";
}

TEST(ModTextChecks, RefusedEntriesAreRemovedWithTheirReasons) {
  const TempDir dir;
  mods::ModTexts texts = load_texts(dir, texts_json());
  ASSERT_TRUE(texts.rejections().empty());
  EXPECT_EQ(check_mod_texts(texts), 4u);

  std::vector<std::string> refused;
  for (const auto& r : texts.rejections()) refused.push_back(r.key + ": " + r.reason);
  const std::vector<std::string> expected = {
      "remake/no_such_text: no such text id (the list is in docs/modding/assets.md)",
      R"(remake/ok: "OKAY" has 4 characters, the built-in text at most 2)",
      "remake/portal_cost: placeholder %2 is not filled in for this text (it has %1)",
      "messages/DIALF.TXT/4: \"" + long_message() +
          "\" does not fit the message box (at most 4 lines of 32 characters)",
  };
  EXPECT_EQ(refused, expected);
  // What passed stays: the own text that fits, the short record and the speaker title of any length.
  ASSERT_EQ(texts.remake().size(), 1u);
  EXPECT_EQ(texts.remake().begin()->first, "bank_closed");
  EXPECT_EQ(check_mod_texts(texts), 0u);
  EXPECT_EQ(texts.rejections().size(), 4u);
}

TEST(ModTextChecks, RemakeOverridesKeepOnlyKnownIdsInGameText) {
  const TempDir dir;
  const mods::ModTexts texts = load_texts(dir, texts_json());
  // Unchecked: every known id comes through, the unknown key is skipped.
  const TextMap map = remake_overrides(texts);
  EXPECT_EQ(map, (TextMap{{Text::bank_closed, "CLOSED TODAY."}, {Text::ok, "OKAY"}, {Text::portal_cost, "%2 DM"}}));
}

TEST(ModTextChecks, CheckedOverridesPutInForceReachTheTexts) {
  const TempDir dir;
  mods::ModTexts texts = load_texts(dir, texts_json());
  (void)check_mod_texts(texts);
  set_text_overrides(Language::en, remake_overrides(texts));
  EXPECT_EQ(text(Text::bank_closed, Language::en), "CLOSED TODAY.");
  EXPECT_EQ(text(Text::ok, Language::en), "OK");
  EXPECT_EQ(text(Text::bank_closed, Language::de), to_game_text(builtin_text(Text::bank_closed, Language::de)));
  clear_text_overrides();
}

}  // namespace
}  // namespace vlk::app
