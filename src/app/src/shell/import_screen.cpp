// The first-run import screen.
#include <vlk/app/import_screen.hpp>

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <variant>

#include <vlk/app/first_run.hpp>
#include <vlk/content/drives.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/version.hpp>
#include <vlk/formats/png.hpp>
#include <vlk/platform/file_dialog.hpp>
#include <vlk/platform/frame_pacer.hpp>
#include <vlk/platform/window.hpp>

namespace vlk::app {

namespace import_screen {

// Strips any mix of blanks, tabs and double quotes from both ends, so a pasted "C:\my games" with
// its quotes becomes C:\my games; blanks inside the path stay. Input of nothing but these
// characters gives no path.
std::optional<std::filesystem::path> typed_source(std::string_view text) {
  const auto strip = [](char c) { return c == ' ' || c == '\t' || c == '"'; };
  while (!text.empty() && strip(text.front())) text.remove_prefix(1);
  while (!text.empty() && strip(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  return std::filesystem::path(std::string(text));
}

// Refuses an empty path and one already listed. Paths are compared as written, without asking the
// file system: /cd and /mnt/../cd count as two sources. The result tells whether the list grew.
bool add_source(std::vector<std::filesystem::path>& sources, const std::filesystem::path& path) {
  if (path.empty() || std::find(sources.begin(), sources.end(), path) != sources.end()) return false;
  VLK_LOG_INFO("app", "import source added: {}", log::path_str(path));
  sources.push_back(path);
  return true;
}

// A total of 0, as before any size is known, gives 0 instead of a division by zero. The division
// runs in double because byte counts can exceed what a float holds exactly.
float progress_fraction(std::uint64_t done, std::uint64_t total) noexcept {
  return total == 0 ? 0.0F : static_cast<float>(static_cast<double>(done) / static_cast<double>(total));
}

// Example: 52428800 of 209715200 bytes gives the fraction 0.25 and the label "25 %  (50 / 200
// MB)". The megabytes are integer divisions by 1024 * 1024 and round down, so 1048575 bytes still
// show as 0.
std::string progress_label(std::uint64_t done, std::uint64_t total) {
  // Rounded here so that halves go up: 1 of 8 is 12.5 and shows as 13. The format then has no
  // fraction left to round.
  const double percent = std::round(static_cast<double>(progress_fraction(done, total)) * 100.0);
  return fmt::format("{:.0f} %  ({} / {} MB)", percent, done / 1048576, total / 1048576);
}

}  // namespace import_screen

namespace {

// ImGui takes UTF-8 in plain char strings, while u8string yields char8_t, hence the copy unit by
// unit. path.string() would give the system's narrow encoding on Windows and garble umlauts there.
std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Keeps the next button on the row of the last item when it still fits in the panel's width,
// else lets it start a row of its own: on a narrow or large-scaled window the buttons flow onto
// more rows instead of running past the right edge.
void same_line_if_fits(const char* next_label, bool small = false) {
  // Must be called right after the previous item and before the next one, since it reads the last
  // item's rectangle. Example: an item ending at x 300, spacing 8, a label 100 wide and padding 4
  // need 300 + 8 + 108 = 416, so the button joins the row when the right edge is at 416 or beyond.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float padding = small ? 0.0F : style.FramePadding.x;
  const float width = ImGui::CalcTextSize(next_label, nullptr, true).x + 2.0F * padding;
  // The content region is relative to the window but the item rectangle is in screen coordinates;
  // adding the window position makes the two comparable.
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + width <= right) ImGui::SameLine();
}

// Dimmed text wrapped at the panel's right edge (paths have no blanks to wrap at, so they break
// where the line is full).
void dimmed_wrapped(const std::string& text) {
  // TextDisabled would dim but not wrap, so the disabled colour is pushed around a wrapped text.
  // The text goes through "%s" because a path may contain a percent sign.
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopStyleColor();
}

// Which page shows follows from two members: without job_ the choice of sources, with job_ but no
// outcome_ the progress, with both the result. The window and the configuration are held by
// reference and must outlive the screen.
class ImportScreen {
 public:
  ImportScreen(platform::Window& window, const ImportScreenConfig& config)
      : window_(window), config_(config), lang_(config.language), db_(content::EditionDb::builtin()) {
    refresh_drives();
  }

  ImportScreenResult run();
  Language language() const { return lang_; }

 private:
  // Both texts stand at the place of use and the choice is made anew at each call, so a language
  // switch needs no stored labels to be rebuilt.
  const char* tr(const char* german, const char* english) const { return lang_ == Language::de ? german : english; }
  void refresh_drives() { drives_ = content::optical_drives(); }
  void add_source(const std::filesystem::path& path) { import_screen::add_source(sources_, path); }
  void take_dialog_answer();
  void start_import();
  void draw();
  void draw_header();
  void switch_language(Language language);
  void draw_choose();
  void draw_drives();
  void draw_running();
  void draw_outcome();
  // The frames until the screen ends; `frames` counts them.
  ImportScreenResult run_frames(platform::FramePacer& pacer, std::uint64_t& frames);

  platform::Window& window_;
  const ImportScreenConfig& config_;
  Language lang_;
  content::EditionDb db_;
  // In the order they were added and free of duplicates, as long as additions go through
  // add_source.
  std::vector<std::filesystem::path> sources_;
  std::vector<content::OpticalDrive> drives_;
  // Edited in place by ImGui and kept NUL-terminated, so a typed path can have at most 1023 bytes.
  std::array<char, 1024> path_{};
  platform::FileDialog dialog_;
  std::string dialog_error_;
  std::unique_ptr<ImportJob> job_;
  // Holds finished text in one language, unlike the labels from tr; switch_language therefore has
  // to make it again.
  std::optional<ImportOutcome> outcome_;
  // Set while drawing and read by run_frames after the present, so the frame in progress is
  // completed before the screen ends.
  bool start_game_ = false;
};

ImportScreenResult ImportScreen::run() {
  VLK_LOG_INFO("app", "first-run import screen in {}, target {}", language_code(lang_), log::path_str(config_.target));
  platform::FramePacer pacer(config_.fps);
  std::uint64_t frames = 0;
  const ImportScreenResult result = run_frames(pacer, frames);
  VLK_LOG_INFO("app", "import screen: {} frames, {} pacer sleeps", frames, pacer.sleeps());
  return result;
}

// Each frame takes events, then the answers of the dialog and the job, then draws and presents.
// Taking the answers before drawing lets a new source or result show in the same frame.
ImportScreenResult ImportScreen::run_frames(platform::FramePacer& pacer, std::uint64_t& frames) {
  const render::Rgba32Image backdrop{{1, 1}, {0, 0, 0, 255}, 4};
  const render::Presentation presentation{{1, 1}, {0, 0, 0, 0}, 1, false};
  // Only the ImGui layer is drawn: a frame whose layer did not change leaves the window as it is.
  const std::vector<render::Rect> no_parts;
  // Counting starts at 1, so the frame equal to max_frames is the last one; a max_frames of 0 sets
  // no limit.
  for (std::uint64_t frame = 1;; ++frame) {
    frames = frame;
    // Drains the whole queue each frame. Only a quit matters here, and it leaves at once, even
    // while an import runs; the job then ends with the destruction of this screen.
    while (const auto event = window_.poll_event()) {
      if (std::holds_alternative<platform::QuitEvent>(*event)) {
        VLK_LOG_INFO("app", "import screen closed by the player");
        return ImportScreenResult::closed;
      }
    }
    take_dialog_answer();
    // The check for a missing outcome makes this happen once per job; without it the text would be
    // built and logged anew in each frame after the end.
    if (job_ && job_->finished() && !outcome_) {
      outcome_ = describe_import(job_->result(), db_, job_->cancelled(), lang_);
      VLK_LOG_INFO("app", "import finished: {}", outcome_->headline);
    }
    window_.begin_ui_frame();
    draw();
    // A picture needs both a path and a frame limit, as it is taken of the last frame. The request
    // has to come before the present that it captures.
    if (!config_.shot.empty() && config_.max_frames != 0 && frame == config_.max_frames) {
      const std::filesystem::path shot = config_.shot;
      // The callback owns a copy of the path because it runs after this block has ended.
      window_.grab_next_frame([shot](const render::Rgba32Image& image) {
        formats::write_png_rgba(shot, static_cast<std::uint32_t>(image.size.w), static_cast<std::uint32_t>(image.size.h),
                                image.bytes);
        VLK_LOG_INFO("app", "import screen {}x{} written to {}", image.size.w, image.size.h, log::path_str(shot));
      });
    }
    window_.present(backdrop, presentation, &no_parts);
    // Checked before the frame limit: a start pressed in the last allowed frame still counts as
    // imported.
    if (start_game_) return ImportScreenResult::imported;
    pacer.wait();
    // Reaching the limit reports closed, even when an import has succeeded but the game was not
    // started.
    if (config_.max_frames != 0 && frame >= config_.max_frames) return ImportScreenResult::closed;
  }
}

// An answer arrives in some later frame than the button press. One with neither a path nor an
// error changes nothing.
void ImportScreen::take_dialog_answer() {
  const auto answer = dialog_.take();
  if (!answer) return;
  if (answer->path) {
    add_source(*answer->path);
  } else if (!answer->error.empty()) {
    // Stays on the choice page until one of the two dialog buttons is pressed again.
    dialog_error_ = answer->error;
  }
}

// The job gets a copy of the sources, so the list is still there when the player goes back after a
// failure. It also gets an edition database of its own, while db_ stays with the screen for
// describing the result.
void ImportScreen::start_import() {
  content::ImportOptions options;
  options.sources = sources_;
  options.target = config_.target;
  options.audio = true;
  options.force = false;
  options.flac_level = 8;
  outcome_.reset();
  job_ = std::make_unique<ImportJob>(std::move(options), content::EditionDb::builtin());
}

void ImportScreen::draw() {
  const ImGuiIO& io = ImGui::GetIO();
  // Set in every frame, so the panel keeps filling the window when its size changes.
  ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always, ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize, ImGuiCond_Always);
  ImGui::Begin("##import", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  // Drawn before the page is chosen: a language switch here can renew outcome_, and the page below
  // already shows the new text.
  draw_header();
  ImGui::Separator();
  // The page is fixed for this frame here. An import started inside draw_choose shows its progress
  // from the next frame on.
  if (!job_) {
    draw_choose();
  } else if (outcome_) {
    draw_outcome();
  } else {
    draw_running();
  }
  ImGui::End();
}

void ImportScreen::draw_header() {
  ImGui::TextUnformatted(tr("Velkor: das eigene Originalspiel importieren", "Velkor: import your own original game"));
  const std::string version(version_string());
  ImGui::TextDisabled("%s", version.c_str());
  ImGui::SameLine(0.0F, ImGui::GetFontSize() * 2.0F);
  if (ImGui::RadioButton("Deutsch", lang_ == Language::de)) switch_language(Language::de);
  ImGui::SameLine();
  if (ImGui::RadioButton("English", lang_ == Language::en)) switch_language(Language::en);
}

void ImportScreen::switch_language(Language language) {
  lang_ = language;
  // A job that is still running has no result to describe; its progress page picks up the new
  // language by itself.
  if (job_ && job_->finished()) outcome_ = describe_import(job_->result(), db_, job_->cancelled(), lang_);
}

void ImportScreen::draw_choose() {
  ImGui::TextWrapped("%s",
                     tr("Velkor enthält keine Daten des Originalspiels. Importiere einmalig deine eigene Kopie von "
                        "Tarvonet / Meridan (CD oder Disketten): danach läuft das Spiel ohne CD und ohne Abbild. Die "
                        "Quelle wird nur gelesen, nichts wird hochgeladen.",
                        "Velkor contains no data of the original game. Import your own copy of Tarvonet / Meridan (CD "
                        "or floppy) once: afterwards the game runs without the CD or an image. The source is only read; "
                        "nothing is uploaded."));
  ImGui::TextWrapped("%s", tr("Mehrere Quellen lassen sich kombinieren: die englische Diskettenversion bringt z. B. die "
                              "Karten Como und Vancouver mit, die den CDs fehlen.",
                              "Several sources can be combined: the English floppy release, for example, adds the maps "
                              "Como and Vancouver, which the CDs lack."));
  ImGui::Spacing();
  ImGui::TextUnformatted(tr("Quellen", "Sources"));
  if (sources_.empty()) {
    ImGui::TextDisabled("%s", tr("(noch keine: unten eine hinzufügen)", "(none yet: add one below)"));
  } else {
    // The removal waits until the loop is over, since erasing inside it would shift the entries
    // still to be drawn.
    std::optional<std::size_t> remove;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
      // All these buttons carry the same label; the index as id lets ImGui tell them apart.
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::SmallButton(tr("Entfernen", "Remove"))) remove = i;
      ImGui::SameLine();
      ImGui::TextWrapped("%s", utf8(sources_[i]).c_str());
      ImGui::PopID();
    }
    if (remove) sources_.erase(sources_.begin() + static_cast<std::ptrdiff_t>(*remove));
  }
  ImGui::Spacing();
  ImGui::SeparatorText(tr("Quelle hinzufügen", "Add a source"));
  draw_drives();

  // Both dialog buttons share one dialog object and stay disabled while it is open, so a second
  // request cannot start.
  const bool busy = dialog_.busy();
  ImGui::BeginDisabled(busy);
  if (ImGui::Button(tr("Abbild wählen ...", "Choose an image ..."))) {
    dialog_error_.clear();
    // Of image pairs only the describing file is offered, such as .cue and not its .bin.
    dialog_.open_file(window_, tr("CD- und Disketten-Abbilder", "CD and floppy images"), "cue;iso;mds;ccd;ima;img;vfd",
                      {});
  }
  same_line_if_fits(tr("Spielordner wählen ...", "Choose a game folder ..."));
  if (ImGui::Button(tr("Spielordner wählen ...", "Choose a game folder ..."))) {
    dialog_error_.clear();
    dialog_.open_folder(window_, {});
  }
  ImGui::EndDisabled();

  ImGui::SetNextItemWidth(std::max(200.0F, ImGui::GetContentRegionAvail().x * 0.6F));
  // With this flag the field returns true on Enter only, not on each typed character, so Enter
  // acts like the button beside it.
  const bool entered = ImGui::InputTextWithHint("##path", tr("oder Pfad eingeben", "or type a path"), path_.data(),
                                                path_.size(), ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SameLine();
  if (ImGui::Button(tr("Hinzufügen", "Add")) || entered) {
    if (const auto typed = import_screen::typed_source(std::string_view(path_.data()))) add_source(*typed);
    // Emptied after each attempt, also when the input was blank or already listed.
    path_.fill('\0');
  }
  if (!dialog_error_.empty()) {
    ImGui::TextWrapped("%s %s",
                       tr("Der Dateidialog geht nicht; bitte den Pfad eingeben:",
                          "The file dialog is not available; type the path instead:"),
                       dialog_error_.c_str());
  }
  ImGui::Spacing();
  ImGui::TextWrapped(
      "%s",
      tr("CD-Abbilder: .cue (+ .bin), .iso, .mds (+ .mdf), .ccd (+ .img); Disketten-Abbilder: .ima, .img, .vfd (jede "
         "Diskette einzeln hinzufügen). Ein installiertes Spiel (z. B. ein DOSBox-Laufwerk C:\\KALOMBRA\\T6) braucht "
         "bei CD-Ausgaben zusätzlich die CD oder ihr Abbild (Karten, Videos, Musik). Die Musik kann noch nicht direkt "
         "vom CD-Laufwerk gelesen werden: für die Musik ein Abbild verwenden.",
         "CD images: .cue (+ .bin), .iso, .mds (+ .mdf), .ccd (+ .img); floppy images: .ima, .img, .vfd (add every "
         "disk). For a CD edition an installed game (e.g. a DOSBox drive C:\\KALOMBRA\\T6) also needs the CD or its "
         "image (maps, videos, music). The music cannot be read from a CD drive yet: use an image to get it."));
  dimmed_wrapped(fmt::format("{} {}", tr("Ziel:", "Target:"), utf8(config_.target)));
  ImGui::Spacing();
  // Keeps start_import from running with an empty source list.
  ImGui::BeginDisabled(sources_.empty());
  if (ImGui::Button(tr("Importieren", "Import"))) start_import();
  ImGui::EndDisabled();
}

void ImportScreen::draw_drives() {
  if (drives_.empty()) {
    ImGui::TextDisabled("%s", tr("Kein CD-Laufwerk gefunden.", "No CD drive found."));
  } else {
    for (std::size_t i = 0; i < drives_.size(); ++i) {
      const content::OpticalDrive& drive = drives_[i];
      // The missing disc is tested first, so the label is looked at only for a drive with a
      // medium. A disc without a label gets no suffix.
      const std::string suffix = !drive.has_medium     ? tr("(keine CD)", "(no disc)")
                                 : drive.label.empty() ? std::string()
                                                       : "(" + drive.label + ")";
      const std::string text = fmt::format("{} {} {}", tr("CD-Laufwerk", "CD drive"), utf8(drive.root), suffix);
      if (i > 0) same_line_if_fits(text.c_str());
      // The offset keeps these ids apart from those of the source rows, which count from 0 in the
      // same panel.
      ImGui::PushID(static_cast<int>(1000 + i));
      ImGui::BeginDisabled(!drive.has_medium);
      // The drive's root becomes an ordinary source; pressing the button twice adds it once.
      if (ImGui::Button(text.c_str())) add_source(drive.root);
      ImGui::EndDisabled();
      ImGui::PopID();
    }
    same_line_if_fits(tr("Laufwerke neu suchen", "Look for drives again"), true);
  }
  // Stands after the loop because it replaces drives_, which the loop reads by reference.
  if (ImGui::SmallButton(tr("Laufwerke neu suchen", "Look for drives again"))) refresh_drives();
}

void ImportScreen::draw_running() {
  // Taken once per frame, so the stage, the bar and its label show the same state although the job
  // goes on meanwhile.
  const ImportProgress progress = job_->progress();
  ImGui::TextUnformatted(std::string(import_stage_text(progress.stage, lang_)).c_str());
  const std::string label = import_screen::progress_label(progress.done, progress.total);
  ImGui::ProgressBar(import_screen::progress_fraction(progress.done, progress.total), ImVec2(-1.0F, 0.0F),
                     label.c_str());
  dimmed_wrapped(progress.item);
  ImGui::Spacing();
  // Cancelling is a request: the page stays, with the button disabled, until the job reports that
  // it has finished and run_frames makes the outcome.
  ImGui::BeginDisabled(job_->cancelled());
  if (ImGui::Button(tr("Abbrechen", "Cancel"))) job_->cancel();
  ImGui::EndDisabled();
}

void ImportScreen::draw_outcome() {
  const ImVec4 colour = outcome_->ok ? ImVec4(0.45F, 0.85F, 0.45F, 1.0F) : ImVec4(1.0F, 0.5F, 0.4F, 1.0F);
  ImGui::TextColored(colour, "%s", outcome_->headline.c_str());
  for (const std::string& line : outcome_->lines) ImGui::TextWrapped("%s", line.c_str());
  if (!outcome_->details.empty() && ImGui::CollapsingHeader(tr("Einzelheiten", "Details"))) {
    for (const std::string& detail : outcome_->details) ImGui::TextWrapped("%s", detail.c_str());
  }
  ImGui::Spacing();
  if (outcome_->ok) {
    if (ImGui::Button(tr("Spiel starten", "Start the game"))) start_game_ = true;
  } else if (ImGui::Button(tr("Zurück", "Back"))) {
    // Without a job, draw returns to the choice of sources, where the earlier list still stands
    // for another try.
    job_.reset();
    outcome_.reset();
  }
}

}  // namespace

// The language is handed back for either result, as the player may have switched it before
// closing; a null pointer means the caller does not need it.
ImportScreenResult run_import_screen(platform::Window& window, const ImportScreenConfig& config, Language* shown) {
  ImportScreen screen(window, config);
  const ImportScreenResult result = screen.run();
  if (shown != nullptr) *shown = screen.language();
  return result;
}

}  // namespace vlk::app
