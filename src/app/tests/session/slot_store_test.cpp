// Save slots: folder names, SLOT.JSON, THUMB.PNG, time stamps, the short money text, atomic
// writing with its repair, the autosave rotation, and a running game saved into slots and loaded
// back.
#include <vlk/app/save_store/slot_folders.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <vlk/app/session/game_session.hpp>
#include <vlk/content/png_decode.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/indexed_image.hpp>
#include <vlk/formats/png.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/testing/as_user.hpp>
#include <vlk/testing/support.hpp>

#include "session_kit.hpp"

namespace vlk::app {
namespace {

namespace kit = session_kit;
namespace fs = std::filesystem;

// Sets TZ for one test and puts the earlier value back.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (old_) ::setenv("TZ", old_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

std::string sha(const fs::path& folder) {
  return testing::run("cd " + testing::shell_quote(folder.string()) + " && find . -type f | sort | xargs sha256sum").out;
}

formats::Palette grey_palette() {
  formats::Palette p;
  for (std::size_t i = 0; i < p.colors.size(); ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    p.colors[i] = {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2)};
  }
  return p;
}

// Writes the file with its missing folders.
void put(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  testing::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A writer that fakes a save folder with an AV.DAT holding `text`.
SlotWriter fake_writer(std::string text) {
  return [text](const fs::path& folder) {
    put(folder / "AV.DAT", text);
    return save::IoReport{};
  };
}

// A writer that copies the save folder `save` (one real save of the fixture game).
SlotWriter copy_writer(fs::path save) {
  return [save](const fs::path& folder) {
    fs::copy(save, folder, fs::copy_options::recursive);
    return save::IoReport{};
  };
}

SlotMeta meta_of(std::string label, std::uint64_t sequence = 0) {
  return SlotMeta{std::move(label), "MAP01", 123456, "2026-12-14T21:56:07Z", sequence};
}

TEST(SlotPath, NamesOfTheThreeKinds) {
  const UserDirs dirs = user_dirs_at("/u", false);
  EXPECT_EQ(slot_path(dirs, {SlotKind::player, 7}), fs::path("/u/saves/SAV07"));
  EXPECT_EQ(slot_path(dirs, {SlotKind::autosave, 3}), fs::path("/u/saves/AUTO03"));
  EXPECT_EQ(slot_path(dirs, {SlotKind::quick, 9}), fs::path("/u/saves/QUICK"));
}

TEST(SlotMetaJson, WritesTheEightLinesThatJqReproduces) {
  const std::string text = slot_meta_to_json(SlotMeta{"BAHN", "MAP01", 123456, "2026-12-14T21:56:07Z", 0});
  EXPECT_EQ(text,
            "{\n  \"version\": 2,\n  \"label\": \"BAHN\",\n  \"map_name\": \"MAP01\",\n  \"company_value\": 123456,\n"
            "  \"saved_at\": \"2026-12-14T21:56:07Z\",\n  \"sequence\": 0\n}\n");
  if (!testing::have_tool("jq")) GTEST_SKIP() << "jq missing";
  const testing::TempDir tmp;
  const fs::path file = tmp.write("SLOT.JSON", text);
  const std::string q = testing::shell_quote(file.string());
  EXPECT_EQ(testing::run("jq -r 'keys_unsorted|join(\",\")' " + q).out,
            "version,label,map_name,company_value,saved_at,sequence\n");
  EXPECT_EQ(testing::run("jq --indent 2 . " + q).out, text);
  const SlotMeta big{"x", "y", -9223372036854775807 - 1, "z", 18446744073709551615u};
  EXPECT_EQ(slot_meta_from_json(slot_meta_to_json(big)), big);
}

// Label and map name are written as UTF-8 and read back as the game's codes; a version 1 file
// (or one without a version) holds the game's codes themselves.
TEST(SlotMetaJson, TextsAreUtf8AndOlderFilesReadAsTheyAre) {
  const std::string label = "ZWEI ST\x66" "DTE \x68" "BER";  // the game's codes of Ä and Ü
  const SlotMeta meta{label, "GR\x67\x69" "E", 1, "", 0};
  const std::string text = slot_meta_to_json(meta);
  EXPECT_NE(text.find("\"label\": \"ZWEI STÄDTE ÜBER\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"map_name\": \"GRÖßE\""), std::string::npos) << text;
  EXPECT_EQ(slot_meta_from_json(text), meta);
  for (const char* version : {R"("version":1,)", ""}) {
    SCOPED_TRACE(version);
    const auto old = slot_meta_from_json(fmt::format(R"({{{}"label":"ZWEI STfDTE hBER","map_name":"ab"}})", version));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->label, label);
    EXPECT_EQ(old->map_name, "ab");
  }
  // Twenty characters of the game are kept, however many bytes their UTF-8 takes.
  EXPECT_EQ(slot_meta_from_json(R"({"version":2,"label":")" + std::string(12, 'A') + "ÄÄÄÄÄÄÄÄÄÄ\"}")->label,
            std::string(12, 'A') + std::string(8, '\x66'));
}

TEST(SlotMetaJson, ReadingTable) {
  struct Case {
    const char* text;
    std::optional<SlotMeta> want;
  };
  const std::string thirty(30, 'L');
  const std::vector<Case> cases = {
      {R"({"label":")" "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLL" R"(","map_name":"AB","sequence":-5,"company_value":7})",
       SlotMeta{thirty.substr(0, 20), "AB", 7, "", 0}},
      {R"({"company_value":1.5,"sequence":3,"saved_at":"when"})", SlotMeta{"", "", 0, "when", 3}},
      {R"({"company_value":"abc","label":5,"version":"x"})", SlotMeta{}},
      {R"({"label":"no version","company_value":-12})", SlotMeta{"no version", "", -12, "", 0}},
      // The sequence is read over the whole unsigned range it is written in, and nothing beyond.
      {R"({"sequence":9223372036854775807})", SlotMeta{"", "", 0, "", 9223372036854775807u}},
      {R"({"sequence":9223372036854775808})", SlotMeta{"", "", 0, "", 9223372036854775808u}},
      {R"({"sequence":18446744073709551615})", SlotMeta{"", "", 0, "", 18446744073709551615u}},
      {R"({"sequence":18446744073709551616})", SlotMeta{"", "", 0, "", 0}},
      {R"({"sequence":-9223372036854775808})", SlotMeta{"", "", 0, "", 0}},
      {R"({"sequence":3.0})", SlotMeta{"", "", 0, "", 0}},
      {R"({"sequence":"7"})", SlotMeta{"", "", 0, "", 0}},
      {R"([1,2])", std::nullopt},
      {"42", std::nullopt},
      {R"({"label":)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(slot_meta_from_json(c.text), c.want);
  }
}

TEST(SlotMetaFile, SizeLimitAndMissingFile) {
  const testing::TempDir tmp;
  EXPECT_FALSE(read_slot_meta(tmp.path()));
  const std::string head = R"({"label":"Big","pad":")";
  const std::string tail = "\"}";
  const testing::LogSetting levels("app=debug", log::Level::debug);
  for (const std::size_t size : {std::size_t{65536}, std::size_t{65537}}) {
    SCOPED_TRACE(size);
    tmp.write("SLOT.JSON", head + std::string(size - head.size() - tail.size(), 'p') + tail);
    const testing::LogCapture log;
    const auto meta = read_slot_meta(tmp.path());
    const std::string warning = fmt::format("{}: SLOT.JSON has {} bytes; ignored", log::path_str(tmp.path()), size);
    EXPECT_EQ(meta.has_value(), size == 65536);
    EXPECT_EQ(log.count(warning), size == 65536 ? 0u : 1u);
  }
  tmp.write("SLOT.JSON", "{broken");
  const testing::LogCapture log;
  EXPECT_FALSE(read_slot_meta(tmp.path()));
  EXPECT_EQ(log.count("SLOT.JSON not readable: JSON 1:"), 1u);
}

TEST(SlotThumbnail, SamplesEverySecondPixelAndReadsBackScaled) {
  std::vector<std::pair<int, int>> calls;
  const formats::Palette palette = grey_palette();
  // The colour index names the point, so the pixels can be traced back to their source.
  const auto png = make_thumbnail_png(
      [&](std::int32_t x, std::int32_t y) {
        calls.emplace_back(x, y);
        return static_cast<std::uint8_t>(x + y * 3);
      },
      palette);
  ASSERT_EQ(calls.size(), 3840u);
  EXPECT_EQ(calls[0], std::make_pair(0, 6));
  EXPECT_EQ(calls[1], std::make_pair(2, 6));
  EXPECT_EQ(calls[63], std::make_pair(126, 6));
  EXPECT_EQ(calls[64], std::make_pair(0, 8));
  EXPECT_EQ(calls.back(), std::make_pair(126, 124));

  const auto decoded = content::decode_png(png, "thumb", {64, 60, 3840});
  ASSERT_EQ(decoded.color_type, 6);
  for (std::size_t i = 3; i < decoded.rgba.size(); i += 4) ASSERT_EQ(decoded.rgba[i], 255) << i;

  const testing::TempDir tmp;
  tmp.write("THUMB.PNG", png);
  if (testing::have_tool("pngcheck")) {
    EXPECT_NE(testing::run("pngcheck " + testing::shell_quote((tmp / "THUMB.PNG").string())).out.find("(64x60, 32-bit RGB+alpha"),
              std::string::npos);
  }
  const ThumbRgb thumb = read_thumbnail(tmp.path(), 24, 16);
  ASSERT_EQ(thumb.width, 24u);
  ASSERT_EQ(thumb.height, 16u);
  ASSERT_EQ(thumb.rgb.size(), 24u * 16u * 3u);
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 24; ++x) {
      const int sx = static_cast<int>(x * 64 / 24) * 2;       // source column of the thumbnail pixel
      const int sy = 6 + static_cast<int>(y * 60 / 16) * 2;   // source row
      const formats::Rgb want = palette.colors[static_cast<std::uint8_t>(sx + sy * 3)];
      const std::size_t at = (y * 24 + x) * 3;
      ASSERT_EQ((formats::Rgb{thumb.rgb[at], thumb.rgb[at + 1], thumb.rgb[at + 2]}), want) << x << "," << y;
    }
  }
  EXPECT_THROW(make_thumbnail_png({}, palette), std::invalid_argument);
}

TEST(SlotThumbnail, UnusableFilesGiveTheEmptyResult) {
  const testing::TempDir tmp;
  const formats::Palette palette = grey_palette();
  const testing::LogSetting levels("app=debug", log::Level::debug);
  const std::string folder = log::path_str(tmp.path());
  EXPECT_TRUE(read_thumbnail(tmp.path(), 24, 16).rgb.empty());  // no file

  tmp.write("THUMB.PNG", make_thumbnail_png([](std::int32_t, std::int32_t) { return std::uint8_t{1}; }, palette));
  EXPECT_EQ(read_thumbnail(tmp.path(), 0, 16).width, 0u);
  EXPECT_TRUE(read_thumbnail(tmp.path(), 24, 0).rgb.empty());

  const formats::IndexedImage indexed{64, 60, std::vector<std::uint8_t>(64 * 60, 3)};
  tmp.write("THUMB.PNG", formats::encode_png_indexed(indexed, palette));
  {
    const testing::LogCapture log;
    EXPECT_TRUE(read_thumbnail(tmp.path(), 24, 16).rgb.empty());
    EXPECT_EQ(log.count(folder + ": thumbnail is not a true-colour 64x60 picture; ignored"), 1u);
  }
  tmp.write("THUMB.PNG", formats::encode_png_rgba(32, 30, std::vector<std::uint8_t>(32 * 30 * 4, 7)));
  {
    const testing::LogCapture log;
    EXPECT_TRUE(read_thumbnail(tmp.path(), 24, 16).rgb.empty());
    EXPECT_EQ(log.count(folder + ": thumbnail not readable: "), 1u);
  }
}

// THUMB.PNG and SLOT.JSON are read only as regular files within their limits: a folder, a pipe
// or a link in their place gives no picture and no record, and neither blocks nor throws.
TEST(SlotThumbnail, FilesThatAreNoFilesGiveNothing) {
  const formats::Palette palette = grey_palette();
  const auto png = make_thumbnail_png([](std::int32_t, std::int32_t) { return std::uint8_t{1}; }, palette);
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Case> cases{
      {"folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"link to a good file",
       [&](const fs::path& p) {
         testing::write_file(p.parent_path() / "good", png);
         fs::create_symlink(p.parent_path() / "good", p);
       }},
      {"too large", [&](const fs::path& p) {
         testing::write_file(p, png);
         fs::resize_file(p, kThumbSizeLimit + 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir tmp;
    c.make(tmp / "THUMB.PNG");
    c.make(tmp / "SLOT.JSON");
    const testing::ChildResult child = testing::run_in_child(
        [&] {
          const bool right = read_thumbnail(tmp.path(), 24, 16).rgb.empty() && !read_slot_meta(tmp.path());
          std::_Exit(right ? 0 : 1);
        },
        20);
    EXPECT_TRUE(child.exited && child.exit_code == 0) << child.err;
  }
}

// The lists read a slot whose interrupted write left only "<slot>.old" from there, without
// repairing anything; the repair before loading or writing puts it back.
TEST(SlotRecover, ListsReadTheOldFolderOfAnInterruptedWrite) {
  const testing::TempDir tmp;
  const fs::path slot = tmp / "SAV03";
  EXPECT_EQ(slot_folder_to_read(slot), slot);
  fs::create_directories(tmp / "SAV03.old");
  EXPECT_EQ(slot_folder_to_read(slot), tmp / "SAV03.old");
  EXPECT_FALSE(fs::exists(slot));
  fs::create_directories(slot);
  EXPECT_EQ(slot_folder_to_read(slot), slot);
}

TEST(SlotTimestamp, UtcStampIsNowAndLocalStampsFollowTheZone) {
  const std::string now = utc_timestamp();
  ASSERT_TRUE(testing::matches_pattern(now, "{n}-{n}-{n}T{n}:{n}:{n}Z")) << now;
  const std::string date = testing::run("date -u +%FT%TZ").out;
  ASSERT_FALSE(date.empty());
  const auto seconds = [](const std::string& s) {
    std::tm tm{};
    ::strptime(s.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
    return ::timegm(&tm);
  };
  EXPECT_LE(std::llabs(static_cast<long long>(seconds(now) - seconds(date))), 5);

  {
    const TimeZone zone("Europe/Berlin");
    EXPECT_EQ(local_timestamp("2026-12-14T21:56:07Z"), "2026-12-14 22:56:07");
    std::mt19937_64 rng(62);
    std::uniform_int_distribution<long long> pick(0, 4102444800LL);  // 1970 .. 2100
    for (int i = 0; i < 8; ++i) {
      const auto t = static_cast<std::time_t>(pick(rng));
      std::tm tm{};
      ::gmtime_r(&t, &tm);
      const std::string stamp = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                                            tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
      const std::string want =
          testing::run("TZ=Europe/Berlin date -d " + stamp + " '+%F %T'").out;
      EXPECT_EQ(local_timestamp(stamp) + "\n", want) << stamp;
    }
  }
  const TimeZone zone("UTC");
  EXPECT_EQ(local_timestamp("2026-02-30T12:00:00Z"), "2026-03-02 12:00:00");
  EXPECT_EQ(local_timestamp("1969-12-31T23:59:60Z"), "1970-01-01 00:00:00");
  for (const char* bad : {"2026-12-14 21:56:07Z", "2026-13-01T00:00:00Z", "2026-12-14T24:00:00Z",
                          "2026-12-14T21:56:07Z ", "2026-12-00T21:56:07Z", "2026-1x-14T21:56:07Z",
                          "2026-12--4T21:56:07Z", ""}) {
    EXPECT_EQ(local_timestamp(bad), "") << bad;
  }
}

TEST(SlotWrite, FirstWriteThenReplaceWithoutOld) {
  const testing::TempDir tmp;
  const fs::path slot = tmp / "saves" / "SAV03";
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  std::vector<fs::path> written_to;
  const SlotWriter writer = [&](const fs::path& folder) {
    written_to.push_back(folder);
    // The old save is still in place while the new one is written.
    EXPECT_FALSE(fs::exists(tmp / "saves" / "SAV03.old"));
    return fake_writer("one")(folder);
  };
  const std::vector<std::uint8_t> thumb{1, 2, 3};
  ASSERT_TRUE(write_slot_atomic(slot, writer, meta_of("First"), thumb));
  // The staging folder carries this process's id and start time.
  EXPECT_EQ(written_to, std::vector<fs::path>{files::staging_path(slot, "new", 0)});
  EXPECT_TRUE(written_to[0].filename().string().starts_with(".SAV03.new-" + files::this_process().text() + "-"));
  EXPECT_EQ(log.count("save written atomically to " + log::path_str(slot)), 1u);
  EXPECT_EQ(testing::read_text(slot / "AV.DAT"), "one");
  EXPECT_EQ(read_slot_meta(slot)->label, "First");
  EXPECT_EQ(testing::read_file(slot / "THUMB.PNG"), thumb);

  // A trailing separator names the same slot; an empty thumbnail drops the old one.
  ASSERT_TRUE(write_slot_atomic(tmp / "saves" / "SAV03" / "", fake_writer("two"), meta_of("Second"), {}));
  EXPECT_EQ(testing::read_text(slot / "AV.DAT"), "two");
  EXPECT_EQ(read_slot_meta(slot)->label, "Second");
  EXPECT_FALSE(fs::exists(slot / "THUMB.PNG"));
  EXPECT_EQ(testing::files_in(tmp / "saves", "", "").size(), 1u);

  // Without a record (a Classic save) neither SLOT.JSON nor THUMB.PNG is written.
  ASSERT_TRUE(write_slot_atomic(slot, fake_writer("three"), std::nullopt, thumb));
  EXPECT_EQ(testing::read_text(slot / "AV.DAT"), "three");
  EXPECT_FALSE(fs::exists(slot / "SLOT.JSON"));
  EXPECT_FALSE(fs::exists(slot / "THUMB.PNG"));
}

TEST(SlotWrite, FailuresKeepThePreviousSave) {
  const testing::TempDir tmp;
  const fs::path slot = tmp / "SAV03";
  ASSERT_TRUE(write_slot_atomic(slot, fake_writer("good"), meta_of("Good"), std::vector<std::uint8_t>{9}));
  const std::string before = sha(slot);
  const testing::LogSetting levels("app=info", log::Level::info);

  struct Case {
    const char* name;
    SlotWriter writer;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"one issue",
       [](const fs::path& folder) {
         testing::write_file(folder / "AV.DAT", {1, 2});
         save::IoReport report;
         report.issues.push_back(save::FileIssue{"AT.DAT", save::IssueKind::unreadable, 0, 0, "disk full", {}});
         return report;
       },
       "AT.DAT: disk full"},
      {"SLOT.JSON blocked",
       [](const fs::path& folder) {
         fs::create_directories(folder / "SLOT.JSON" / "x");
         return save::IoReport{};
       },
       "cannot write SLOT.JSON: a folder, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::LogCapture log;
    std::string error;
    EXPECT_FALSE(write_slot_atomic(slot, c.writer, meta_of("Bad"), {}, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(log.count("save to " + log::path_str(slot) + " failed: " + c.error), 1u);
    EXPECT_EQ(sha(slot), before);
    EXPECT_EQ(testing::files_in(tmp.path(), "", "").size(), 1u);  // nothing staged is left
  }

  // The new folder cannot be made: a file stands in the way of the slot's parent.
  tmp.write("file", std::string_view("x"));
  std::string error;
  EXPECT_FALSE(write_slot_atomic(tmp / "file" / "SAV01", fake_writer("x"), meta_of("x"), {}, &error));
  EXPECT_EQ(error, "cannot create the new save beside " + log::path_str(tmp / "file" / "SAV01") + ": Not a directory");
}

// What the player put into a slot folder (notes, a link, a folder) goes with the previous save
// when the slot is written again, and the log names each entry; the save's own files, in any
// letter case, and a thumbnail that the new save lacks go unnamed.
TEST(SlotWrite, EntriesThePlayerPutIntoTheSlotAreNamedWhenTheyGo) {
  const testing::TempDir tmp;
  const fs::path slot = tmp / "SAV02";
  ASSERT_TRUE(write_slot_atomic(slot, fake_writer("first"), meta_of("First"), std::vector<std::uint8_t>{1}));
  put(slot / "notes.txt", "my plan");
  fs::create_symlink("/etc/hostname", slot / "link");
  put(slot / "mine" / "a.txt", "a");
  fs::rename(slot / "AV.DAT", slot / "av.dat");
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  ASSERT_TRUE(write_slot_atomic(slot, fake_writer("second"), meta_of("Second"), {}));
  const std::string head = "save slot " + log::path_str(slot) + ": the ";
  const std::string tail = " in it is no part of a save and went with the previous save";
  EXPECT_EQ(log.count(head + "file 'notes.txt'" + tail), 1u);
  EXPECT_EQ(log.count(head + "symbolic link 'link'" + tail), 1u);
  EXPECT_EQ(log.count(head + "folder 'mine'" + tail), 1u);
  EXPECT_EQ(log.count(tail), 3u);
  EXPECT_EQ(testing::files_in(slot, "", ""), (std::vector<fs::path>{slot / "AV.DAT", slot / "SLOT.JSON"}));
  EXPECT_TRUE(fs::exists("/etc/hostname"));
}

// A Classic save over a Modern one: the slot's Modern files (SLOT.JSON, THUMB.PNG) and the save
// set's own files that the new save lacks (its marker) go with the previous save unnamed; only
// what the player put there is named.
TEST(SlotWrite, ClassicSaveOverAModernOneNamesOnlyWhatIsNoPartOfASave) {
  const testing::TempDir tmp;
  const fs::path slot = tmp / "SAV05";
  ASSERT_TRUE(write_slot_atomic(slot, fake_writer("modern"), meta_of("Modern"), std::vector<std::uint8_t>{1}));
  ASSERT_TRUE(fs::exists(slot / "SLOT.JSON"));
  ASSERT_TRUE(fs::exists(slot / "THUMB.PNG"));
  put(slot / "SAV", "marker");
  put(slot / "notes.txt", "my plan");
  const testing::LogCapture log;
  ASSERT_TRUE(write_slot_atomic(slot, fake_writer("classic"), std::nullopt, {}));
  const std::string tail = " in it is no part of a save and went with the previous save";
  EXPECT_EQ(log.count("save slot " + log::path_str(slot) + ": the file 'notes.txt'" + tail), 1u);
  EXPECT_EQ(log.count(tail), 1u);
  EXPECT_EQ(testing::files_in(slot, "", ""), std::vector<fs::path>{slot / "AV.DAT"});
}

// A save's messages name the slot, never the hidden folder that it is written into: the line of
// a save written, and the lines and error text of one that a file-size limit stops.
TEST(SlotWrite, MessagesNameTheSlotNotItsStagingFolder) {
  const testing::TempDir tmp;
  const UserDirs dirs = user_dirs_at(tmp.path(), false);
  const auto s = kit::new_game();
  const SlotWriter writer = [&](const fs::path& folder) { return s->save(folder); };
  const fs::path slot = slot_path(dirs, {SlotKind::player, 1});
  const testing::LogSetting levels("app=info,save=info", log::Level::info);
  const auto staged = [](const std::vector<std::string>& lines) {
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.find(".SAV01.new-") != std::string::npos; });
  };
  {
    const testing::LogCapture log;
    ASSERT_TRUE(write_slot_atomic(slot, writer, meta_of("One"), {}));
    EXPECT_EQ(log.count("' to " + log::path_str(slot) + ": "), 1u);  // saved '<name>' to <slot>: <date>
    EXPECT_EQ(staged(log.lines()), 0);
  }
  const auto child = testing::run_in_child([&] {
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit");
    const testing::LogCapture log;
    std::string error;
    const auto fail = [&](const std::string& what) {
      std::string text = what + "\nerror: " + error + "\n";
      for (const std::string& line : log.lines()) text += line + "\n";
      std::fprintf(stderr, "%s", text.c_str());
      throw std::runtime_error(what);
    };
    if (write_slot_atomic(slot, writer, meta_of("Two"), {}, &error)) fail("written");
    if (error.find(".SAV01.new-") != std::string::npos || error.find("File too large") == std::string::npos) {
      fail("the error text");
    }
    if (log.count(": cannot write in '" + log::path_str(slot) + "': " + log::path_str(slot) + "/") == 0) {
      fail("no line names the slot");
    }
    if (staged(log.lines()) != 0) fail("a line names the staging folder");
  });
  ASSERT_TRUE(child.exited) << child.err;
  EXPECT_EQ(child.exit_code, 0) << child.err;
}

TEST(SlotWrite, ThumbnailThatCannotBeWrittenCostsOnlyTheThumbnail) {
  const testing::TempDir tmp;
  const fs::path slot = tmp / "QUICK";
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  const SlotWriter writer = [](const fs::path& folder) {
    fs::create_directories(folder / "THUMB.PNG" / "x");
    testing::write_file(folder / "AV.DAT", {1});
    return save::IoReport{};
  };
  ASSERT_TRUE(write_slot_atomic(slot, writer, meta_of(""), std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(log.count("save to " + log::path_str(slot) + ": no thumbnail: "), 1u);
  EXPECT_TRUE(read_slot_meta(slot).has_value());
}

TEST(SlotRecover, FourSituations) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const std::string undone = "an interrupted write was undone (the previous save is back)";
  const std::string removed = "a leftover half-written folder was removed";
  struct Case {
    const char* name;
    bool slot, new_, old;
    bool repaired;
    const char* slot_after;  // AV.DAT text of the slot afterwards, empty: no slot
    bool old_after;
    const char* log;
  };
  const std::vector<Case> cases = {
      {"normal", true, false, false, false, "slot", false, nullptr},
      {"old moved aside", false, false, true, true, "old", false, "undone"},
      {"old moved aside with new", false, true, true, true, "old", false, "both"},
      {"stopped before complete", true, true, false, true, "slot", false, "removed"},
      {"new in place, old not removed", true, false, true, false, "slot", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir tmp;
    const fs::path slot = tmp / "SAV03";
    if (c.slot) put(slot / "AV.DAT", "slot");
    if (c.new_) put(tmp / "SAV03.new" / "AV.DAT", "new");
    if (c.old) put(tmp / "SAV03.old" / "AV.DAT", "old");
    const testing::LogCapture log;
    EXPECT_EQ(recover_slot(slot), c.repaired);
    EXPECT_EQ(testing::read_text(slot / "AV.DAT"), c.slot_after);
    EXPECT_FALSE(fs::exists(tmp / "SAV03.new"));
    EXPECT_EQ(fs::exists(tmp / "SAV03.old"), c.old_after);
    const std::string prefix = "save slot " + log::path_str(slot) + ": ";
    const std::string what = c.log == nullptr ? "" : c.log;
    EXPECT_EQ(log.count(prefix + undone), what == "undone" || what == "both" ? 1u : 0u);
    EXPECT_EQ(log.count(prefix + removed), what == "removed" || what == "both" ? 1u : 0u);
  }
}

// A leftover that cannot be removed (it holds a folder that this user may not change) is logged
// as what it is and counts for no repair: in the repair of a slot, and in the write that removes
// an earlier release's old save beside it. Once it can go, the next repair removes it.
TEST(SlotRecover, LeftoverThatCannotBeRemovedIsLoggedAndCountsForNoRepair) {
  const testing::TempDir tmp;
  const testing::LogSetting levels("app=info", log::Level::info);
  const fs::path slot = tmp / "SAV03";
  put(slot / "AV.DAT", "slot");
  put(tmp / "SAV03.new/locked/AV.DAT", "half");
  put(tmp / "SAV03.old/locked/AV.DAT", "older");
  testing::give_to_ordinary_user(tmp.path());
  testing::as_ordinary_user([&] {
    const auto lock = [&](fs::perms bits) {
      for (const char* name : {"SAV03.new/locked", "SAV03.old/locked"}) fs::permissions(tmp / name, bits);
    };
    lock(fs::perms::owner_read | fs::perms::owner_exec);
    const std::string prefix = "save slot " + log::path_str(slot) + ": ";
    {
      const testing::LogCapture log;
      EXPECT_FALSE(recover_slot(slot));
      EXPECT_EQ(log.count(prefix + "a leftover half-written folder was removed"), 0u);
      EXPECT_EQ(log.count(prefix + "the leftover folder " + log::path_str(tmp / "SAV03.new") + " cannot be removed: "),
                1u);
      EXPECT_TRUE(fs::exists(tmp / "SAV03.new/locked/AV.DAT"));
    }
    {
      const testing::LogCapture log;
      std::string error;
      EXPECT_TRUE(write_slot_atomic(slot, fake_writer("new"), meta_of("New"), {}, &error)) << error;
      EXPECT_EQ(testing::read_text(slot / "AV.DAT"), "new");
      const std::string old = prefix + "the previous save " + log::path_str(tmp / "SAV03.old") +
                              " that an earlier write left beside it ";
      EXPECT_EQ(log.count(old + "was removed"), 0u);
      EXPECT_EQ(log.count(old + "cannot be removed: "), 1u);
      EXPECT_TRUE(fs::exists(tmp / "SAV03.old/locked/AV.DAT"));
    }
    lock(fs::perms::owner_all);
    const testing::LogCapture log;
    EXPECT_TRUE(recover_slot(slot));
    EXPECT_EQ(log.count(prefix + "a leftover half-written folder was removed"), 1u);
    EXPECT_FALSE(fs::exists(tmp / "SAV03.new"));
  });
}

TEST(SlotRecover, WriteAfterAnInterruptedWriteKeepsTheLastGoodSave) {
  // A write that stopped after moving the old save aside: the next write of the slot restores
  // it first, and a writer that fails then leaves exactly that save.
  const testing::TempDir tmp;
  const fs::path slot = tmp / "SAV03";
  ASSERT_TRUE(write_slot_atomic(slot, fake_writer("good"), meta_of("Good"), {}));
  fs::rename(slot, tmp / "SAV03.old");
  put(tmp / "SAV03.new" / "AV.DAT", "half");
  const SlotWriter failing = [](const fs::path&) {
    save::IoReport report;
    report.issues.push_back(save::FileIssue{"AV.DAT", save::IssueKind::unreadable, 0, 0, "no space", {}});
    return report;
  };
  EXPECT_FALSE(write_slot_atomic(slot, failing, meta_of("Bad"), {}));
  EXPECT_EQ(testing::read_text(slot / "AV.DAT"), "good");
  EXPECT_EQ(read_slot_meta(slot)->label, "Good");
  EXPECT_EQ(testing::files_in(tmp.path(), "", "").size(), 1u);
}

// A child process that sleeps until it is killed, or one that is already gone; killed and reaped
// at the end.
class OtherProcess {
 public:
  explicit OtherProcess(bool live) {
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (live) ::pause();
      std::_Exit(0);
    }
    if (!live) reap();
  }
  ~OtherProcess() { reap(); }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;
  pid_t pid() const { return pid_; }
  void reap() {
    if (reaped_ || pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    reaped_ = true;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// The staging folders carry the id of the process that writes: the repair removes or puts back
// only those of processes that are gone (or its own), never another running program's.
TEST(SlotRecover, StagingFoldersOfRunningProcessesAreLeftAlone) {
  OtherProcess live(true);
  OtherProcess gone(false);
  ASSERT_GT(live.pid(), 0);
  ASSERT_GT(gone.pid(), 0);
  struct Case {
    const char* name;
    bool slot;
    const char* word;  // "new" or "old"
    pid_t pid;
    bool repaired;
    bool staging_after;
    const char* slot_after;  // AV.DAT text of the slot afterwards, empty: no slot
  };
  const std::vector<Case> cases = {
      {"new of a running process", true, "new", live.pid(), false, true, "slot"},
      {"new of a gone process", true, "new", gone.pid(), true, false, "slot"},
      {"new of this process", true, "new", ::getpid(), true, false, "slot"},
      {"old of a running process", true, "old", live.pid(), false, true, "slot"},
      {"old of a gone process", true, "old", gone.pid(), true, false, "slot"},
      {"old moved aside by a running process", false, "old", live.pid(), false, true, ""},
      {"old moved aside by a gone process", false, "old", gone.pid(), true, false, "staged"},
      {"new alone of a gone process", false, "new", gone.pid(), true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir tmp;
    const fs::path slot = tmp / "SAV03";
    const fs::path staging = tmp / fmt::format(".SAV03.{}-{}-0", c.word, c.pid);
    if (c.slot) put(slot / "AV.DAT", "slot");
    put(staging / "AV.DAT", "staged");
    EXPECT_EQ(recover_slot(slot), c.repaired);
    EXPECT_EQ(fs::exists(staging), c.staging_after);
    EXPECT_EQ(fs::exists(slot / "AV.DAT") ? testing::read_text(slot / "AV.DAT") : "", c.slot_after);
    if (c.staging_after && !c.slot) {
      EXPECT_EQ(slot_folder_to_read(slot), slot);
    }
  }
  // Names that only look alike are no staging folders.
  const testing::TempDir tmp;
  for (const std::string name : {".SAV03.new-x-0", ".SAV03.new--0", ".SAV030.new-1-0", ".SAV03.old-99999999999-0"}) {
    put(tmp / name / "AV.DAT", "other");
  }
  EXPECT_FALSE(recover_slot(tmp / "SAV03"));
  EXPECT_EQ(testing::files_in(tmp.path(), "", "").size(), 4u);
}

// A writer stopped while it wrote a slot's files in place leaves its temporary file inside the
// slot folder: the start's sweep of the saves folder removes it from every slot (never through a
// link in the saves folder, and never a running writer's), and so does the slot's next write,
// which names it nowhere.
TEST(SlotRecover, DeadWritersTemporaryFilesInsideASlotGoAtStartAndWithTheNextWrite) {
  const testing::TempDir tmp;
  const fs::path saves = tmp / "saves";
  files::ProcessStamp dead = files::this_process();
  {
    OtherProcess gone(false);
    dead.pid = gone.pid();
  }
  const std::string dead_temp = ".velkor-" + dead.text() + "-0.tmp";
  const std::string live_temp = ".velkor-" + files::this_process().text() + "-1.tmp";
  put(saves / "SAV01" / "AV.DAT", "one");
  put(saves / "SAV01" / dead_temp, "half");
  put(saves / "AUTO02" / dead_temp, "half");
  put(saves / "AUTO02" / live_temp, "being written");
  put(tmp / "elsewhere" / dead_temp, "not the saves folder's");
  fs::create_directory_symlink(tmp / "elsewhere", saves / "SAV09");
  sweep_slot_leftovers(saves);
  EXPECT_FALSE(fs::exists(saves / "SAV01" / dead_temp));
  EXPECT_TRUE(fs::exists(saves / "SAV01" / "AV.DAT"));
  EXPECT_FALSE(fs::exists(saves / "AUTO02" / dead_temp));
  EXPECT_TRUE(fs::exists(saves / "AUTO02" / live_temp));
  EXPECT_TRUE(fs::exists(tmp / "elsewhere" / dead_temp));

  put(saves / "SAV01" / dead_temp, "half again");
  const testing::LogCapture log;
  ASSERT_TRUE(write_slot_atomic(saves / "SAV01", fake_writer("two"), meta_of("Two"), {}));
  EXPECT_EQ(log.count("no part of a save"), 0u);
  EXPECT_EQ(testing::files_in(saves / "SAV01", "", ""),
            (std::vector<fs::path>{saves / "SAV01" / "AV.DAT", saves / "SAV01" / "SLOT.JSON"}));
  EXPECT_EQ(testing::files_in(saves, "", ""), (std::vector<fs::path>{saves / "AUTO02", saves / "SAV01", saves / "SAV09"}));
}

// Two programs write the same slot at once: the second one's repair leaves the first one's
// folder in the making alone, and both saves succeed (the later one stays in the slot).
TEST(SlotWrite, TwoProcessesWritingOneSlotBothSucceed) {
  const testing::TempDir tmp;
  const fs::path slot = tmp / "SAV01";
  ASSERT_TRUE(write_slot_atomic(slot, fake_writer("before"), meta_of("Before"), {}));
  int ready[2];
  int go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const SlotWriter writer = [&](const fs::path& folder) {
      put(folder / "AV.DAT", "first");
      char c = 1;
      if (::write(ready[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) std::_Exit(2);
      save::IoReport report;
      if (testing::read_text(folder / "AV.DAT") != "first") {
        report.issues.push_back(save::FileIssue{"AV.DAT", save::IssueKind::missing, 0, 0, "gone", {}});
      } else {
        put(folder / "CJ.DAT", "first");
      }
      return report;
    };
    std::_Exit(write_slot_atomic(slot, writer, meta_of("First"), {}) ? 0 : 1);
  }
  ::close(go[0]);
  ::close(ready[1]);
  const auto finish = [&] {
    ::close(go[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    return status;
  };
  char c = 0;
  if (::read(ready[0], &c, 1) != 1) {
    ADD_FAILURE() << "the first writer did not start";
    finish();
    return;
  }
  EXPECT_FALSE(recover_slot(slot));
  EXPECT_TRUE(write_slot_atomic(slot, fake_writer("second"), meta_of("Second"), {}));
  EXPECT_EQ(testing::read_text(slot / "AV.DAT"), "second");
  EXPECT_EQ(::write(go[1], &c, 1), 1);
  const int status = finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first writer's save failed";
  EXPECT_EQ(testing::read_text(slot / "AV.DAT"), "first");
  EXPECT_EQ(testing::read_text(slot / "CJ.DAT"), "first");
  EXPECT_EQ(read_slot_meta(slot)->label, "First");
  EXPECT_EQ(testing::files_in(tmp.path(), "", "").size(), 1u);
}

// What an earlier release left as "<slot>.old" goes back into a missing slot only when it is a
// real folder: a file or a link stays where it is, the slot stays empty, and saving into it works.
TEST(SlotRecover, OnlyARealFolderIsPutBack) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& old, const fs::path& outside)> make;
  };
  const std::vector<Case> cases = {
      {"a file", [](const fs::path& old, const fs::path&) { put(old, "not a save"); }},
      {"a link to a save", [](const fs::path& old, const fs::path& outside) { fs::create_directory_symlink(outside, old); }},
      {"a link to nothing", [](const fs::path& old, const fs::path&) { fs::create_symlink("nowhere", old); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir tmp;
    const fs::path slot = tmp / "saves" / "SAV01";
    const fs::path old = tmp / "saves" / "SAV01.old";
    const fs::path outside = tmp / "outside";
    put(outside / "AV.DAT", "outside");
    fs::create_directories(slot.parent_path());
    c.make(old, outside);
    const testing::LogCapture log;
    EXPECT_FALSE(recover_slot(slot));
    EXPECT_EQ(log.count("the previous save is back"), 0u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(slot)));
    EXPECT_EQ(slot_folder_to_read(slot), slot);
    EXPECT_FALSE(read_slot_info(slot_folder_to_read(slot)).used);
    std::string error;
    EXPECT_TRUE(write_slot_atomic(slot, fake_writer("new"), meta_of("New"), {}, &error)) << error;
    EXPECT_EQ(testing::read_text(slot / "AV.DAT"), "new");
    EXPECT_TRUE(fs::exists(fs::symlink_status(old)));
    EXPECT_EQ(testing::read_text(outside / "AV.DAT"), "outside");
  }
}

// The names an earlier release wrote a slot with, beside a slot that is there: "<slot>.new" goes
// with the repair before a load, "<slot>.old" with the next write of that slot once the new save
// is in place (a write that fails keeps it). Another slot's and the player's own folders of
// other names stay.
TEST(SlotWrite, EarlierReleasesNamesGoWithTheNextWriteOfThatSlot) {
  const testing::TempDir tmp;
  const testing::LogSetting levels("app=info", log::Level::info);
  const fs::path slot = tmp / "SAV03";
  put(slot / "AV.DAT", "slot");
  put(tmp / "SAV03.new" / "AV.DAT", "half");
  put(tmp / "SAV03.old" / "AV.DAT", "older");
  const std::vector<std::string> others = {"SAV04.old", "SAV03.older", "SAV03 old", "SAV03.old.notes"};
  for (const std::string& name : others) put(tmp / name / "AV.DAT", "other");
  const auto names = [&] {
    std::vector<std::string> out;
    for (const fs::path& path : testing::files_in(tmp.path(), "", "")) out.push_back(path.filename().string());
    return out;
  };

  EXPECT_TRUE(recover_slot(slot));  // as before a load
  EXPECT_FALSE(fs::exists(tmp / "SAV03.new"));
  EXPECT_EQ(testing::read_text(tmp / "SAV03.old" / "AV.DAT"), "older");
  const SlotWriter failing = [](const fs::path&) {
    save::IoReport report;
    report.issues.push_back(save::FileIssue{"AV.DAT", save::IssueKind::unreadable, 0, 0, "no space", {}});
    return report;
  };
  EXPECT_FALSE(write_slot_atomic(slot, failing, meta_of("Bad"), {}));
  EXPECT_TRUE(fs::exists(tmp / "SAV03.old"));

  const testing::LogCapture log;
  ASSERT_TRUE(write_slot_atomic(slot, fake_writer("new"), meta_of("New"), {}));
  EXPECT_EQ(testing::read_text(slot / "AV.DAT"), "new");
  EXPECT_EQ(log.count("save slot " + log::path_str(slot) + ": the previous save " + log::path_str(tmp / "SAV03.old") +
                      " that an earlier write left beside it was removed"),
            1u);
  std::vector<std::string> want = others;
  want.push_back("SAV03");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names(), want);
  for (const std::string& name : others) EXPECT_EQ(testing::read_text(tmp / name / "AV.DAT"), "other") << name;
}

// A file or a link in the slot's own place is a damaged slot; writing into it (after the
// question) replaces it by a folder and never writes through the link.
TEST(SlotWrite, FileOrLinkInTheSlotsPlaceIsDamagedAndReplaced) {
  const testing::TempDir saved;
  {
    const auto s = kit::new_game();
    ASSERT_TRUE(s->save(saved / "GAME").ok());
  }
  struct Case {
    const char* name;
    std::function<void(const fs::path& slot, const fs::path& outside)> make;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"a file", [](const fs::path& slot, const fs::path&) { put(slot, "x"); }, "the slot is not a folder"},
      {"a link to a save", [](const fs::path& slot, const fs::path& outside) { fs::create_directory_symlink(outside, slot); },
       "the slot is a symbolic link"},
      {"a link to nothing", [](const fs::path& slot, const fs::path&) { fs::create_symlink("nowhere", slot); },
       "the slot is a symbolic link"},
      {"a pipe", [](const fs::path& slot, const fs::path&) { ASSERT_EQ(::mkfifo(slot.c_str(), 0600), 0); },
       "the slot is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir tmp;
    const fs::path slot = tmp / "SAV02";
    const fs::path outside = tmp / "outside";
    fs::copy(saved / "GAME", outside, fs::copy_options::recursive);
    const std::string before = sha(outside);
    c.make(slot, outside);
    const SlotInfo info = read_slot_info(slot);
    EXPECT_TRUE(info.damaged);
    EXPECT_FALSE(info.used);
    EXPECT_EQ(info.problem, c.problem);
    std::string error;
    EXPECT_TRUE(write_slot_atomic(slot, fake_writer("new"), meta_of("New"), {}, &error)) << error;
    EXPECT_EQ(fs::symlink_status(slot).type(), fs::file_type::directory);
    EXPECT_EQ(testing::read_text(slot / "AV.DAT"), "new");
    EXPECT_EQ(sha(outside), before);
    EXPECT_EQ(testing::files_in(tmp.path(), "", "").size(), 2u);  // the slot and the outside folder
  }
}

TEST(SlotAutosave, NextFolderAndSequence) {
  struct Folder {
    bool av;
    std::optional<std::uint64_t> sequence;  // none: no SLOT.JSON
    bool damaged = false;                   // AV.DAT of one byte: no save of the format
    bool lower_case = false;                // the save's files copied by hand under lower-case names
  };
  struct Case {
    const char* name;
    std::vector<std::optional<Folder>> folders;  // AUTO01..AUTO03, none: absent
    AutosaveTarget want;
  };
  const Folder free_meta{false, 9};
  const Folder damaged{true, 8, true};
  const Folder lower_case{true, 5, false, true};
  const std::vector<Case> cases = {
      {"none", {}, {1, 1}},
      {"first used", {Folder{true, 5}}, {2, 6}},
      {"two used", {Folder{true, 1}, Folder{true, 2}}, {3, 3}},
      {"all used", {Folder{true, 7}, Folder{true, 5}, Folder{true, 6}}, {2, 8}},
      {"all equal", {Folder{true, 4}, Folder{true, 4}, Folder{true, 4}}, {1, 5}},
      {"record without AV.DAT is free", {Folder{true, 3}, free_meta, Folder{true, 1}}, {2, 4}},
      {"unreadable record is oldest", {Folder{true, 3}, Folder{true, std::nullopt}, Folder{true, std::nullopt}}, {2, 4}},
      // A damaged save is passed over, but its sequence counts: the next autosave is the newest.
      {"damaged save is passed over", {damaged, Folder{true, 2}, Folder{true, 3}}, {2, 9}},
      {"damaged save holds the highest sequence", {Folder{true, 7}, Folder{true, 9, true}, Folder{true, 5}}, {3, 10}},
      {"all damaged", {damaged, damaged, damaged}, {0, 0}},
      // The save-set reader takes a save's files in any letter case: such a save is no free folder.
      {"lower-case copy is a save", {lower_case}, {2, 6}},
      {"lower-case copy is the oldest", {lower_case, Folder{true, 6}, Folder{true, 7}}, {1, 8}},
  };
  // One real save of the fixture game, copied into each folder that holds a save.
  const testing::TempDir made;
  const auto game = kit::new_game();
  ASSERT_TRUE(game->save(made.path() / "save").ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir tmp;
    const UserDirs dirs = user_dirs_at(tmp.path(), false);
    for (std::size_t i = 0; i < c.folders.size(); ++i) {
      if (!c.folders[i]) continue;
      const fs::path folder = dirs.autosave_folder(static_cast<unsigned>(i + 1));
      fs::create_directories(folder);
      if (c.folders[i]->av) fs::copy(made.path() / "save", folder, fs::copy_options::recursive);
      if (c.folders[i]->damaged) testing::write_file(folder / "AV.DAT", {0});
      if (c.folders[i]->lower_case) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
          std::string name = entry.path().filename().string();
          std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
          fs::rename(entry.path(), folder / name);
        }
        ASSERT_TRUE(read_slot_info(folder).used) << "the lower-case copy reads as a save";
      }
      if (c.folders[i]->sequence) tmp.write(folder / "SLOT.JSON", slot_meta_to_json(meta_of("", *c.folders[i]->sequence)));
    }
    EXPECT_EQ(next_autosave(dirs), c.want);
  }
}

// A sequence written by hand at or near the top of the 64-bit range is read whole, and the
// autosaves after it take their turns in the three folders: the sequence never wraps to 0 (which
// would make the newest autosave the oldest), and at the very top, where it cannot grow, the
// records written earlier go first.
TEST(SlotAutosave, SequencesAtTheTopOfTheRangeKeepTheRotation) {
  constexpr std::uint64_t kTop = 18446744073709551615u;
  struct Case {
    const char* name;
    std::uint64_t first;                  // AUTO01's sequence, the other two free
    std::vector<std::uint64_t> sequences;  // those of the next six autosaves
  };
  const std::vector<Case> cases = {
      {"half the range", 9223372036854775807u,
       {9223372036854775808u, 9223372036854775809u, 9223372036854775810u, 9223372036854775811u,
        9223372036854775812u, 9223372036854775813u}},
      {"the top", kTop, {kTop, kTop, kTop, kTop, kTop, kTop}},
      {"one below the top", kTop - 1, {kTop, kTop, kTop, kTop, kTop, kTop}},
  };
  const testing::TempDir made;
  ASSERT_TRUE(kit::new_game()->save(made / "save").ok());
  const SlotWriter writer = copy_writer(made / "save");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir tmp;
    const UserDirs dirs = user_dirs_at(tmp.path(), false);
    // Each record is stamped a second after the one before, as autosaves a game month apart are.
    std::int64_t stamp = 1'700'000'000;
    const auto stamp_record = [&](const fs::path& folder) {
      const timespec times[2] = {{stamp, 0}, {stamp, 0}};
      ++stamp;
      ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "SLOT.JSON").c_str(), times, 0), 0);
    };
    ASSERT_TRUE(write_slot_atomic(dirs.autosave_folder(1), writer, meta_of("", c.first), {}));
    stamp_record(dirs.autosave_folder(1));
    std::vector<std::uint32_t> order;
    std::vector<std::uint64_t> sequences;
    for (int i = 0; i < 6; ++i) {
      const AutosaveTarget target = next_autosave(dirs);
      ASSERT_NE(target.index, 0u);
      order.push_back(target.index);
      const fs::path folder = dirs.autosave_folder(target.index);
      ASSERT_TRUE(write_slot_atomic(folder, writer, meta_of("", target.sequence), {}));
      stamp_record(folder);
      sequences.push_back(read_slot_meta(folder).value_or(SlotMeta{}).sequence);
    }
    EXPECT_EQ(order, (std::vector<std::uint32_t>{2, 3, 1, 2, 3, 1}));
    EXPECT_EQ(sequences, c.sequences);
  }
}

// An autosave folder that this user may not read, or a saves folder that may not be searched, is
// passed over with the system's reason; choosing never throws, and the sequence goes on from the
// folders that can be read.
TEST(SlotAutosave, FolderThatCannotBeReadIsPassedOverWithItsReason) {
  struct Case {
    const char* name;
    const char* closed;  // below the user folder
    std::vector<std::string> why;
    std::optional<AutosaveTarget> want;
  };
  const std::vector<Case> cases = {
      {"an autosave folder of mode 000", "saves/AUTO01",
       {"AUTO01 is damaged: {saves}/AUTO01: cannot open folder: Permission denied"}, AutosaveTarget{3, 5}},
      {"a saves folder of mode 000", "saves",
       {"AUTO01 is damaged: {saves}/AUTO01: cannot look at it: Permission denied",
        "AUTO02 is damaged: {saves}/AUTO02: cannot look at it: Permission denied",
        "AUTO03 is damaged: {saves}/AUTO03: cannot look at it: Permission denied"},
       std::nullopt},
  };
  const testing::TempDir made;
  ASSERT_TRUE(kit::new_game()->save(made / "save").ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir tmp;
    const UserDirs dirs = user_dirs_at(tmp.path(), false);
    for (std::uint32_t n = 1; n <= 3; ++n) {
      ASSERT_TRUE(write_slot_atomic(dirs.autosave_folder(n), copy_writer(made / "save"), meta_of("", 10 - n * 3), {}));
    }
    testing::give_to_ordinary_user(tmp.path());
    testing::as_ordinary_user([&] {
      ::chmod((tmp / c.closed).c_str(), 0);
      AutosaveChoice choice;
      try {
        choice = choose_autosave(dirs);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "choose_autosave threw: " << e.what();
      }
      ::chmod((tmp / c.closed).c_str(), 0700);
      std::vector<std::string> why;
      for (const AutosaveChoice::PassedOver& passed : choice.passed_over) why.push_back(passed.why);
      std::vector<std::string> want = c.why;
      for (std::string& text : want) text.replace(text.find("{saves}"), 7, dirs.saves.string());
      EXPECT_EQ(why, want);
      EXPECT_EQ(choice.target, c.want);
    });
  }
}

TEST(SlotAutosave, DueMonths) {
  for (std::uint32_t month = 1; month <= 12; ++month) {
    EXPECT_TRUE(autosave_due(AutosaveMode::monthly, month));
    EXPECT_FALSE(autosave_due(AutosaveMode::off, month));
    EXPECT_EQ(autosave_due(AutosaveMode::quarterly, month), month % 3 == 1) << month;
  }
  EXPECT_FALSE(autosave_due(static_cast<AutosaveMode>(7), 1));
}

TEST(SlotGame, RunningGameIntoPlayerQuickAndAutosaveSlots) {
  const testing::TempDir tmp;
  const UserDirs dirs = user_dirs_at(tmp.path(), false);
  const auto s = kit::new_game();
  kit::run(*s, 300);
  const SlotWriter writer = [&](const fs::path& folder) { return s->save(folder); };
  const auto thumb = make_thumbnail_png([](std::int32_t x, std::int32_t y) { return static_cast<std::uint8_t>(x ^ y); },
                                        grey_palette());
  SlotMeta meta{"My game", s->name(), 4242, utc_timestamp(), 0};

  const fs::path sav03 = slot_path(dirs, {SlotKind::player, 3});
  ASSERT_TRUE(write_slot_atomic(sav03, writer, meta, thumb));
  const SlotInfo info = read_slot_info(sav03);
  EXPECT_TRUE(info.used);
  EXPECT_EQ(info.scenario, kit::kScenario);
  EXPECT_EQ(read_slot_meta(sav03), meta);
  EXPECT_EQ(read_thumbnail(sav03, 24, 16).rgb.size(), 24u * 16u * 3u);
  EXPECT_FALSE(recover_slot(sav03));
  const auto loaded = kit::load(sav03);
  EXPECT_EQ(loaded->state().year, s->state().year);
  EXPECT_EQ(loaded->name(), s->name());

  const fs::path quick = slot_path(dirs, {SlotKind::quick, 0});
  meta.label.clear();
  ASSERT_TRUE(write_slot_atomic(quick, writer, meta, thumb));
  EXPECT_TRUE(read_slot_info(quick).used);

  std::vector<std::uint32_t> order;
  for (int i = 0; i < 4; ++i) {
    kit::run(*s, 10);
    const AutosaveTarget target = next_autosave(dirs);
    order.push_back(target.index);
    meta.sequence = target.sequence;
    ASSERT_TRUE(write_slot_atomic(slot_path(dirs, {SlotKind::autosave, target.index}), writer, meta, thumb));
    EXPECT_EQ(read_slot_meta(slot_path(dirs, {SlotKind::autosave, target.index}))->sequence,
              static_cast<std::uint64_t>(i + 1));
  }
  EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 2, 3, 1}));
}

}  // namespace
}  // namespace vlk::app
