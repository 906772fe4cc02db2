// The settings file's writes on the save writer: the text is made in the frame, the writer
// replaces the file with it.
#include <vlk/app/save_store/store.hpp>

#include <memory>
#include <utility>

#include <vlk/app/user_data.hpp>
#include <vlk/core/log.hpp>

namespace vlk::app {

void SaveStore::write_settings(std::string text, std::filesystem::path file,
                               std::function<void(const WriteResult&)> report) {
  // Set by the work when it runs, read by its report after the queue has seen the work done: the
  // reports of texts that a newer one took the place of find it unset and stay quiet.
  auto ran = std::make_shared<bool>(false);
  WriteQueue::Write write;
  // Apart from the slot targets, which are slot names, and the start's repair, which has none.
  write.target = "settings:" + file.string();
  write.work = [text = std::move(text), file = std::move(file), ran] {
    *ran = true;
    std::string error;
    if (!write_settings_text(file, text, &error)) return WriteResult{false, std::move(error)};
    return WriteResult{true, {}};
  };
  write.report = [this, ran, report = std::move(report)](const WriteResult& result) {
    if (!*ran) return;
    // A file that cannot be written is told once, until a write of it lands: the player is not
    // told again at every change of the settings.
    if (!result.ok && settings_failure_told_) {
      VLK_LOG_WARN("app", "settings not saved again, not told: {}", log::untrusted(result.error, 1024));
      return;
    }
    settings_failure_told_ = !result.ok;
    if (report) report(result);
  };
  (void)writes_.submit(std::move(write));
}

}  // namespace vlk::app
