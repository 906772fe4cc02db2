#pragma once
// The program's only contact with SDL: the lifetime object that starts SDL for video and events,
// the layer's exception type and a few desktop services.

#include <cstdint>
#include <filesystem>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vlk::platform {

// The one exception type of the platform layer. `call` names the failing SDL function (or the
// layer's own check), `sdl_error` holds SDL's error text (empty for the layer's own checks).
class PlatformError : public std::runtime_error {
 public:
  PlatformError(std::string call, std::string sdl_error, const std::string& message);
  const std::string& call() const noexcept { return call_; }
  const std::string& sdl_error() const noexcept { return sdl_error_; }

 private:
  std::string call_;
  std::string sdl_error_;
};

struct InitOptions {
  std::string app_name;
  bool headless = false;  // no real display, audio device or GPU
};

struct SystemInfo {
  std::string sdl_compiled;
  std::string sdl_linked;
  std::string sdl_revision;
  std::string platform;
  std::string video_driver;
  std::string display;
  std::int32_t display_width = 0;
  std::int32_t display_height = 0;
};

// One per process: SDL video and events are up while it lives. Throws PlatformError when another
// Platform lives or SDL cannot start.
class Platform {
 public:
  explicit Platform(const InitOptions& options);
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  Platform(Platform&&) = delete;
  Platform& operator=(Platform&&) = delete;

  const SystemInfo& info() const noexcept { return info_; }
  bool headless() const noexcept { return headless_; }

 private:
  SystemInfo info_;
  bool headless_ = false;
};

// A modal error box without a parent window; needs no Platform. Returns whether it was shown.
bool show_error_box(const std::string& title, const std::string& message);
// The clipboard's text, empty when there is none.
std::string clipboard_text();
// The language (never the country) of the user's first preferred locale, lower case; empty when
// the system names none.
std::string preferred_language();
// Creates the folder (with its parents) and asks the desktop to show it. Callers pass only the
// program's own folders.
bool open_folder(const std::filesystem::path& folder);

// "{}.{}.{}" of an SDL version number (major * 1000000 + minor * 1000 + patch).
std::string version_text(int version);
// The file URL of a path: "file://", the generic form with every byte except ASCII letters,
// digits and "-./:_~" written as %XX.
std::string file_url(const std::filesystem::path& path);

namespace detail {
// Logs "{call} failed ({context}): {SDL error}" as a warning at the caller's location.
void warn_sdl_error(std::string_view call, std::string_view context,
                    const std::source_location& where = std::source_location::current());
// Logs the same text as an error and throws PlatformError with it.
[[noreturn]] void throw_sdl_error(std::string_view call, std::string_view context,
                                  const std::source_location& where = std::source_location::current());
}  // namespace detail

}  // namespace vlk::platform
