/*
 * Starts and stops SDL for the process and wraps small desktop services around it, such as error
 * boxes, the clipboard and opening folders. The Platform constructor claims a process-wide flag,
 * routes SDL's log into the program log, sets the hints and only then starts SDL; the destructor
 * undoes this in reverse. SDL failures become either a logged warning or a PlatformError, both
 * carrying SDL's own error text.
 */
#include <vlk/platform/platform.hpp>

#include <SDL3/SDL.h>
// Only the declarations (SDL_SetMainReady): the program keeps its own main.
#define SDL_MAIN_NOIMPL
#include <SDL3/SDL_main.h>

#include <atomic>
#include <cctype>
#include <system_error>
#include <utility>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/version.hpp>

namespace vlk::platform {
namespace {

// True while a Platform exists; claimed with exchange(), so that two threads cannot both find it
// free.
std::atomic<bool> g_alive{false};

// Longest SDL log message passed on whole.
constexpr std::size_t kSdlMessageLimit = 2048;

std::string text_or(const char* text, std::string_view fallback) {
  return (text != nullptr && *text != '\0') ? std::string(text) : std::string(fallback);
}

std::string sdl_error_text() { return log::untrusted(text_or(SDL_GetError(), ""), kSdlMessageLimit); }

void warn_inline(std::string_view call, std::string_view context) {
  VLK_LOG_WARN("platform", "{} failed ({}): {}", call, context, sdl_error_text());
}

std::string list_video_drivers() {
  std::string list;
  const int count = SDL_GetNumVideoDrivers();
  for (int i = 0; i < count; ++i) {
    if (i > 0) list += ',';
    list += text_or(SDL_GetVideoDriver(i), "?");
  }
  return list;
}

std::string describe_primary_display() {
  const SDL_DisplayID id = SDL_GetPrimaryDisplay();
  // SDL display ids are never 0; that value reports a failure.
  if (id == 0) return fmt::format("unknown ({})", sdl_error_text());
  std::string text = fmt::format("'{}'", log::untrusted(text_or(SDL_GetDisplayName(id), "?"), 256));
  if (const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(id); mode != nullptr) {
    text += fmt::format(" {}x{} @ {:.2f} Hz, pixel density {:.2f}, format {}", mode->w, mode->h, mode->refresh_rate,
                        mode->pixel_density, text_or(SDL_GetPixelFormatName(mode->format), "?"));
  }
  text += fmt::format(", content scale {:.2f}", SDL_GetDisplayContentScale(id));
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(id, &usable)) text += fmt::format(", usable {}x{}", usable.w, usable.h);
  return text;
}

void primary_display_pixels(std::int32_t& width, std::int32_t& height) {
  // Zeroed first, so each early return leaves 0x0 for an unknown size.
  width = 0;
  height = 0;
  const SDL_DisplayID id = SDL_GetPrimaryDisplay();
  if (id == 0) return;
  const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(id);
  if (mode == nullptr || mode->w <= 0 || mode->h <= 0) return;
  // Mode sizes are in points and the density turns them into pixels, rounded to nearest: 1707
  // points at 1.5 are 2560.5, stored as 2561. A density that is not positive counts as 1.
  const double density = mode->pixel_density > 0.0F ? static_cast<double>(mode->pixel_density) : 1.0;
  width = static_cast<std::int32_t>(mode->w * density + 0.5);
  height = static_cast<std::int32_t>(mode->h * density + 0.5);
}

// SDL's own log enters the program log in module "sdl"; its text is treated as untrusted.
void SDLCALL sdl_log_output(void* /*userdata*/, int category, SDL_LogPriority priority, const char* message) {
  static log::Module* const sdl = &log::module("sdl");
  const std::source_location here = std::source_location::current();
  // A priority outside the known ones is logged as info, with its number in the text.
  log::Level level = log::Level::info;
  bool known = true;
  switch (priority) {
    case SDL_LOG_PRIORITY_TRACE:
    case SDL_LOG_PRIORITY_VERBOSE: level = log::Level::trace; break;
    case SDL_LOG_PRIORITY_DEBUG: level = log::Level::debug; break;
    case SDL_LOG_PRIORITY_INFO: level = log::Level::info; break;
    case SDL_LOG_PRIORITY_WARN: level = log::Level::warn; break;
    case SDL_LOG_PRIORITY_ERROR:
    case SDL_LOG_PRIORITY_CRITICAL: level = log::Level::error; break;
    default: known = false; break;
  }
  // Tested before the message is copied and cleaned, so a disabled level costs little.
  if (!sdl->enabled(level)) return;
  const std::string text = log::untrusted(message != nullptr ? message : "", kSdlMessageLimit);
  if (known) {
    log::detail::write(*sdl, level, here, "[cat {}] {}", category, text);
  } else {
    log::detail::write(*sdl, level, here, "[cat {} prio {}] {}", category, static_cast<int>(priority), text);
  }
}

void set_hint(const char* name, const char* value, SDL_HintPriority priority) {
  // A hint that SDL refuses is only logged; the start goes on without it.
  if (!SDL_SetHintWithPriority(name, value, priority)) warn_inline("SDL_SetHintWithPriority", fmt::format("{}={}", name, value));
}

}  // namespace

PlatformError::PlatformError(std::string call, std::string sdl_error, const std::string& message)
    : std::runtime_error(message), call_(std::move(call)), sdl_error_(std::move(sdl_error)) {}

std::string version_text(int version) {
  // SDL packs its version into one decimal number: 3002010 becomes 3.2.10.
  return fmt::format("{}.{}.{}", version / 1000000, (version / 1000) % 1000, version % 1000);
}

std::string file_url(const std::filesystem::path& path) {
  const std::string generic = path.generic_string();
  std::string url = "file://";
  if (generic.empty() || generic.front() != '/') url += '/';
  for (const char c : generic) {
    const auto byte = static_cast<unsigned char>(c);
    // The range test keeps the locale-dependent isalnum from passing bytes of multi-byte
    // characters. A space becomes %20, a percent sign %25, and the bytes C3 A9 become %C3%A9.
    const bool plain = (byte < 0x80 && std::isalnum(byte) != 0) || c == '-' || c == '.' || c == '/' || c == ':' ||
                       c == '_' || c == '~';
    if (plain) {
      url += c;
    } else {
      url += fmt::format("%{:02X}", byte);
    }
  }
  return url;
}

namespace detail {

void warn_sdl_error(std::string_view call, std::string_view context, const std::source_location& where) {
  static log::Module* const platform = &log::module("platform");
  if (!platform->enabled(log::Level::warn)) return;
  log::detail::write(*platform, log::Level::warn, where, "{} failed ({}): {}", call, context, sdl_error_text());
}

void throw_sdl_error(std::string_view call, std::string_view context, const std::source_location& where) {
  static log::Module* const platform = &log::module("platform");
  // Read once and before any logging, so the log line, the message and the exception carry the
  // same text.
  const std::string sdl_error = sdl_error_text();
  std::string message = fmt::format("{} failed ({}): {}", call, context, sdl_error);
  if (platform->enabled(log::Level::error)) log::detail::write(*platform, log::Level::error, where, "{}", message);
  throw PlatformError(std::string(call), sdl_error, message);
}

}  // namespace detail

Platform::Platform(const InitOptions& options) : headless_(options.headless) {
  VLK_LOG_SCOPE("Platform::Platform", "app={} headless={}", options.app_name, options.headless);
  // The flag stays set when this throws, since it belongs to the Platform that is alive.
  if (g_alive.exchange(true)) {
    VLK_LOG_ERROR("platform", "a second Platform was created while one is alive (app={})",
                  log::untrusted(options.app_name, 256));
    throw PlatformError("Platform", "", "only one vlk::platform::Platform may exist at a time");
  }
  SDL_SetMainReady();
  // Installed before the calls below, so what SDL logs during its start already reaches the
  // program log.
  SDL_SetLogOutputFunction(sdl_log_output, nullptr);
  // SDL filters by its own priorities before it calls the log function, so they are lowered when
  // module "sdl" wants debug or trace. At other levels SDL's defaults stay.
  const log::Level sdl_level = log::level("sdl");
  if (sdl_level == log::Level::trace) {
    SDL_SetLogPriorities(SDL_LOG_PRIORITY_VERBOSE);
  } else if (sdl_level == log::Level::debug) {
    SDL_SetLogPriorities(SDL_LOG_PRIORITY_DEBUG);
  }
  const Version v = version();
  if (!SDL_SetAppMetadata(options.app_name.c_str(), fmt::format("{}.{}.{}", v.major, v.minor, v.patch).c_str(),
                          nullptr)) {
    warn_inline("SDL_SetAppMetadata", options.app_name);
  }
  // The close button reports only itself: a program may answer it with a question, while SDL's own
  // quit event then stands for the system's request alone (signals).
  set_hint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0", SDL_HINT_NORMAL);
  // Relative motion arrives without the system's pointer acceleration and with a speed factor of
  // 1.
  set_hint(SDL_HINT_MOUSE_RELATIVE_SYSTEM_SCALE, "0", SDL_HINT_NORMAL);
  set_hint(SDL_HINT_MOUSE_RELATIVE_SPEED_SCALE, "1", SDL_HINT_NORMAL);
  if (options.headless) {
    // The override priority outranks environment variables, so a headless run keeps the dummy
    // drivers even when SDL_VIDEO_DRIVER names a real one.
    set_hint(SDL_HINT_VIDEO_DRIVER, "dummy", SDL_HINT_OVERRIDE);
    set_hint(SDL_HINT_AUDIO_DRIVER, "dummy", SDL_HINT_OVERRIDE);
    set_hint(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
  }
  if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS)) {
    const std::string drivers = list_video_drivers();
    const char* env_driver = SDL_getenv("SDL_VIDEO_DRIVER");
    const std::string context =
        fmt::format("flags=VIDEO|EVENTS headless={} available video drivers={} SDL_VIDEO_DRIVER={}", options.headless,
                    drivers, env_driver != nullptr ? log::untrusted(env_driver, 256) : std::string("(unset)"));
    // A constructor that throws gets no destructor call, so the log function and the flag are put
    // back here; otherwise a later attempt would be refused as a second Platform.
    SDL_SetLogOutputFunction(SDL_GetDefaultLogOutputFunction(), nullptr);
    g_alive.store(false);
    detail::throw_sdl_error("SDL_Init", context);
  }
  // The first version comes from the headers at build time, the second from the library in use,
  // and a shared SDL can make them differ.
  info_.sdl_compiled = version_text(SDL_VERSION);
  info_.sdl_linked = version_text(SDL_GetVersion());
  info_.sdl_revision = text_or(SDL_GetRevision(), "?");
  info_.platform = text_or(SDL_GetPlatform(), "?");
  info_.video_driver = text_or(SDL_GetCurrentVideoDriver(), "?");
  info_.display = describe_primary_display();
  primary_display_pixels(info_.display_width, info_.display_height);
  VLK_LOG_INFO("platform", "SDL {} (compiled against {}, revision {}) on {}", info_.sdl_linked, info_.sdl_compiled,
               info_.sdl_revision, info_.platform);
  VLK_LOG_INFO("platform", "video driver '{}' (available: {}), primary display {}", info_.video_driver,
               list_video_drivers(), info_.display);
}

Platform::~Platform() {
  VLK_LOG_DEBUG("platform", "SDL_Quit");
  // SDL quits while its log function is still installed, so its last messages reach the program
  // log. The flag is released last, so no new Platform can start in the middle of the shutdown.
  SDL_Quit();
  SDL_SetLogOutputFunction(SDL_GetDefaultLogOutputFunction(), nullptr);
  g_alive.store(false);
}

bool show_error_box(const std::string& title, const std::string& message) {
  // SDL allows this box before SDL_Init and after its failure, so a failed start can be reported
  // with it too.
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr)) return true;
  VLK_LOG_WARN("platform", "message box '{}' not shown: {}", log::untrusted(title, 256), sdl_error_text());
  return false;
}

std::string clipboard_text() {
  char* text = SDL_GetClipboardText();
  // An empty result stands for a failure as well as for an empty clipboard.
  if (text == nullptr) return {};
  std::string copy(text);
  SDL_free(text);
  return copy;
}

std::string preferred_language() {
  int count = 0;
  SDL_Locale** locales = SDL_GetPreferredLocales(&count);
  std::string language;
  // The first locale is the user's most preferred one; its country is ignored. With no locale
  // known the result is empty.
  if (locales != nullptr && count > 0 && locales[0] != nullptr && locales[0]->language != nullptr) {
    for (const char c : std::string_view(locales[0]->language)) {
      // The cast matters because tolower is undefined for negative char values.
      language += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  // SDL returns the list as one allocation, so one free releases it, and a null list is harmless.
  SDL_free(locales);
  VLK_LOG_DEBUG("platform", "preferred language '{}'", log::untrusted(language, 64));
  return language;
}

bool open_folder(const std::filesystem::path& folder) {
  try {
    // The folder is made when it is missing, so a program can offer to open one it has not written
    // to yet.
    files::make_folders(folder);
  } catch (const files::FileError& e) {
    const files::Result<files::PathInfo> there = files::try_look_at(folder);
    // A second look tells a file standing in the folder's place from other failures. If the look
    // itself fails, the path counts as missing and the first error's reason is logged.
    const files::Kind kind = there ? there->kind : files::Kind::missing;
    VLK_LOG_WARN("platform", "cannot open folder {}: {}", log::path_str(folder),
                 kind != files::Kind::missing && kind != files::Kind::folder ? std::string("not a folder") : e.reason());
    return false;
  }
  const std::string url = file_url(folder);
  // Success means that the system accepted the request, not that a file manager window has
  // appeared.
  if (SDL_OpenURL(url.c_str())) {
    VLK_LOG_INFO("platform", "opened folder {}", log::path_str(folder));
    return true;
  }
  VLK_LOG_WARN("platform", "cannot open folder {} ({}): {}", log::path_str(folder), url, sdl_error_text());
  return false;
}

}  // namespace vlk::platform
