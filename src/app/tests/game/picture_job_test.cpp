/*
 * Tests the export of the whole map as a picture, from the drawing function up to the message for
 * the player. make_map_picture does the work in the calling thread, PictureJob runs it in the
 * background, and GameApp starts a job on a click and later collects it with poll_map_picture. A
 * finished job stays with the app until that poll, which turns its result into a notice. The files
 * are read back with outside tools where those are installed; otherwise the test is skipped.
 * Temporary folders keep most of the files apart.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include <vlk/app/picture_job.hpp>
#include <vlk/render/full_map.hpp>
#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/testing/support.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

namespace fx = render::fixtures;

// A time stamp of eight digits, a dash and six digits (YYYYMMDD-HHMMSS).
bool is_stamp(std::string_view s) {
  const auto digits = [](std::string_view d) {
    return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // The length is tested first, because s[8] and the two substr calls rely on it.
  // "20261217-061500" passes with 8 + 1 + 6 = 15 characters.
  return s.size() == 15 && s[8] == '-' && digits(s.substr(0, 8)) && digits(s.substr(9));
}
using content::ImageFormat;

std::shared_ptr<const MapRenderKit> fixture_kit() {
  // Built on the first call and then shared. It is const, so a worker thread and the test can hold
  // it at the same time.
  static const std::shared_ptr<const MapRenderKit> kit =
      std::make_shared<const MapRenderKit>(MapRenderKit{fx::map_graphics(), fx::render_tables()});
  return kit;
}

// The reference palette equals the drawing palette. Kit, scale and HD art can be changed by a test
// before it hands the input over.
PictureInput busy_input(const std::filesystem::path& file, ImageFormat format) {
  PictureInput in(fx::busy_map());
  in.kit = fixture_kit();
  in.palette = fx::palette();
  in.reference = in.palette;
  in.format = format;
  in.file = file;
  return in;
}

// Waits for the job's result (ctest's timeout guards against a hang).
bool wait_finished(const PictureJob& job) {
  job.wait();
  return job.finished();
}

// The python3 found first may lack PIL while the one in /usr/bin has it, so both are tried. An
// empty string means that neither can be used.
std::string python_with_pil() {
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    if (testing::run(std::string(python) + " -c 'import PIL' 2>/dev/null").exit_code == 0) return python;
  }
  return {};
}

TEST(PictureJob, WritesThePngOfTheWholeMapThatItsRendererDraws) {
  if (!testing::have_tool("identify")) GTEST_SKIP() << "no ImageMagick";
  const std::string python = python_with_pil();
  if (python.empty()) GTEST_SKIP() << "no python with PIL";
  const testing::TempDir dir;
  // The folder "out" does not exist yet; the job has to create it.
  const std::filesystem::path file = dir / "out" / "T6MAP-TEST.PNG";
  PictureJob job(busy_input(file, ImageFormat::png));
  ASSERT_TRUE(wait_finished(job));
  EXPECT_EQ(job.percent(), 100);
  // take moves the result out, so it can be had once. A second call gives an empty result and not
  // the old one.
  const PictureResult r = job.take();
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.file, file);
  EXPECT_EQ(r.width, 4144);
  EXPECT_EQ(r.height, 1280);
  EXPECT_TRUE(r.error.empty());
  // The result moved out leaves an empty one.
  EXPECT_TRUE(job.take().file.empty());

  const std::string q = testing::shell_quote(file.string());
  EXPECT_EQ(testing::run("identify -format '%m %w %h' " + q).out, "PNG 4144 1280");

  const render::MapGraphics graphics = fx::map_graphics();
  render::MapRenderer renderer(graphics, fx::render_tables());
  // Draws the same map again without the job. PNG loses nothing, so the decoded file must match
  // these bytes exactly: 4144 * 1280 pixels with 4 bytes each.
  const auto want = render::render_full_map(renderer, fx::busy_map(), fx::palette(), {});
  ASSERT_TRUE(want.has_value());
  testing::write_file(dir / "want.raw", want->bytes);
  const std::string script =
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
      "print(im.mode, im.size, im.convert('RGBA').tobytes() == open(sys.argv[2], 'rb').read())";
  EXPECT_EQ(testing::run(python + " -c " + testing::shell_quote(script) + " " + q + " " +
                         testing::shell_quote((dir / "want.raw").string()))
                .out,
            "RGBA (4144, 1280) True\n");
}

TEST(PictureJob, BmpAndJpgAreNamedByTheirFormat) {
  if (!testing::have_tool("file")) GTEST_SKIP() << "no file";
  const testing::TempDir dir;
  struct Case {
    ImageFormat format;
    const char* name;
    const char* kind;
  };
  // The kind is read from the content of the file and not from its name, so a file in the wrong
  // format under the right extension fails.
  for (const Case& c : {Case{ImageFormat::bmp, "MAP.BMP", "PC bitmap"}, Case{ImageFormat::jpg, "MAP.JPG", "JPEG image data"}}) {
    SCOPED_TRACE(c.name);
    std::atomic<int> percent{0};
    const std::atomic<bool> cancel{false};
    const PictureResult r = make_map_picture(busy_input(dir / c.name, c.format), percent, cancel);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(percent.load(), 100);
    EXPECT_NE(testing::run("file -b " + testing::shell_quote((dir / c.name).string())).out.find(c.kind),
              std::string::npos);
  }
}

TEST(PictureJob, HdArtAtScaleTwoDoublesThePicture) {
  if (!testing::have_tool("identify")) GTEST_SKIP() << "no ImageMagick";
  const testing::TempDir dir;
  PictureInput in = busy_input(dir / "HD.JPG", ImageFormat::jpg);
  // The scale of the art and the scale of the picture are set to the same 2. Both sides double, 2
  // * 4144 = 8288 and 2 * 1280 = 2560, while the art set itself has no sprites.
  in.hd = render::HdSpriteSet{2, {}, nullptr};
  in.scale = 2;
  std::atomic<int> percent{0};
  const std::atomic<bool> cancel{false};
  const PictureResult r = make_map_picture(std::move(in), percent, cancel);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.width, 8288);
  EXPECT_EQ(r.height, 2560);
  EXPECT_EQ(testing::run("identify -format '%w %h' " + testing::shell_quote((dir / "HD.JPG").string())).out,
            "8288 2560");
}

// Errors come back in the result and not as exceptions, and the file name is filled in even when
// nothing was written.
TEST(PictureJob, FailuresEndWithAnEnglishErrorAndNoFile) {
  const testing::TempDir dir;
  std::atomic<int> percent{0};
  std::atomic<bool> cancel{false};

  PictureInput no_kit = busy_input(dir / "A.PNG", ImageFormat::png);
  no_kit.kit = nullptr;
  PictureResult r = make_map_picture(std::move(no_kit), percent, cancel);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "no renderer available");
  EXPECT_EQ(r.file, dir / "A.PNG");

  cancel = true;
  r = make_map_picture(busy_input(dir / "B.PNG", ImageFormat::png), percent, cancel);
  EXPECT_EQ(r.error, "cancelled");
  // Taken back so that the next case fails because of its folder and not because of the cancel
  // flag.
  cancel = false;

  // A file where the folder should be.
  testing::write_file(dir / "blocked", {1});
  // "blocked" is a plain file, so no folder can be made there. The text of this error may come
  // from the system, which is why it only has to be non-empty.
  r = make_map_picture(busy_input(dir / "blocked" / "C.PNG", ImageFormat::png), percent, cancel);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());

  EXPECT_FALSE(std::filesystem::exists(dir / "A.PNG"));
  EXPECT_FALSE(std::filesystem::exists(dir / "B.PNG"));
}

TEST(PictureJob, DestroyedWhileDrawingStopsAndWritesNothing) {
  const testing::TempDir dir;
  PictureInput in = busy_input(dir / "GONE.PNG", ImageFormat::png);
  // The larger picture keeps the worker drawing long enough to be caught in the middle.
  in.hd = render::HdSpriteSet{3, {}, nullptr};
  // At scale 3 there are nine times as many pixels to draw.
  in.scale = 3;
  auto job = std::make_unique<PictureJob>(std::move(in));
  // The first band's progress, or the end of a job that drew nothing (ctest's timeout guards
  // against a hang).
  while (job->percent() == 0 && !job->finished()) std::this_thread::yield();
  // Rules out a job that ended without drawing, which also leaves the loop. The upper limit shows
  // that the picture was not complete when the job is destroyed.
  ASSERT_GT(job->percent(), 0);
  ASSERT_LT(job->percent(), 90);
  // The destructor has to stop the worker before it returns; otherwise the file could still appear
  // after the checks.
  job.reset();
  EXPECT_FALSE(std::filesystem::exists(dir / "GONE.PNG"));
  EXPECT_TRUE(testing::files_in(dir.path(), "", "").empty());
}

TEST(PictureName, StampAndFreeNames) {
  const std::string stamp = picture_time_stamp(std::chrono::system_clock::now());
  EXPECT_TRUE(is_stamp(stamp)) << stamp;

  const testing::TempDir dir;
  const char* const want[] = {"T6MAP-20261217-061500.PNG", "T6MAP-20261217-061500-2.PNG",
                              "T6MAP-20261217-061500-3.PNG"};
  // Each name is taken by writing a file under it, which pushes the next call on to -2 and then
  // -3.
  for (const char* name : want) {
    const std::filesystem::path p = unique_picture_path(dir.path(), "20261217-061500", ImageFormat::png);
    EXPECT_EQ(p, dir / name);
    testing::write_file(p, {1});
  }
  // The extension is part of the comparison: three PNG files with this stamp leave the JPG name
  // free.
  EXPECT_EQ(unique_picture_path(dir.path(), "20261217-061500", ImageFormat::jpg), dir / "T6MAP-20261217-061500.JPG");
  // Fills the numbers from 4 to 999, and the lines below take the plain name and -2. Number 3 is
  // then the one gap to be found; once it is gone too, the name ends in -x. Empty files count as
  // taken.
  for (int n = 4; n <= 999; ++n) testing::write_file(dir / ("T6MAP-S-" + std::to_string(n) + ".BMP"), {});
  testing::write_file(dir / "T6MAP-S.BMP", {});
  testing::write_file(dir / "T6MAP-S-2.BMP", {});
  EXPECT_EQ(unique_picture_path(dir.path(), "S", ImageFormat::bmp), dir / "T6MAP-S-3.BMP");
  testing::write_file(dir / "T6MAP-S-3.BMP", {});
  EXPECT_EQ(unique_picture_path(dir.path(), "S", ImageFormat::bmp), dir / "T6MAP-S-x.BMP");
}

// A painter whose kit draws with the render fixtures' graphics and tables.
class KitPainter final : public MapPainter {
 public:
  void draw(render::Framebuffer8&, const world::MapData&, const render::MapViewport&) override {}
  std::shared_ptr<const MapRenderKit> render_kit() override { return fixture_kit(); }
};

// Joins the lines of the newest notice with blanks, so that a test does not depend on where the
// message is broken. No notice, no message or no lines gives an empty string; the order of the
// conditions keeps back() away from an empty queue.
std::string first_line(const GameApp& app) {
  const auto& notices = app.notices().queued();
  if (notices.empty() || !notices.back().message || notices.back().message->lines.empty()) return {};
  std::string all;
  for (const std::string& line : notices.back().message->lines) all += (all.empty() ? "" : " ") + line;
  return all;
}

using game_kit::english;

// The default painter of the driver offers no kit, so the click must end without a job. The
// message has a dash where the reason would stand.
TEST(MapPicture, WithoutARendererKitNothingIsWrittenAndThePlayerIsTold) {
  game_kit::GameDriver g(english());
  ASSERT_TRUE(g.started);
  const testing::LogCapture log;
  g.app().start_map_picture();
  EXPECT_EQ(g.app().picture_job(), nullptr);
  EXPECT_EQ(log.count("map picture: this build's map painter offers no renderer kit; nothing written"), 1u);
  EXPECT_EQ(first_line(g.app()), "PICTURE NOT SAVED: -");
  EXPECT_TRUE(g.app().notices().queued().back().lasting) << "the failure goes with the game";
}

TEST(MapPicture, WrittenInTheExportFolderASecondClickIgnoredAndTheFolderShownInTheMessage) {
  // Declared before the driver because the app keeps a pointer to it; the painter has to be
  // destroyed after the app.
  KitPainter painter;
  // Runs the usual map setup first and then puts in the painter.
  const fixtures::AppDriver::Setup setup = [&painter, maps = game_kit::with_maps()](AppResources& r, AppConfig& c) {
    maps(r, c);
    r.painter = &painter;
  };
  game_kit::GameDriver g(english(), setup);
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  app.start_map_picture();
  const PictureJob* job = app.picture_job();
  ASSERT_NE(job, nullptr);
  app.start_map_picture();
  // The same pointer means that the second click neither replaced nor restarted the job. This
  // holds even if the worker is done already, because the job stays until the poll.
  EXPECT_EQ(app.picture_job(), job);
  // The log line is checked in two halves because the percentage between them varies from run to
  // run.
  EXPECT_EQ(log.count("map picture: one is being written already ("), 1u);
  EXPECT_EQ(log.count("%), the click is ignored"), 1u);

  ASSERT_TRUE(wait_finished(*job));
  // The poll releases the job, so the pointer above must not be used from here on.
  app.poll_map_picture();
  EXPECT_EQ(app.picture_job(), nullptr);
  const std::filesystem::path folder = g.d.kit().config().dirs.root / "export";
  const auto files = testing::files_in(folder, "T6MAP-", ".BMP");
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  // 25 characters are 6 for "T6MAP-", 15 for the stamp and 4 for ".BMP".
  EXPECT_TRUE(name.size() == 25 && name.starts_with("T6MAP-") && name.ends_with(".BMP") && is_stamp(name.substr(6, 15)))
      << name;
  EXPECT_EQ(log.count("map picture written: "), 1u);
  EXPECT_EQ(first_line(app), "PICTURE SAVED: " + files[0].filename().string() + " IN FOLDER EXPORT");

  // A job that wrote into a folder with lower-case letters and an underscore.
  const testing::TempDir dir;
  // Puts a job into the app directly, because a click would choose the export folder. The message
  // shows just the last folder name, in capitals and with a dash for the underscore.
  GameAppAccess::picture_job(app) =
      std::make_unique<PictureJob>(busy_input(dir / "my_exports" / "T6MAP-1.PNG", ImageFormat::png));
  ASSERT_TRUE(wait_finished(*app.picture_job()));
  app.poll_map_picture();
  EXPECT_EQ(first_line(app), "PICTURE SAVED: T6MAP-1.PNG IN FOLDER MY-EXPORTS");

  // A failed job tells its error.
  PictureInput none = busy_input(dir / "X.PNG", ImageFormat::png);
  // Without a kit the job fails at once, and its error text reaches the notice in capitals.
  none.kit = nullptr;
  GameAppAccess::picture_job(app) = std::make_unique<PictureJob>(std::move(none));
  ASSERT_TRUE(wait_finished(*app.picture_job()));
  app.poll_map_picture();
  EXPECT_EQ(first_line(app), "PICTURE NOT SAVED: NO RENDERER AVAILABLE");
}

}  // namespace
}  // namespace vlk::app
