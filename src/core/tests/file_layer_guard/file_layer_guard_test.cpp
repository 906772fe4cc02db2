// Every module reads and writes outside files through the file layer (vlk/core/files.hpp): this
// guard fails when the program's own code reaches the system by another way. It reads what the
// built objects call, not what the sources seem to say: the undefined symbols of every object of
// the product targets (every module's library and the programs' mains; the list is written by the
// build, see vlk_product_objects) are the functions that code can reach, whatever alias, macro,
// template or function pointer led there.
//
// It allows instead of forbidding. An undefined symbol of an object outside the layer's own
// (src/core/src/files/) passes when it is the program's own (defined in a product object outside
// the layer, or one of the layer's vlk:: functions) or when it is on the one list of allowed
// outside names below, grouped by what they are for, each group with its reason. Anything else
// fails with the object and the name, unless the short table of exceptions names that source and
// that name with a reason. So a call that nobody thought of fails by itself: the libraries' own
// openers (fmt's output_file, OpenSSL's BIO_new_file, Dear ImGui's ini files, Lua's loadfile,
// SDL's storage, async I/O and shared objects) are simply not on the list.
//
// A symbol is judged by its name as `nm -C` shows it, with the template arguments, the return
// type and the library's inline namespaces (__cxx11, _V2, fmt's v9) taken away: a template
// instantiation is judged by its template (std::basic_string<...>::append is
// std::basic_string::append), and an inline function of a library, which the compiler copies into
// the object that uses it, is judged by what its copy calls in turn (std::ofstream leaves the file
// stream's out-of-line constructor). An allowed name either stands alone, or with "(...)" for one
// overload (std::filesystem::current_path that asks, not the one that sets), or as "X::*" for
// a class or namespace and its members, or as a prefix with "*". A name that a group writes with
// "!" is refused even where a wider name of the list would allow it (the file functions inside a
// library that is otherwise pure).
//
// Two more things fail outside the layer: a reference to `syscall` (a system call by number could
// be any), and an inline system call (the instruction itself in the object's code, found with
// objdump). Tests, benches, fuzz targets and the third-party libraries built here are not read.
//
// Its self-test reads probe objects, one per form (probes/forms.cpp, built with the product's
// flags, so that what the compiler inlines or keeps is what it does in the product), and expects
// each to show the finding that its row names; one probe of allowed forms shows none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- the name of a symbol ----

// Removes every `part` from `text`.
void erase_all(std::string& text, std::string_view part) {
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

// A symbol as the guard judges it: its qualified name without template arguments, return type or
// inline namespaces ("std::basic_ofstream::basic_ofstream", "open64"), and its parameters in the
// same form ("(char const*, std::_Ios_Openmode)"; empty for data, vtables and C symbols).
struct Name {
  std::string name;
  std::string params;
};

Name name_of(std::string_view shown) {
  std::string text(shown);
  // What belongs to a class is judged as the class: its vtable, its type's name, its thunks.
  for (bool again = true; again;) {
    again = false;
    for (const std::string_view prefix :
         {"vtable for ", "VTT for ", "typeinfo for ", "typeinfo name for ", "construction vtable for ",
          "non-virtual thunk to ", "virtual thunk to ", "covariant return thunk to ", "guard variable for ",
          "TLS init function for ", "TLS wrapper function for "}) {
      if (text.starts_with(prefix)) {
        text.erase(0, prefix.size());
        again = true;
      }
    }
  }
  erase_all(text, "[abi:cxx11]");
  erase_all(text, "__cxx11::");
  erase_all(text, "_V2::");
  for (std::size_t at = text.find("fmt::v"); at != std::string::npos; at = text.find("fmt::v", at + 1)) {
    std::size_t end = at + 6;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end > at + 6 && text.compare(end, 2, "::") == 0) text.erase(at + 5, end + 2 - (at + 5));
  }

  // Template arguments go; "operator<<" and its kin keep their signs.
  std::string out;
  std::size_t params_at = std::string::npos;
  int angle = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 8, "operator") == 0 &&
        (i == 0 || (!std::isalnum(static_cast<unsigned char>(text[i - 1])) && text[i - 1] != '_'))) {
      if (angle == 0) out += "operator";
      i += 8;
      if (text.compare(i, 2, "()") == 0) {
        if (angle == 0) out += "()";
        i += 2;
      }
      while (i < text.size() && std::string_view("<>=!+-*/%&|^~[],").find(text[i]) != std::string_view::npos) {
        if (angle == 0) out += text[i];
        ++i;
      }
      continue;
    }
    const char c = text[i++];
    if (c == '<') {
      ++angle;
    } else if (c == '>') {
      if (angle > 0) --angle;
    } else if (angle == 0) {
      if (c == '(' && params_at == std::string::npos) params_at = out.size();
      out += c;
    }
  }
  std::string name = params_at == std::string::npos ? out : out.substr(0, params_at);
  std::string params = params_at == std::string::npos ? std::string() : out.substr(params_at);
  // A construction vtable "A-in-B" is B's.
  if (const std::size_t in = name.find("-in-"); in != std::string::npos) name.erase(0, in + 4);
  // The return type of a template function stands before its name.
  const std::size_t op = name.find("operator");
  const std::size_t space = name.rfind(' ', op == std::string::npos ? std::string::npos : op);
  if (space != std::string::npos && (op == std::string::npos || space < op)) name.erase(0, space + 1);
  while (name.ends_with(' ')) name.pop_back();
  if (const std::size_t close = params.rfind(')'); close != std::string::npos) params.erase(close + 1);
  return {name, params};
}

// ---- the allowed outside names ----

struct Group {
  std::string_view what;
  std::string_view reason;
  std::span<const std::string_view> names;
};

constexpr std::string_view kRuntime[] = {
    "__cxa_allocate_exception",
    "__cxa_atexit",
    "__cxa_bad_cast",
    "__cxa_begin_catch",
    "__cxa_demangle",
    "__cxa_end_catch",
    "__cxa_free_exception",
    "__cxa_guard_abort",
    "__cxa_guard_acquire",
    "__cxa_guard_release",
    "__cxa_init_primary_exception",
    "__cxa_pure_virtual",
    "__cxa_rethrow",
    "__cxa_thread_atexit",
    "__cxa_throw",
    "__cxxabiv1::*",
    "__dynamic_cast",
    "__gxx_personality_v0",
    "_Unwind_Backtrace",
    "_Unwind_GetIPInfo",
    "_Unwind_Resume",
    "_dl_find_object",
    "_GLOBAL_OFFSET_TABLE_",
    "__dso_handle",
    "__tls_get_addr",
    "__divti3",
    "__udivti3",
    "__popcountdi2",
    "__errno_location",
    "abort",
    "std::terminate",
    "std::set_terminate",
    "std::current_exception",
    "std::rethrow_exception",
    "std::__exception_ptr::*",
    "std::exception::*",
    "std::runtime_error::*",
    "std::logic_error::*",
    "std::invalid_argument::*",
    "std::regex_error::*",
    "std::out_of_range::*",
    "std::system_error::*",
    "std::error_category::*",
    "std::type_info::*",
    "std::system_category",
    "std::generic_category",
    "std::__throw_*",
    "std::nothrow",
};
constexpr std::string_view kMemory[] = {
    "operator new", "operator new[]", "operator delete", "operator delete[]", "free",   "realloc", "memcpy", "memmove",
    "memset",       "memcmp",         "memchr",          "mprotect",          "munmap",
};
constexpr std::string_view kStrings[] = {
    "strlen",
    "strnlen",
    "strchr",
    "strcmp",
    "strerror",
    "tolower",
    "toupper",
    "isalnum",
    "isalpha",
    "snprintf",
    "newlocale",
    "uselocale",
    "std::basic_string::*",
    "std::basic_stringbuf::*",
    "std::basic_ostringstream::*",
    "std::basic_istringstream::*",
    "std::basic_streambuf::*",
    "std::basic_ostream::*",
    "std::basic_istream::*",
    "std::basic_ios::*",
    "std::ostream::*",
    "std::istream::*",
    "std::ios_base::*",
    "std::locale::*",
    "std::ctype::*",
    "std::codecvt::*",
    "std::time_put::*",
    "std::operator<<",
    "std::__ostream_insert",
    "std::getline",
    "std::use_facet",
    "std::has_facet",
    "std::_Hash_bytes",
    "std::_Rb_tree_*",
    "std::__detail::_Prime_rehash_policy::*",
    "std::__detail::_List_node_base::*",
};
constexpr std::string_view kNumbers[] = {
    "sqrt",  "sqrtf",  "sqrtl",  "round",   "roundf",   "lround",        "lroundf",
    "tanhf", "strtod", "strtol", "strtoul", "strtoull", "std::to_chars", "std::from_chars",
};
constexpr std::string_view kTime[] = {
    "clock_gettime",
    "time",
    "gmtime_r",
    "localtime_r",
    "nanosleep",
    "alarm",
    "std::chrono::system_clock::now",
    "std::chrono::steady_clock::now",
};
constexpr std::string_view kThreads[] = {
    "pthread_*",
    "sched_yield",
    "__once_proxy",
    "__libc_single_threaded",
    "std::__once_call",
    "std::__once_callable",
    "std::thread::*",
    "std::condition_variable::*",
    "std::__atomic_futex_unsigned_base::*",
    "std::__future_base::*",
    "std::future_error::*",
    "std::future_category",
    "setpriority",
};
constexpr std::string_view kProcess[] = {
    "getenv",    "getpid",      "gettid",      "geteuid",   "sysconf",     "raise",      "signal",
    "sigaction", "sigaltstack", "sigemptyset", "sigaddset", "sigismember", "sigpending", "sigtimedwait",
};
constexpr std::string_view kTerminal[] = {
    "stdin",   "stdout", "stderr", "std::cout", "std::cerr", "fputs",
    "fprintf", "fwrite", "fread",  "fflush",    "ferror",    "fclose",
};
constexpr std::string_view kDescriptors[] = {"close", "close_range", "fcntl", "flock", "fstat", "pread", "preadv"};
constexpr std::string_view kPaths[] = {
    "std::filesystem::path::*",
    "std::filesystem::absolute",
    "std::filesystem::current_path()",
    "std::filesystem::current_path(std::error_code&)",
    "readlink",
};
constexpr std::string_view kWindows[] = {
    "SDL_Init",
    "SDL_InitSubSystem",
    "SDL_Quit",
    "SDL_QuitSubSystem",
    "SDL_SetMainReady",
    "SDL_SetAppMetadata",
    "SDL_GetError",
    "SDL_GetHint",
    "SDL_SetHintWithPriority",
    "SDL_GetPlatform",
    "SDL_GetRevision",
    "SDL_GetVersion",
    "SDL_GetPreferredLocales",
    "SDL_GetNumberProperty",
    "SDL_GetTicksNS",
    "SDL_DelayNS",
    "SDL_DelayPrecise",
    "SDL_free",
    "SDL_getenv",
    "SDL_GetDefaultLogOutputFunction",
    "SDL_SetLogOutputFunction",
    "SDL_SetLogPriorities",
    "SDL_ShowSimpleMessageBox",
    "SDL_ShowOpenFileDialog",
    "SDL_ShowOpenFolderDialog",
    "SDL_GetNumVideoDrivers",
    "SDL_GetVideoDriver",
    "SDL_GetCurrentVideoDriver",
    "SDL_GetPrimaryDisplay",
    "SDL_GetDisplayName",
    "SDL_GetDisplayForWindow",
    "SDL_GetDisplayContentScale",
    "SDL_GetDisplayUsableBounds",
    "SDL_GetDesktopDisplayMode",
    "SDL_GetCurrentDisplayMode",
    "SDL_GetFullscreenDisplayModes",
    "SDL_GetClosestFullscreenDisplayMode",
    "SDL_CreateWindow",
    "SDL_DestroyWindow",
    "SDL_ShowWindow",
    "SDL_SyncWindow",
    "SDL_GetWindow*",
    "SDL_SetWindow*",
    "SDL_UpdateWindowSurface",
    "SDL_UpdateWindowSurfaceRects",
};
constexpr std::string_view kRendering[] = {
    "SDL_CreateRenderer",
    "SDL_CreateSoftwareRenderer",
    "SDL_DestroyRenderer",
    "SDL_FlushRenderer",
    "SDL_GetCurrentRenderOutputSize",
    "SDL_GetRender*",
    "SDL_SetRender*",
    "SDL_Render*",
    "SDL_CreateTexture",
    "SDL_DestroyTexture",
    "SDL_LockTexture",
    "SDL_UnlockTexture",
    "SDL_UpdateTexture",
    "SDL_SetTextureBlendMode",
    "SDL_SetTextureScaleMode",
    "SDL_CreateSurface",
    "SDL_ConvertSurface",
    "SDL_DestroySurface",
    "SDL_LockSurface",
    "SDL_UnlockSurface",
    "SDL_GetMasksForPixelFormat",
    "SDL_GetPixelFormatName",
};
constexpr std::string_view kInput[] = {
    "SDL_PollEvent",      "SDL_ShowCursor",    "SDL_HideCursor",       "SDL_CursorVisible",
    "SDL_StartTextInput", "SDL_StopTextInput", "SDL_GetClipboardText",
};
constexpr std::string_view kSound[] = {
    "SDL_OpenAudioDeviceStream", "SDL_GetAudioDeviceFormat",    "SDL_GetAudioDeviceName",   "SDL_GetCurrentAudioDriver",
    "SDL_GetAudioStreamDevice",  "SDL_ResumeAudioStreamDevice", "SDL_SetAudioStreamFormat", "SDL_SetAudioStreamGain",
    "SDL_PutAudioStreamData",    "SDL_GetAudioStreamQueued",    "SDL_ClearAudioStream",     "SDL_DestroyAudioStream",
};
constexpr std::string_view kFormatting[] = {
    "fmt::vformat",
    "fmt::format_error::*",
    "fmt::detail::*",
    "spdlog::logger::*",
    "spdlog::sinks::sink::*",
    "spdlog::sinks::base_sink::*",
    "spdlog::sinks::ansicolor_sink::*",
    "spdlog::sinks::ansicolor_stderr_sink::*",
    "spdlog::pattern_formatter::*",
    "spdlog::details::log_msg::*",
    "spdlog::details::backtracer::*",
};
constexpr std::string_view kCodecs[] = {
    "EVP_DigestInit_ex2",
    "EVP_DigestUpdate",
    "EVP_DigestFinal_ex",
    "EVP_MD_fetch",
    "EVP_MD_CTX_new",
    "EVP_MD_CTX_free",
    "EVP_MD_CTX_copy_ex",
    "adler32",
    "crc32",
    "inflateInit_",
    "inflate",
    "inflateEnd",
    "zip_open_from_source",
    "zip_source_buffer",
    "zip_source_buffer_create",
    "zip_source_filep_create",
    "zip_source_keep",
    "zip_source_free",
    "zip_source_open",
    "zip_source_read",
    "zip_source_seek",
    "zip_source_tell",
    "zip_source_close",
    "zip_get_num_entries",
    "zip_stat_init",
    "zip_stat_index",
    "zip_file_get_external_attributes",
    "zip_fopen_index",
    "zip_fread",
    "zip_fclose",
    "zip_file_add",
    "zip_set_file_compression",
    "zip_close",
    "zip_discard",
    "zip_error_init",
    "zip_error_set",
    "zip_error_fini",
    "zip_error_code_zip",
    "zip_error_strerror",
    "zip_file_strerror",
    "zip_strerror",
    "FLAC__stream_decoder_new",
    "FLAC__stream_decoder_set_md5_checking",
    "FLAC__stream_decoder_init_stream",
    "FLAC__stream_decoder_process_until_end_of_stream",
    "FLAC__stream_decoder_get_state",
    "FLAC__stream_decoder_finish",
    "FLAC__stream_decoder_delete",
    "FLAC__StreamDecoderStateString",
    "FLAC__StreamDecoderErrorStatusString",
    "FLAC__stream_encoder_new",
    "FLAC__stream_encoder_set_channels",
    "FLAC__stream_encoder_set_bits_per_sample",
    "FLAC__stream_encoder_set_sample_rate",
    "FLAC__stream_encoder_set_compression_level",
    "FLAC__stream_encoder_set_total_samples_estimate",
    "FLAC__stream_encoder_init_stream",
    "FLAC__stream_encoder_process_interleaved",
    "FLAC__stream_encoder_get_state",
    "FLAC__stream_encoder_finish",
    "FLAC__stream_encoder_delete",
    "FLAC__StreamEncoderStateString",
    "ov_open_callbacks",
    "ov_info",
    "ov_streams",
    "ov_read",
    "ov_clear",
    "stbi_write_png_to_func",
    "stbi_write_jpg_to_func",
};
constexpr std::string_view kInterfaces[] = {
    "ImGui::*",
    "!ImGui::LoadIniSettingsFromDisk",
    "!ImGui::SaveIniSettingsToDisk",
    "!ImGui::LogToFile",
    "ImDrawList::*",
    "ImGuiStyle::*",
    "ImGuiStorage::*",
    "ImGuiInputTextCallbackData::*",
    "ImTextureData::*",
    "ImGui_ImplSDL3_*",
    "ImGui_ImplSDLRenderer3_*",
    "lua_*",
    "luaL_*",
    "!luaL_loadfilex",
    "!luaL_openlibs",
    "luaopen_coroutine",
    "luaopen_math",
    "luaopen_string",
    "luaopen_table",
    "luaopen_utf8",
    "vlk_lua_*",
};
#if VLK_SANITIZED
constexpr std::string_view kSanitizers[] = {"__asan_*", "__ubsan_*", "__tsan_*", "__sanitizer_*", "__sancov_*"};
#endif

constexpr Group kAllowed[] = {
    {"the language's runtime", "exceptions, type information, static start and unwinding", kRuntime},
    {"memory", "allocates, copies and protects the process's own memory", kMemory},
    {"strings", "text in memory: C strings, std::string, string streams and the stream bases they share, locales",
     kStrings},
    {"numbers", "arithmetic and the conversion of numbers to and from text", kNumbers},
    {"time", "reads the clocks, sleeps, and the crash report's own watchdog alarm", kTime},
    {"threads", "threads, locks, futures and the writer thread's priority", kThreads},
    {"the process", "its environment, its ids and limits, and its own signals (no signal to another process)",
     kProcess},
    {"the terminal", "the standard streams and what works on an open FILE* (none can be opened outside the layer)",
     kTerminal},
    {"open descriptors", "reads, inspects, locks and closes a descriptor that the layer opened", kDescriptors},
    {"paths",
     "path arithmetic and the process's current folder; every question about an entry goes through the layer's "
     "look, and readlink is the crash handler's read of its own executable, which may not allocate",
     kPaths},
    {"windows",
     "SDL's start, hints, logs, messages, the desktop's file dialogs (they return a name), displays "
     "and windows",
     kWindows},
    {"rendering", "SDL's renderers, textures and surfaces in memory", kRendering},
    {"input", "SDL's events, cursor, text input and clipboard", kInput},
    {"sound", "SDL's audio devices and streams", kSound},
    {"formatting and the log", "fmt's formatting and spdlog's logger and console sink (the log file is the layer's)",
     kFormatting},
    {"codecs",
     "digests, inflation, zip archives, FLAC, Vorbis and image encoders, on memory, callbacks or a FILE* "
     "the layer opened",
     kCodecs},
    {"Dear ImGui and Lua", "interfaces in memory; their file functions are refused here", kInterfaces},
#if VLK_SANITIZED
    {"the sanitizers", "the checks that a sanitizer build adds to every object, and their reports", kSanitizers},
#endif
};

// Whether `allowed` (as the list writes it, without "!") names this symbol.
bool names(std::string_view allowed, const Name& symbol) {
  if (allowed.find('(') != std::string_view::npos) return allowed == symbol.name + symbol.params;
  if (allowed.ends_with("::*")) {
    const std::string_view scope = allowed.substr(0, allowed.size() - 3);
    return symbol.name == scope || (symbol.name.starts_with(scope) && symbol.name.compare(scope.size(), 2, "::") == 0);
  }
  if (allowed.ends_with('*')) return symbol.name.starts_with(allowed.substr(0, allowed.size() - 1));
  return symbol.name == allowed;
}

// The group that allows this outside symbol, or null.
const Group* allowing(const Name& symbol) {
  const Group* found = nullptr;
  for (const Group& group : kAllowed) {
    for (const std::string_view allowed : group.names) {
      if (allowed.starts_with('!')) {
        if (names(allowed.substr(1), symbol)) return nullptr;
      } else if (found == nullptr && names(allowed, symbol)) {
        found = &group;
      }
    }
  }
  return found;
}

// ---- objects and findings ----

constexpr std::string_view kLayer = "src/core/src/files/";
constexpr std::string_view kInlineCall = "inline system call";

// One object file of the build, with the source it was compiled from: the object's path below
// the build folder without "CMakeFiles/<target>.dir/" and ".o", whose "__" parts stand for "..",
// is the source's path below the source folder (or, for a generated source, the build folder).
struct Object {
  std::string target;
  fs::path file;
  std::string source;
};

std::string source_of(const fs::path& object) {
  std::string rel = object.lexically_relative(VLK_BINARY_DIR).generic_string();
  const std::size_t cmake = rel.find("CMakeFiles/");
  if (cmake != std::string::npos) {
    const std::size_t dir = rel.find(".dir/", cmake);
    if (dir != std::string::npos) rel.erase(cmake, dir + 5 - cmake);
  }
  if (rel.ends_with(".o")) rel.erase(rel.size() - 2);
  fs::path out;
  for (const fs::path& part : fs::path(rel)) out /= part == "__" ? fs::path("..") : part;
  return out.lexically_normal().generic_string();
}

// The objects of a list the build wrote: a path a line, under "[target]" lines.
std::vector<Object> objects_in(const fs::path& list) {
  std::ifstream in(list);
  EXPECT_TRUE(in) << list << " is missing: the build writes it when it configures";
  std::vector<Object> out;
  std::string target;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      target = line.substr(1, line.size() - 2);
      continue;
    }
    out.push_back(Object{target, line, source_of(line)});
  }
  return out;
}

// The whole output of a command.
std::string output_of(const std::string& command) {
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  EXPECT_NE(pipe, nullptr) << command;
  if (pipe == nullptr) return {};
  std::string all;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) all.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << command.substr(0, 200) << "\n" << all.substr(0, 2000);
  return all;
}

std::string command_over(std::string_view tool, std::string_view options, const std::vector<const Object*>& objects) {
  std::string command = std::string(tool) + " " + std::string(options);
  for (const Object* object : objects) command += " '" + object->file.string() + "'";
  return command;
}

struct Finding {
  std::string source;
  std::string name;    // as judged: "open", "std::basic_ofstream::basic_ofstream", "inline system call"
  std::string symbol;  // the first symbol seen for it, as nm shows it

  std::string text() const { return source + ": " + name + (symbol == name ? "" : " (" + symbol + ")"); }
};

// What the guard finds in objects: every outside symbol that is neither the program's own nor
// allowed, and every inline system call, once per source and name (sorted so). `own` holds the
// symbols that the product defines; `groups_used` collects the groups that let a symbol pass.
struct Scan {
  std::vector<Finding> findings;
  std::set<const Group*> groups_used;
};

// The symbols that objects define for others to use, as nm shows them.
std::set<std::string> defined_in(const std::vector<const Object*>& objects) {
  std::set<std::string> out;
  if (objects.empty()) return out;
  std::istringstream lines(output_of(command_over(VLK_NM, "-C --defined-only --extern-only", objects)));
  for (std::string line; std::getline(lines, line);) {
    // "<address> <type> <symbol>"
    if (line.size() > 19 && line[16] == ' ' && line[18] == ' ') out.insert(line.substr(19));
  }
  return out;
}

Scan scan(const std::vector<Object>& objects, const std::set<std::string>& own) {
  Scan out;
  std::vector<const Object*> judged;
  std::map<std::string, const Object*> by_file;
  for (const Object& object : objects) {
    EXPECT_TRUE(fs::is_regular_file(object.file)) << object.file << " of " << object.target << " is not built";
    if (object.source.starts_with(kLayer)) continue;
    judged.push_back(&object);
    by_file[object.file.string()] = &object;
  }
  if (judged.empty()) return out;

  std::map<std::pair<std::string, std::string>, Finding> found;
  std::istringstream lines(output_of(command_over(VLK_NM, "-A -C --undefined-only", judged)));
  for (std::string line; std::getline(lines, line);) {
    // "<object>:                 U <symbol>", with w or v for a weak reference.
    const std::size_t colon = line.find(".o:");
    if (colon == std::string::npos || line.size() < colon + 3 + 19) continue;
    const auto object = by_file.find(line.substr(0, colon + 2));
    const std::string_view rest = std::string_view(line).substr(colon + 3);
    if (object == by_file.end() || rest[16] != ' ' || rest[18] != ' ') continue;
    const std::string symbol(rest.substr(19));
    if (own.contains(symbol)) continue;
    const Name name = name_of(symbol);
    if (const Group* group = allowing(name)) {
      out.groups_used.insert(group);
      continue;
    }
    found.try_emplace({object->second->source, name.name}, Finding{object->second->source, name.name, symbol});
  }

  std::istringstream code(output_of(command_over(VLK_OBJDUMP, "-d --no-show-raw-insn", judged)));
  const Object* current = nullptr;
  for (std::string line; std::getline(code, line);) {
    // "<object>:     file format elf64-x86-64", then "   4:\tsyscall" and the like.
    if (const std::size_t at = line.find(".o:     file format "); at != std::string::npos) {
      const auto object = by_file.find(line.substr(0, at + 2));
      current = object == by_file.end() ? nullptr : object->second;
      continue;
    }
    const std::size_t tab = line.find(":\t");
    if (current == nullptr || tab == std::string::npos) continue;
    std::string_view instruction = std::string_view(line).substr(tab + 2);
    instruction = instruction.substr(0, instruction.find_first_of(" #"));
    if (instruction == "syscall" || instruction == "sysenter" || (instruction == "int" && line.ends_with("$0x80"))) {
      found.try_emplace({current->source, std::string(kInlineCall)},
                        Finding{current->source, std::string(kInlineCall), std::string(instruction)});
    }
  }
  for (auto& [key, finding] : found) out.findings.push_back(std::move(finding));
  return out;
}

// The symbols that count as the program's own: what a product object outside the layer defines,
// and the layer's own functions (its vlk:: names; a library's inline function that a layer object
// happens to hold a copy of is not the program's).
std::set<std::string> own_symbols(const std::vector<Object>& product) {
  std::vector<const Object*> outside;
  std::vector<const Object*> layer;
  for (const Object& object : product) (object.source.starts_with(kLayer) ? layer : outside).push_back(&object);
  std::set<std::string> own = defined_in(outside);
  for (const std::string& symbol : defined_in(layer)) {
    if (name_of(symbol).name.starts_with("vlk::")) own.insert(symbol);
  }
  return own;
}

// The places outside the layer that call the system or a library's file function themselves,
// each with its reason. A name may end in "*" as in the allowed list.
struct Exception {
  std::string_view source;
  std::string_view name;
  std::string_view reason;
};

constexpr Exception kExceptions[] = {
    {"src/core/src/crash_report.cpp", "openat",
     "the crash report is created from a signal handler, where only raw descriptors are safe (the layer allocates, "
     "logs and locks), in the crash folder that install opened"},
    {"src/core/src/crash_report.cpp", "write", "the crash report's bytes, from the signal handler"},
    {"src/core/src/crash_report.cpp", "unlinkat", "a crash report of which nothing was written, from the handler"},
    {"src/core/src/crash.cpp", "write",
     "the crash handler's last words go to standard error from the signal handler, where only a raw write is safe"},
    {"src/core/src/crash.cpp", "mmap",
     "each thread's alternate signal stack: an anonymous private mapping with a guard page, no file"},
    {"src/core/src/stack_trace.cpp", "backtrace_*",
     "the stack trace's file and line: libbacktrace reads the program's own executable"},
    {"src/mods/src/zip_reader.cpp", "fdopen",
     "the zip library reads a stream, made here of a descriptor that the layer opened (a zip is never waited on)"},
    {"src/app/src/user_lock.cpp", "pwrite",
     "the lock file takes the process id over its start, in place, through the descriptor that holds the lock (a "
     "staged copy would be a file without the lock)"},
    {"src/app/src/user_lock.cpp", "ftruncate", "the lock file is then cut to the id, through the same descriptor"},
    {"src/app/src/user_data.cpp", "futimens",
     "the failed back-up's marker takes the settings file's time, through the descriptor that the layer opened"},
    {"src/platform/src/restart.cpp", "execv", "a restart runs the program's own executable in its process's place"},
    {"src/platform/src/platform.cpp", "SDL_OpenURL",
     "the desktop shows a folder or a page that the player asked to see (its opener runs as a program of its own)"},
    {"src/scripting/src/library.cpp", "luaopen_base",
     "the sandbox's base library: its loadfile and dofile, which read files, are dropped as soon as it is open"},
};

const Exception* exception_for(const Finding& finding) {
  for (const Exception& e : kExceptions) {
    if (e.source != finding.source) continue;
    if (e.name.ends_with('*') ? finding.name.starts_with(e.name.substr(0, e.name.size() - 1))
                              : e.name == finding.name) {
      return &e;
    }
  }
  return nullptr;
}

fs::path guard_list(std::string_view name) { return fs::path(VLK_BINARY_DIR) / "file_layer_guard" / name; }

}  // namespace

TEST(FileLayerGuard, ProductOutsideTheLayerCallsOnlyItsOwnAndAllowedNames) {
  const std::vector<Object> objects = objects_in(guard_list("product_objects.txt"));
  std::set<std::string> targets;
  for (const Object& object : objects) targets.insert(object.target);
  // The list is the whole product: every module and both programs.
  for (const std::string_view target : {"vlk_core", "vlk_app", "vlk_app_shell", "vlk_cli", "vlk_platform", "vlk_mods",
                                        "vlk_save", "vlk_editor_ui", "velkor", "velkor-cli"}) {
    EXPECT_TRUE(targets.contains(std::string(target))) << target << " is not in the product's list";
  }
  const std::set<std::string> own = own_symbols(objects);
  // The layer's own functions are the program's: a scan that saw none of them read nothing.
  for (const std::string_view layer_function :
       {"vlk::files::make_private_folder(std::filesystem::__cxx11::path const&)",
        "vlk::files::make_folders(std::filesystem::__cxx11::path const&)"}) {
    EXPECT_TRUE(own.contains(std::string(layer_function))) << layer_function << " is not seen in the layer";
  }
  const Scan found = scan(objects, own);

  std::string failing;
  std::string excepted;
  std::set<const Exception*> used;
  for (const Finding& finding : found.findings) {
    if (const Exception* e = exception_for(finding)) {
      used.insert(e);
      excepted += "  " + finding.text() + ": " + std::string(e->reason) + "\n";
    } else {
      failing += "  " + finding.text() + "\n";
    }
  }
  std::size_t allowed_names = 0;
  for (const Group& group : kAllowed) {
    allowed_names += static_cast<std::size_t>(
        std::count_if(group.names.begin(), group.names.end(), [](std::string_view n) { return !n.starts_with('!'); }));
  }
  std::cout << "allowed outside names: " << allowed_names << " in " << std::size(kAllowed) << " groups\n";
  std::cout << "excepted outside the layer:\n" << excepted;
  EXPECT_TRUE(failing.empty()) << "outside files go through vlk/core/files.hpp, and every outside name the program "
                                  "calls is on the guard's allowed list; found:\n"
                               << failing;
  // An exception or an allowed group that nothing needs any more goes, so that the list stays short.
  for (const Exception& e : kExceptions) {
    EXPECT_TRUE(used.contains(&e)) << e.source << ": " << e.name << " is excepted but not called there any more";
  }
  for (const Group& group : kAllowed) {
    EXPECT_TRUE(found.groups_used.contains(&group)) << "nothing calls the allowed group " << group.what;
  }
}

// One row per probe object: the finding that the form must give (it may give more, as a file
// stream leaves its constructor and its vtable). A form that the guard stops seeing fails its row;
// a probe without a row, or a row without its probe, fails too.
TEST(FileLayerGuard, ProbeOfEachFormShowsItsFinding) {
  const std::map<std::string_view, std::string_view> expected = {
      {"ifstream", "std::basic_filebuf::open"},
      {"ofstream", "std::basic_filebuf::open"},
      {"fstream", "std::basic_filebuf::open"},
      {"filebuf", "std::basic_filebuf::open"},
      {"basic_ofstream_char", "std::basic_filebuf::open"},
      {"wofstream", "std::basic_filebuf::open"},
      {"fopen", "fopen"},
      {"freopen", "freopen"},
      {"fdopen", "fdopen"},
      {"open", "open"},
      {"open_creating", "open"},
      {"openat", "openat"},
      {"creat", "creat"},
      {"mkstemp", "mkstemp"},
      {"tmpfile", "tmpfile"},
      {"mkfifo", "mkfifo"},
      {"rename", "rename"},
      {"std_rename", "rename"},
      {"renameat", "renameat"},
      {"renameat2", "renameat2"},
      {"unlink", "unlink"},
      {"unlinkat", "unlinkat"},
      {"remove", "remove"},
      {"rmdir", "rmdir"},
      {"mkdir", "mkdir"},
      {"mkdirat", "mkdirat"},
      {"link", "link"},
      {"symlink", "symlink"},
      {"truncate", "truncate"},
      {"ftruncate", "ftruncate"},
      {"chmod", "chmod"},
      {"fchmod", "fchmod"},
      {"write", "write"},
      {"pwrite", "pwrite"},
      {"fsync", "fsync"},
      {"fdatasync", "fdatasync"},
      {"opendir", "opendir"},
      {"fdopendir", "fdopendir"},
      {"readdir", "readdir"},
      {"stat", "stat"},
      {"lstat", "lstat"},
      {"access", "access"},
      {"kill", "kill"},
      {"system", "system"},
      {"popen", "popen"},
      {"execv", "execv"},
      {"posix_spawn", "posix_spawn"},
      {"macro", "unlink"},
      {"function_pointer", "unlink"},
      {"raw_system_call", "syscall"},
      {"dlsym", "dlsym"},
      {"fs_rename", "std::filesystem::rename"},
      {"fs_remove", "std::filesystem::remove"},
      {"fs_remove_all", "std::filesystem::remove_all"},
      {"fs_create_directory", "std::filesystem::create_directory"},
      {"fs_create_directories", "std::filesystem::create_directories"},
      {"fs_create_hard_link", "std::filesystem::create_hard_link"},
      {"fs_create_symlink", "std::filesystem::create_symlink"},
      {"fs_create_directory_symlink", "std::filesystem::create_directory_symlink"},
      {"fs_copy", "std::filesystem::copy"},
      {"fs_copy_file", "std::filesystem::copy_file"},
      {"fs_copy_symlink", "std::filesystem::copy_symlink"},
      {"fs_resize_file", "std::filesystem::resize_file"},
      {"fs_permissions", "std::filesystem::permissions"},
      {"fs_last_write_time_set", "std::filesystem::last_write_time"},
      {"fs_directory_iterator", "std::filesystem::directory_iterator::directory_iterator"},
      {"fs_recursive_directory_iterator",
       "std::filesystem::recursive_directory_iterator::recursive_directory_iterator"},
      {"fs_using_namespace", "std::filesystem::remove"},
      {"fs_alias_in_header", "std::filesystem::rename"},
      {"sdl_io_from_file", "SDL_IOFromFile"},
      {"sdl_load_file", "SDL_LoadFile"},
      {"sdl_save_file", "SDL_SaveFile"},
      {"sdl_create_directory", "SDL_CreateDirectory"},
      {"sdl_remove_path", "SDL_RemovePath"},
      {"sdl_rename_path", "SDL_RenamePath"},
      {"sdl_copy_file", "SDL_CopyFile"},
      {"sdl_enumerate_directory", "SDL_EnumerateDirectory"},
      {"sdl_glob_directory", "SDL_GlobDirectory"},
      {"sdl_get_path_info", "SDL_GetPathInfo"},
      {"sdl_get_pref_path", "SDL_GetPrefPath"},
      {"sdl_load_bmp", "SDL_LoadBMP"},
      {"sdl_save_bmp", "SDL_SaveBMP"},
      {"sdl_load_wav", "SDL_LoadWAV"},
      {"sdl_open_file_storage", "SDL_OpenFileStorage"},
      {"sdl_create_process", "SDL_CreateProcess"},
      {"mkostemp", "mkostemp"},
      {"mkdtemp", "mkdtemp"},
      {"mknod", "mknod"},
      {"linkat", "linkat"},
      {"symlinkat", "symlinkat"},
      {"posix_fallocate", "posix_fallocate"},
      {"fchmodat", "fchmodat"},
      {"chown", "chown"},
      {"utimensat", "utimensat"},
      {"utimes", "utimes"},
      {"scandir", "scandir"},
      {"nftw", "nftw"},
      {"glob", "glob"},
      {"writev", "writev"},
      {"sync_file_range", "sync_file_range"},
      {"fstatat", "fstatat"},
      {"faccessat", "faccessat"},
      {"statx", "statx"},
      {"execvp", "execvp"},
      {"posix_spawnp", "posix_spawnp"},
      {"dlopen", "dlopen"},
      {"sdl_open_user_storage", "SDL_OpenUserStorage"},
      {"sdl_open_title_storage", "SDL_OpenTitleStorage"},
      {"sdl_create_process_with_properties", "SDL_CreateProcessWithProperties"},
      {"allowed_forms", ""},
      {"basic_file_open", "std::__basic_file::open"},
      {"open_by_handle_at", "open_by_handle_at"},
      {"shm_open", "shm_open"},
      {"mq_open", "mq_open"},
      {"bind_file_socket", "bind"},
      {"futimens", "futimens"},
      {"futimes", "futimes"},
      {"setxattr", "setxattr"},
      {"fsetxattr", "fsetxattr"},
      {"removexattr", "removexattr"},
      {"pwritev64v2", "pwritev64v2"},
      {"aio_write64", "aio_write64"},
      {"dprintf", "dprintf"},
      {"copy_file_range", "copy_file_range"},
      {"sendfile", "sendfile"},
      {"splice", "splice"},
      {"ioctl_ficlone", "ioctl"},
      {"mmap_shared_writable", "mmap"},
      {"sync", "sync"},
      {"syncfs", "syncfs"},
      {"readdir64_r", "readdir64_r"},
      {"fts64_open", "fts64_open"},
      {"path_queries", "std::filesystem::status"},
      {"fs_canonical", "std::filesystem::canonical"},
      {"fs_weakly_canonical", "std::filesystem::weakly_canonical"},
      {"fs_equivalent", "std::filesystem::equivalent"},
      {"fs_last_write_time_get", "std::filesystem::last_write_time"},
      {"fs_is_empty", "std::filesystem::is_empty"},
      {"fs_read_symlink", "std::filesystem::read_symlink"},
      {"fs_temp_directory_path", "std::filesystem::temp_directory_path"},
      {"wordexp", "wordexp"},
      {"execveat", "execveat"},
      {"weak_reference", "unlink"},
      {"syscall_by_number", "syscall"},
      {"syscall_in_header", "syscall"},
      {"inline_system_call", kInlineCall},
      {"fs_current_path_set", "std::filesystem::current_path"},
      {"sdl_async_io_from_file", "SDL_AsyncIOFromFile"},
      {"sdl_load_object", "SDL_LoadObject"},
      {"fmt_output_file", "fmt::file::file"},
      {"bio_new_file", "BIO_new_file"},
      {"im_file_open", "ImFileOpen"},
      {"save_ini_settings_to_disk", "ImGui::SaveIniSettingsToDisk"},
      {"lual_loadfilex", "luaL_loadfilex"},
  };
  const std::vector<Object> probes = objects_in(guard_list("probe_objects.txt"));
  std::map<std::string, std::vector<std::string>> seen;  // form -> the names found in its object
  for (const Object& probe : probes) seen[fs::path(probe.source).stem().string()];
  const Scan found = scan(probes, {});
  for (const Finding& finding : found.findings) {
    seen[fs::path(finding.source).stem().string()].push_back(finding.name);
  }
  for (const auto& [form, names] : seen) {
    SCOPED_TRACE(form);
    const auto row = expected.find(form);
    ASSERT_NE(row, expected.end()) << "the probe has no row";
    std::string shown;
    for (const std::string& name : names) shown += (shown.empty() ? "" : ", ") + name;
    std::cout << form << " -> " << (shown.empty() ? "(nothing)" : shown) << "\n";
    if (row->second.empty()) {
      EXPECT_TRUE(names.empty()) << "allowed forms show " << shown;
    } else {
      EXPECT_TRUE(std::find(names.begin(), names.end(), row->second) != names.end())
          << "expected " << row->second << ", found: " << shown;
    }
  }
  for (const auto& [form, name] : expected) {
    EXPECT_TRUE(seen.contains(std::string(form))) << "no probe object for " << form;
  }
}

// The name a symbol is judged by, for the shapes that nm gives.
TEST(FileLayerGuard, NameOfTakesTemplatesReturnTypesAndInlineNamespacesAway) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"open64", "open64"},
      {"std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >::_M_append(char const*, "
       "unsigned long)",
       "std::basic_string::_M_append"},
      {"vtable for std::basic_ofstream<char, std::char_traits<char> >", "std::basic_ofstream"},
      {"construction vtable for std::basic_ostream<char, std::char_traits<char> >-in-std::basic_ofstream<char, "
       "std::char_traits<char> >",
       "std::basic_ofstream"},
      {"non-virtual thunk to std::basic_filebuf<char, std::char_traits<char> >::~basic_filebuf()",
       "std::basic_filebuf::~basic_filebuf"},
      {"std::basic_ostream<char, std::char_traits<char> >& std::operator<< <std::char_traits<char> "
       ">(std::basic_ostream<char, std::char_traits<char> >&, char const*)",
       "std::operator<<"},
      {"std::ostream& std::ostream::_M_insert<unsigned long>(unsigned long)", "std::ostream::_M_insert"},
      {"char fmt::v9::detail::decimal_point_impl<char>(fmt::v9::detail::locale_ref)",
       "fmt::detail::decimal_point_impl"},
      {"std::filesystem::current_path[abi:cxx11](std::error_code&)", "std::filesystem::current_path"},
      {"std::chrono::_V2::system_clock::now()", "std::chrono::system_clock::now"},
      {"operator delete[](void*)", "operator delete[]"},
      {"operator new(unsigned long)", "operator new"},
      {"std::function<void ()>::operator()() const", "std::function::operator()"},
  };
  for (const auto& [shown, name] : cases) {
    SCOPED_TRACE(shown);
    EXPECT_EQ(name_of(shown).name, name);
  }
  EXPECT_EQ(name_of("std::filesystem::last_write_time(std::filesystem::__cxx11::path const&, std::error_code&)").params,
            "(std::filesystem::path const&, std::error_code&)");
}

// The allowed list lets the names it means pass and no neighbour of theirs: an overload that
// changes what its sibling only asks, a file function inside a library that is otherwise allowed,
// a longer name that starts like an allowed class.
TEST(FileLayerGuard, AllowedListTellsNeighboursApart) {
  const std::pair<std::string_view, bool> cases[] = {
      // An entry's time is asked through the layer's look, and never set outside the layer.
      {"std::filesystem::last_write_time(std::filesystem::__cxx11::path const&, std::error_code&)", false},
      {"std::filesystem::last_write_time(std::filesystem::__cxx11::path const&, std::chrono::time_point<std::"
       "filesystem::__file_clock, std::chrono::duration<long, std::ratio<1l, 1000000000l> > >, std::error_code&)",
       false},
      {"std::filesystem::current_path[abi:cxx11](std::error_code&)", true},
      {"std::filesystem::current_path(std::filesystem::__cxx11::path const&, std::error_code&)", false},
      {"ImGui::Begin(char const*, bool*, int)", true},
      {"ImGui::SaveIniSettingsToDisk(char const*)", false},
      {"ImGui::LoadIniSettingsFromDisk(char const*)", false},
      {"luaL_checkinteger(lua_State*, int)", true},
      {"luaL_loadfilex(lua_State*, char const*, char const*)", false},
      {"std::__cxx11::basic_stringbuf<char, std::char_traits<char>, std::allocator<char> >::str() const", true},
      {"std::basic_filebuf<char, std::char_traits<char> >::open(char const*, std::_Ios_Openmode)", false},
      {"std::basic_stringstreamer::open()", false},
      {"fmt::v9::detail::throw_format_error(char const*)", true},
      {"fmt::v9::file::file(fmt::v9::basic_cstring_view<char>, int)", false},
      {"SDL_SetWindowTitle", true},
      {"SDL_LoadBMP", false},
      {"memcpy", true},
      {"mmap", false},
      {"syscall", false},
      {"futimens", false},
  };
  for (const auto& [shown, allowed] : cases) {
    SCOPED_TRACE(shown);
    EXPECT_EQ(allowing(name_of(shown)) != nullptr, allowed);
  }
}
