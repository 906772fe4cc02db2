#pragma once
// The desktop's open-file and open-folder dialogs, polled by the frame loop. SDL answers through a
// callback that may run on another thread; the answer waits under a mutex until it is taken.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vlk::platform {

class Window;

struct DialogAnswer {
  std::optional<std::filesystem::path> path;  // empty when cancelled or failed
  std::string error;                          // the platform's text when the dialog failed
};

// At most one dialog at a time. May be destroyed while a dialog is open: the pending callback
// keeps the shared state alive until it has run.
class FileDialog {
 public:
  FileDialog();
  ~FileDialog();
  FileDialog(const FileDialog&) = delete;
  FileDialog& operator=(const FileDialog&) = delete;
  FileDialog(FileDialog&&) = delete;
  FileDialog& operator=(FileDialog&&) = delete;

  // `patterns` in SDL's form: extensions separated by ";" ("iso;cue"), or "*". Ignored while a
  // dialog is open. An empty start opens at the platform's default place.
  void open_file(Window& parent, std::string_view filter_name, std::string_view patterns,
                 const std::filesystem::path& start);
  void open_folder(Window& parent, const std::filesystem::path& start);
  bool busy() const;
  // The answer once, then nothing until the next dialog has answered.
  std::optional<DialogAnswer> take();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vlk::platform
