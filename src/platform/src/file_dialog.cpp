/*
 * Shows SDL's file and folder choosers without blocking and passes the answer back through a state
 * guarded by a mutex. An open call marks that state busy and gives SDL its own shared reference to
 * it; the completion callback, which SDL may run on another thread, stores the answer and clears
 * the busy mark. The program polls take() for the result. Because of that extra reference, the
 * dialog object may be destroyed while a chooser is still open.
 */
#include <vlk/platform/file_dialog.hpp>

#include <SDL3/SDL.h>

#include <mutex>

#include <vlk/core/log.hpp>
#include <vlk/platform/window.hpp>

namespace vlk::platform {

struct FileDialog::State {
  std::mutex mutex;
  bool busy = false;
  std::optional<DialogAnswer> answer;
  // The filter below points into these two strings, so they must not change while a dialog is
  // open.
  std::string filter_name;
  std::string patterns;
  SDL_DialogFileFilter filter{};
};

namespace {

constexpr std::size_t kLogText = 200;

std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path from_utf8(const char* text) {
  // Going through char8_t makes the path read the bytes as UTF-8 whatever the platform's narrow
  // encoding is.
  const std::string_view view(text);
  return std::filesystem::path(std::u8string(view.begin(), view.end()));
}

// SDL's completion callback; `user` is a heap copy of the dialog's shared state, freed here.
void on_dialog_done(void* user, const char* const* files, int filter) {
  (void)filter;
  std::unique_ptr<std::shared_ptr<FileDialog::State>> state(static_cast<std::shared_ptr<FileDialog::State>*>(user));
  DialogAnswer answer;
  if (files == nullptr) {
    answer.error = SDL_GetError();
    VLK_LOG_WARN("platform", "file dialog failed: {}", log::untrusted(answer.error, kLogText));
  } else if (files[0] == nullptr) {
    // A cancel still stores an answer, with neither path nor error, so take() can tell it from a
    // dialog not yet finished.
    VLK_LOG_DEBUG("platform", "file dialog cancelled");
  } else {
    answer.path = from_utf8(files[0]);
    VLK_LOG_INFO("platform", "file dialog: chose {}", log::path_str(*answer.path));
  }
  // Both fields change under one lock, so no reader sees the dialog finished without its answer.
  const std::lock_guard lock((*state)->mutex);
  (*state)->busy = false;
  (*state)->answer = std::move(answer);
}

// Marks the state busy; false when a dialog is open already.
bool begin(FileDialog::State& state) {
  const std::lock_guard lock(state.mutex);
  if (state.busy) return false;
  state.busy = true;
  state.answer.reset();
  return true;
}

}  // namespace

FileDialog::FileDialog() : state_(std::make_shared<State>()) {}

FileDialog::~FileDialog() = default;

void FileDialog::open_file(Window& parent, std::string_view filter_name, std::string_view patterns,
                           const std::filesystem::path& start) {
  {
    // The filter strings are written under the same lock as the busy test, since an open dialog
    // may still read them.
    const std::lock_guard lock(state_->mutex);
    if (state_->busy) return;
    state_->busy = true;
    state_->answer.reset();
    state_->filter_name = filter_name;
    state_->patterns = patterns;
    state_->filter = {state_->filter_name.c_str(), state_->patterns.c_str()};
  }
  const std::string location = utf8(start);
  VLK_LOG_INFO("platform", "open file dialog ({}: {}) at '{}'", log::untrusted(filter_name, kLogText),
               log::untrusted(patterns, kLogText), log::path_str(start));
  auto* user = new std::shared_ptr<State>(state_);
  SDL_ShowOpenFileDialog(on_dialog_done, user, static_cast<SDL_Window*>(parent.native_handle()), &state_->filter, 1,
                         location.empty() ? nullptr : location.c_str(), false);
}

void FileDialog::open_folder(Window& parent, const std::filesystem::path& start) {
  if (!begin(*state_)) return;
  const std::string location = utf8(start);
  VLK_LOG_INFO("platform", "open folder dialog at '{}'", log::path_str(start));
  auto* user = new std::shared_ptr<State>(state_);
  SDL_ShowOpenFolderDialog(on_dialog_done, user, static_cast<SDL_Window*>(parent.native_handle()),
                           location.empty() ? nullptr : location.c_str(), false);
}

bool FileDialog::busy() const {
  const std::lock_guard lock(state_->mutex);
  return state_->busy;
}

std::optional<DialogAnswer> FileDialog::take() {
  const std::lock_guard lock(state_->mutex);
  // A moved-from optional still holds a value; without the reset a second take() would return an
  // emptied answer.
  std::optional<DialogAnswer> out = std::move(state_->answer);
  state_->answer.reset();
  return out;
}

}  // namespace vlk::platform
