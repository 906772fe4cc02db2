// The map editor's frame loop: one shell on the program's window, an optional script between the
// frames, pictures and saving after the loop, and the running shell published for crash reports.
#include <vlk/core/files.hpp>
#include <vlk/editor_ui/shell/run.hpp>

#include <atomic>
#include <exception>
#include <optional>

#include <imgui.h>

#include <vlk/core/log.hpp>
#include <vlk/editor_ui/shell/script.hpp>
#include <vlk/formats/png.hpp>
#include <vlk/platform/frame_pacer.hpp>
#include <vlk/platform/window.hpp>

namespace vlk::editor_ui {
namespace {

// SDL keycodes of the keys the loop handles itself.
constexpr platform::Keycode kKeyF11 = 0x40000044u;
constexpr platform::Keycode kKeyPlus = '+';
constexpr platform::Keycode kKeyEquals = '=';
constexpr platform::Keycode kKeyMinus = '-';
constexpr platform::Keycode kKey0 = '0';
constexpr platform::Keycode kKeypadPlus = 0x40000057u;
constexpr platform::Keycode kKeypadMinus = 0x40000056u;
constexpr platform::Keycode kKeypad0 = 0x40000062u;
constexpr std::uint16_t kModCtrl = 2;

std::atomic<const EditorShell*> g_shell{nullptr};

// Publishes the shell for the crash reporter while it lives.
class ShellRegistration {
 public:
  explicit ShellRegistration(const EditorShell* shell) { g_shell.exchange(shell, std::memory_order_seq_cst); }
  ~ShellRegistration() { g_shell.exchange(nullptr, std::memory_order_seq_cst); }
  ShellRegistration(const ShellRegistration&) = delete;
  ShellRegistration& operator=(const ShellRegistration&) = delete;
};

class LoopHost final : public ScriptHost {
 public:
  void wait_frames(std::uint64_t n) override { wait_ += n; }
  bool shot(const std::filesystem::path& path, bool window) override {
    if (window && !can_grab_window_) return false;
    (window ? window_shot_ : map_shot_) = path;
    wait_ += 2;
    return true;
  }

  std::uint64_t wait_ = 0;
  std::filesystem::path map_shot_;
  std::filesystem::path window_shot_;
  bool can_grab_window_ = false;
};

bool write_png(const std::filesystem::path& path, const render::Rgba32Image& image, const char* what) {
  const render::Size size = image.size;
  try {
    formats::write_png_rgba(path, static_cast<std::uint32_t>(size.w), static_cast<std::uint32_t>(size.h),
                            image.bytes);
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("editor.ui", "{} {}x{} not written to {}: {}", what, size.w, size.h, log::path_str(path),
                  log::untrusted(e.what(), 300));
    return false;
  }
  VLK_LOG_INFO("editor.ui", "last frame ({}) {}x{} written to {}", what, size.w, size.h, log::path_str(path));
  return true;
}

void grab_window(platform::Window& window, const std::filesystem::path& path) {
  window.grab_next_frame([path](const render::Rgba32Image& frame) { write_png(path, frame, "window"); });
}

}  // namespace

std::vector<std::pair<std::string, std::string>> crash_info() {
  const EditorShell* shell = g_shell.load();
  return shell != nullptr ? shell->crash_info() : std::vector<std::pair<std::string, std::string>>{};
}

int run_editor(platform::Window& window, const EditorResources& res, const EditorConfig& config,
               const RunOptions& options) {
  VLK_LOG_SCOPE("run_editor", "open={} frames={} headless={}", log::path_str(options.open), options.frames,
                options.headless);
  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_DockingEnable;

  EditorShell shell(res, config);
  const ShellRegistration registration(&shell);

  if (options.open.empty()) {
    shell.new_blank(1);
  } else if (!shell.open(options.open) && !shell.open_pending()) {
    // The status names the folder.
    VLK_LOG_ERROR("editor.ui", "{}", log::untrusted(shell.status(), 500));
    return 1;
  }
  // A start folder that another program is writing into is opened once it is done: the window
  // runs meanwhile, and a script begins after the open.
  bool start_open = shell.open_pending();
  window.set_title(std::string(tr(Str::app_title, config.lang)) + " - Velkor");
  shell.set_display_scale(window.display_scale());
  shell.set_display_height(window.display_height_px());
  if (!options.window_shot.empty() && options.frames == 0)
    VLK_LOG_WARN("editor.ui", "--window-shot {} needs --frames: no window picture is written",
                 log::path_str(options.window_shot));

  Script script;
  const bool scripted = !options.script.empty();
  if (scripted) {
    // A regular file of bounded size: a folder, a device or a FIFO is refused with its reason.
    const files::Result<std::string> file = files::try_read_file(options.script, files::kScriptFileLimit);
    if (!file) {
      VLK_LOG_ERROR("editor.script", "script {} cannot be read: {}", log::path_str(options.script),
                    log::untrusted(file.error().reason(), 300));
      return 1;
    }
    const std::string& text = *file;
    std::string error;
    std::optional<Script> parsed = parse_script(text, error);
    if (!parsed) {
      VLK_LOG_ERROR("editor.script", "script {}: {}", log::path_str(options.script), log::untrusted(error, 500));
      return 1;
    }
    script = std::move(*parsed);
    VLK_LOG_INFO("editor.script", "script {}: {} steps", log::path_str(options.script), script.steps.size());
  }

  LoopHost host;
  host.can_grab_window_ = true;
  platform::FramePacer pacer(options.fps);
  std::uint64_t frames = 0;
  render::Rgba32Image image;
  bool running = true;
  bool failed = false;
  bool script_ended = false;
  bool frame_limit = false;
  // Closing the window of a run with a user at it asks as File > Quit does (unsaved changes
  // first); a headless or scripted run has nobody to answer, so a quit request (closing the
  // window, SIGTERM) ends it. The system's request to quit (SIGTERM, a log-out) is no question
  // to a person in any run: it ends the run at once, and the autosave keeps unsaved changes.
  const bool interactive = !options.headless && !scripted;
  bool quit_event = false;
  // The frame in which closing the window opened the leave dialog; another request in a later
  // frame while that dialog is still up ends the run.
  std::optional<std::uint64_t> quit_asked;
  std::size_t next_step = 0;
  // The step whose open or save still waits, with the shell's save counts before it.
  struct WaitingStep {
    const ScriptStep* step;
    ScriptSaves before;
  };
  std::optional<WaitingStep> waiting;

  render::ScalingSettings scaling;
  scaling.mode = render::AspectMode::native;
  scaling.zoom = 0;
  scaling.ratio_w = 4;
  scaling.ratio_h = 3;
  scaling.fixed_size = render::Size{640, 480};
  scaling.min_logical = render::Size{640, 480};

  for (;;) {
    if (shell.quit_requested()) break;
    if (start_open && !shell.open_pending()) {
      start_open = false;
      if (shell.document() == nullptr) {
        VLK_LOG_ERROR("editor.ui", "{}", log::untrusted(shell.status(), 500));
        failed = true;
        break;
      }
    }
    if (scripted && !start_open) {
      const auto step_failed = [&](const ScriptStep& step, const std::string& message) {
        VLK_LOG_ERROR("editor.script", "{}:{}: {} -> {}", log::path_str(options.script), step.line,
                      log::untrusted(step.json.dump(false), 500), log::untrusted(message, 500));
        failed = true;
      };
      // A step whose save or open waits for another program is over once that ends: the next
      // step (or the script's end) waits for it, and a save that fails then fails the step.
      if (waiting && !script_step_waits(shell)) {
        const std::string message = script_step_saves(shell, *waiting->step, waiting->before);
        if (!message.empty()) step_failed(*waiting->step, message);
        waiting.reset();
      }
      while (host.wait_ == 0 && !waiting && next_step < script.steps.size() && !failed) {
        const ScriptStep& step = script.steps[next_step++];
        VLK_LOG_DEBUG("editor.script", "line {}: {}", step.line, log::untrusted(step.json.dump(false), 500));
        const ScriptSaves before = script_saves(shell);
        const std::string message = run_script_step(shell, host, step);
        if (!message.empty())
          step_failed(step, message);
        else if (script_step_waits(shell))
          waiting = WaitingStep{&step, before};
      }
      if (failed || (host.wait_ == 0 && !waiting && next_step >= script.steps.size())) {
        VLK_LOG_INFO("editor.script", "script ends ({} of {} steps)", next_step, script.steps.size());
        script_ended = true;
        break;
      }
    }

    while (const std::optional<platform::Event> event = window.poll_event()) {
      if (const auto* quit = std::get_if<platform::QuitEvent>(&*event)) {
        if (!interactive || !quit->close_button ||
            (quit_asked && *quit_asked < frames && shell.exit_stage() != EditorShell::ExitStage::none)) {
          running = false;
          quit_event = true;
        } else if (shell.exit_stage() == EditorShell::ExitStage::none) {
          shell.request_exit();
          quit_asked = frames;
        }
        continue;
      }
      const auto* key = std::get_if<platform::KeyEvent>(&*event);
      if (key == nullptr || !key->down) continue;
      if (key->keycode == kKeyF11) {
        window.set_fullscreen(!window.fullscreen());
        continue;
      }
      if ((key->mods & kModCtrl) == 0) continue;
      if (key->keycode == kKeyPlus || key->keycode == kKeyEquals || key->keycode == kKeypadPlus)
        shell.step_ui_scale(+1);
      else if (key->keycode == kKeyMinus || key->keycode == kKeypadMinus)
        shell.step_ui_scale(-1);
      else if (key->keycode == kKey0 || key->keycode == kKeypad0)
        shell.set_ui_scale(0);
    }

    shell.set_display_scale(window.display_scale());
    shell.set_display_height(window.display_height_px());
    const float want = static_cast<float>(shell.ui_scale_percent()) / 100.0f;
    if (window.ui_scale() != want) window.set_ui_scale(want);

    const render::Presentation p = render::compute_presentation(window.pixel_size(), scaling);
    window.begin_ui_frame();
    shell.frame(p);
    render::to_rgba32(shell.framebuffer(), res.palette, image);

    if (!options.window_shot.empty() && options.frames != 0 && frames + 1 == options.frames)
      grab_window(window, options.window_shot);
    if (host.wait_ <= 1) {
      if (!host.map_shot_.empty()) {
        if (!write_png(host.map_shot_, image, "map picture")) failed = true;
        host.map_shot_.clear();
      }
      if (!host.window_shot_.empty()) {
        grab_window(window, host.window_shot_);
        host.window_shot_.clear();
      }
    }
    window.present(image, p);
    if (host.wait_ > 0) --host.wait_;
    shell.autosave_tick(std::chrono::steady_clock::now());
    ++frames;
    if (options.frames != 0 && frames >= options.frames) {
      VLK_LOG_INFO("editor.ui", "stopping after {} frames (--frames)", frames);
      frame_limit = true;
      break;
    }
    // The log file is written through a buffer that only warnings flush; each frame hands on what
    // it logged (an open, a save, an autosave), so the file shows what the editor did while it runs.
    log::flush();
    pacer.wait();
    if (!running) break;
  }

  // An open or a save that still waits when the run ends (a quit request, the frame limit) ends
  // here, saying that nothing was read or written.
  const std::uint64_t failed_saves = shell.failed_saves();
  shell.end_waits();
  // A script's save that never finished is a failed save, and a start folder never opened fails
  // the run.
  if ((scripted && shell.failed_saves() != failed_saves) || start_open) failed = true;
  if (options.closed_by_user != nullptr) {
    bool closed = false;
    if (script_ended)
      closed = shell.quit_requested() && shell.to_title();
    else if (frame_limit)
      closed = running && shell.quit_requested() && shell.to_title();
    else if (running)
      closed = shell.to_title();
    *options.closed_by_user = closed;
  }
  bool result_failed = failed;
  if (!options.shot.empty()) {
    render::to_rgba32(shell.framebuffer(), res.palette, image);
    if (!write_png(options.shot, image, "map picture")) result_failed = true;
  }
  if (!options.save_as.empty() && !shell.save_as(options.save_as)) result_failed = true;
  if (quit_event && scripted && !script_ended) {
    VLK_LOG_ERROR("editor.script", "script {} stopped by a quit request after {} of {} steps",
                  log::path_str(options.script), next_step, script.steps.size());
    result_failed = true;
  }
  if (const editor::Document* doc = shell.document(); doc != nullptr && doc->dirty()) {
    const std::string name = log::untrusted(doc->display_name(), 100);
    if (const std::optional<std::filesystem::path> autosave = shell.autosave_now()) {
      VLK_LOG_WARN("editor.ui", "editor closed with unsaved changes in '{}' (the autosave keeps the last state: {})",
                   name, log::path_str(*autosave));
    } else {
      VLK_LOG_WARN("editor.ui",
                   "editor closed with unsaved changes in '{}'; they are lost: no autosave was written ({})", name,
                   config.autosave && !config.user_root.empty() ? "writing it failed" : "this run keeps no autosave");
    }
  }
  VLK_LOG_INFO("editor.ui", "editor ends after {} frames", frames);
  return result_failed ? 1 : 0;
}

}  // namespace vlk::editor_ui
