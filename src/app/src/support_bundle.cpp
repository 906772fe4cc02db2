/*
 * Writes a folder of files for a bug report and builds the window that tells the player how that
 * went. write_game_support_bundle turns a failure, a std::exception included, into a result with
 * an empty folder and an error text. build_support_bundle_window has lines_of lay out that result
 * once and gives the window closures that own their copies, so the result may be gone before the
 * window is drawn. An empty folder is the sign of failure throughout.
 */
#include <vlk/app/support_bundle.hpp>

#include <algorithm>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/app/rules/wrap_text.hpp>
#include <vlk/content/edition.hpp>
#include <vlk/core/crash.hpp>
#include <vlk/core/log.hpp>
#include <vlk/mods/mod_setup.hpp>

namespace vlk::app {
namespace {

constexpr std::int32_t kMargin = 16;
constexpr std::int32_t kTop = 34;
constexpr std::int32_t kLineH = 16;
// At 8 pixels a column, 66 columns take 528, which is the window's width of 560 less kMargin on
// both sides.
constexpr std::size_t kCols = 66;
// Thirteen text lines fit above the buttons: 34 + 13 * 16 = 242.
constexpr std::int32_t kButtonY = 246;
constexpr std::int32_t kIdFolder = 1001;
constexpr std::int32_t kIdOk = 1002;

struct Tr {
  std::string_view de;
  std::string_view en;
};

// A language other than English gets the German text.
std::string tr(Language language, const Tr& t) { return std::string(language == Language::en ? t.en : t.de); }

// UTF-8 in the DOS game's upper-case character set, every "_" shown as "-".
std::string display(std::string_view utf8) {
  std::string out = to_game_text(utf8);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

void paragraph(std::vector<std::string>& lines, std::string_view utf8) {
  // The cut drops whatever a wrapped line still holds past kCols, so no line grows wider than the
  // text area.
  for (std::string& l : wrap_text(display(utf8), kCols)) lines.push_back(l.substr(0, kCols));
}

std::vector<std::string> lines_of(const SupportBundleResult& result, Language l) {
  std::vector<std::string> lines;
  if (!result.folder.empty()) {
    paragraph(lines,
              tr(l, {"Das Support-Paket ist gespeichert im Ordner:", "The support bundle is saved in the folder:"}));
    // The path skips wrap_text and is cut into pieces of kCols after display has converted it: 150
    // characters give lines of 66, 66 and 18. With underscores and backslashes replaced, this text
    // is for reading only; the button opens result.folder itself.
    std::string path = display(log::path_str(result.folder));
    std::replace(path.begin(), path.end(), '\\', '/');
    for (std::size_t at = 0; at < path.size(); at += kCols) lines.push_back(path.substr(at, kCols));
    lines.emplace_back();
    paragraph(lines, tr(l, {"Bitte den ganzen Ordner einem Fehlerbericht beilegen. Er enthält die Logdateien, "
                            "Absturzberichte und die Liste der Mods, keine Spielstände.",
                            "Please attach the whole folder to a bug report. It holds the log files, crash reports "
                            "and the list of mods, no saved games."}));
    paragraph(lines, tr(l, {"Dateipfade darin können den Benutzernamen zeigen; das Paket schreibt den Home-Ordner als "
                            "Tilde. Absturzabbilder, die .dmp-Dateien, enthalten Teile des Spielspeichers.",
                            "File paths in it can show your user name; the bundle writes your home folder as a tilde. "
                            "Crash dumps, the .dmp files, hold parts of the memory of the game."}));
  } else {
    paragraph(lines, tr(l, {"Das Support-Paket konnte nicht geschrieben werden:",
                            "The support bundle could not be written:"}));
    // A failure may come without a reason text; the player is then sent to the log.
    paragraph(lines, !result.error.empty()
                         ? result.error
                         : tr(l, {"unbekannter Fehler, siehe Logdatei", "unknown error, see the log file"}));
  }
  return lines;
}

}  // namespace

std::filesystem::path support_dir(const UserDirs& dirs) { return dirs.root / "support"; }

SupportBundleResult write_game_support_bundle(const UserDirs& dirs, const GameMods* mods, const ModChoices& choices) {
  const std::filesystem::path out = support_dir(dirs);
  VLK_LOG_SCOPE("write_game_support_bundle", "out={} mods_dir={}", log::path_str(out), log::path_str(dirs.mods));
  SupportBundleResult result;
  try {
    // Owns the built-in table when no loaded one exists. It is declared outside the branch because
    // originals points into it until installed_mods_info has returned.
    std::unique_ptr<mods::OriginalFiles> built;
    const mods::OriginalFiles* originals = nullptr;
    if (mods != nullptr && mods->loaded() != nullptr) {
      originals = &mods->loaded()->originals();
    } else {
      built = std::make_unique<mods::OriginalFiles>(mods::OriginalFiles::from(content::EditionDb::builtin()));
      originals = built.get();
    }
    const crash::AppInfo info = mods::installed_mods_info(dirs.mods, originals, choices.enabled);
    result.folder = crash::write_support_bundle(out, {}, &result.error, info);
  } catch (const std::exception& e) {
    result.folder.clear();
    result.error = e.what();
  }
  if (!result.folder.empty()) {
    VLK_LOG_INFO("app", "support bundle written to '{}'", log::path_str(result.folder));
  } else {
    VLK_LOG_ERROR("app", "support bundle not written to '{}': {}", log::path_str(out), result.error);
  }
  return result;
}

ModalWindow build_support_bundle_window(const SupportBundleResult& result, Language language,
                                        std::function<bool(const std::filesystem::path&)> open_folder,
                                        render::Point at) {
  // The folder button is made only after a success and with an opener given. on_click and on_key
  // test the same flag, so the key cannot open what has no button.
  const bool can_open = !result.folder.empty() && static_cast<bool>(open_folder);
  // Shared, so that copies of the paint closure use one list.
  auto lines = std::make_shared<const std::vector<std::string>>(lines_of(result, language));
  // A folder that cannot be opened is only logged. The window stays in both cases, with the path
  // still there to read.
  const auto open = [folder = result.folder, open_folder] {
    if (!open_folder || !open_folder(folder)) {
      VLK_LOG_WARN("app", "support bundle folder '{}' could not be opened", log::path_str(folder));
    }
    return WindowAction::keep;
  };
  ModalWindow w;
  w.name = "support_bundle";
  w.save_id = 2093;
  w.rect = {at.x, at.y, 560, 282};
  w.caption = display(tr(language, {"SUPPORT-PAKET", "SUPPORT BUNDLE"}));
  if (can_open) {
    w.buttons.push_back({kIdFolder,
                         {16, kButtonY, 160, 22},
                         display(tr(language, {"ORDNER ÖFFNEN", "OPEN FOLDER"})),
                         ButtonArrow::none,
                         true});
  }
  w.buttons.push_back({kIdOk, {480, kButtonY, 64, 22}, "OK", ButtonArrow::none, true});
  w.paint = [lines](ui::Canvas& canvas, const ui::FmtFonts& fonts, render::Point corner) {
    for (std::size_t k = 0; k < lines->size(); ++k) {
      draw_label(canvas, fonts, {corner.x + kMargin, corner.y + kTop + kLineH * static_cast<std::int32_t>(k)},
                 (*lines)[k]);
    }
  };
  // Any id other than that of a usable folder button closes the window.
  w.on_click = [can_open, open](std::int32_t id) { return id == kIdFolder && can_open ? open() : WindowAction::close; };
  w.on_key = [can_open, open](std::uint16_t code) {
    // Codes from 128 up are dropped before the narrowing to char. Capitals are then folded to
    // small letters: 'O' is 79, and 79 + 32 = 111 is 'o'.
    if (code >= 128) return WindowAction::keep;
    const char c = static_cast<char>(code >= 'A' && code <= 'Z' ? code + 32 : code);
    if (c == 'o' && can_open) return open();
    if (c == ' ') return WindowAction::close;
    return WindowAction::keep;
  };
  return w;
}

}  // namespace vlk::app
