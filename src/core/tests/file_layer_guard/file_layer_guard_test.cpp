// Every module reads and writes outside files through the file layer (vlk/core/files.hpp): this
// guard fails when the program's own code reaches the system by another way. It reads what the
// built objects call, not what the sources seem to say: the undefined symbols of every object that
// a program of the product links (the programs are listed by the build, see vlk_guard_lists; their
// objects are found by following each program's inputs through the build's ninja file, its own
// objects and those of every static or shared library built here that it links, whatever target
// made them) are the functions that code can reach, whatever alias, macro, template or function
// pointer led there. Where an object's source lies is its real path, with links and ".." resolved.
//
// It allows instead of forbidding. An undefined symbol of an object outside the layer's own
// (src/core/src/files/) passes when it is the program's own (defined in an object outside the
// layer that the same program links, or one of the layer's vlk:: functions there: a name that one
// program defines is not the own of another, which calls the system's) or when it is on the one
// list of allowed outside names below, grouped by what they are for, each group with its reason.
// Anything else fails with the object and the name, unless the short table of exceptions names
// that source and that name with a reason. So a call that nobody thought of fails by itself: the
// libraries' own openers (fmt's output_file, OpenSSL's BIO_new_file, Dear ImGui's ini files, Lua's
// loadfile, SDL's storage, async I/O and shared objects) are simply not on the list.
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
// objdump). Tests, benches and fuzz targets are not read, as no program of the product links them,
// nor the objects of others' sources built here (below the folders that vlk_others_sources names:
// Dear ImGui, Lua), which are not the program's own either.
//
// Its self-test reads probe objects, one per form (probes/forms.cpp, built with the product's
// flags, so that what the compiler inlines or keeps is what it does in the product), and expects
// each to show the finding that its row names; one probe of allowed forms shows none. Two probe
// programs (probes/programs/) show what the guard reads of a program and whose own a name is.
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

#include <vlk/testing/support.hpp>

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
    "SDL_PollEvent",     "SDL_ShowCursor",       "SDL_HideCursor",    "SDL_CursorVisible", "SDL_StartTextInput",
    "SDL_StopTextInput", "SDL_GetClipboardText", "SDL_GetMouseState", "SDL_GetMouseFocus",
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
    "ImGuiIO::*",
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
    // Lua's own internals that the program's patch points in its Lua build call: errors (the
    // parser's too), hooks, strings, the collector and the opcodes, all in the state's memory.
    "luaC_fix",
    "luaC_fullgc",
    "luaD_hook",
    "luaD_throw",
    "luaG_runerror",
    "luaK_semerror",
    "luaP_isIT",
    "luaS_createlngstrobj",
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

// ---- the programs, their objects and findings ----

constexpr std::string_view kInlineCall = "inline system call";

// Where a source lies, by its real path (symbolic links and ".." resolved): in the file layer's
// folder, below a folder of others' sources (a library fetched or copied here), or else in the
// product's own code.
enum class Place { layer, others, product };

fs::path real_path(const fs::path& path) {
  std::error_code error;
  const fs::path real = fs::weakly_canonical(path, error);
  return error ? path.lexically_normal() : real;
}

// Whether a real path lies below a real folder.
bool below(const fs::path& path, const fs::path& folder) {
  const fs::path rel = path.lexically_relative(folder);
  return !rel.empty() && rel != "." && *rel.begin() != "..";
}

Place place_of(const fs::path& source, const fs::path& layer, const std::vector<fs::path>& others) {
  const fs::path real = real_path(source);
  if (below(real, real_path(layer))) return Place::layer;
  for (const fs::path& folder : others) {
    if (below(real, real_path(folder))) return Place::others;
  }
  return Place::product;
}

// One object file of the build: the source it was compiled from, where that lies, and what nm and
// objdump show of it.
struct Object {
  fs::path file;
  fs::path source;    // the real path
  std::string shown;  // below the build folder or the source folder, else in full
  Place place = Place::product;
  std::vector<std::string> defined;    // the symbols it defines for others, as `nm -C` shows them
  std::vector<std::string> undefined;  // the symbols it uses from elsewhere, weak references included
  std::string inline_call;             // the first system call instruction in its code, if any
};

// A program and every object that it links: its own, those of the static and shared libraries
// built here that it links, whatever target made them, and theirs in turn.
struct Program {
  std::string name;
  std::vector<const Object*> objects;
};

// A node of the build, as `ninja -t query` shows it.
struct Node {
  bool built = false;                 // an edge of the build makes it
  std::vector<std::string> inputs;    // its edge's explicit inputs (for an object: its source)
  std::vector<std::string> implicit;  // and implicit ones (a program's or library's libraries)
};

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

std::string quoted(const std::string& text) { return " '" + text + "'"; }

// The nodes that the build's ninja file names so, with their edges.
std::map<std::string, Node> query(const std::vector<std::string>& names) {
  std::map<std::string, Node> out;
  if (names.empty()) return out;
  std::string command = "cd" + quoted(VLK_BINARY_DIR) + " && " + quoted(VLK_NINJA) + " -t query";
  for (const std::string& name : names) command += quoted(name);
  std::istringstream lines(output_of(command));
  Node* node = nullptr;
  bool in_inputs = false;
  for (std::string line; std::getline(lines, line);) {
    // "<node>:", "  input: <rule>", "    <explicit>", "    | <implicit>", "    || <order>", "  outputs:".
    if (!line.starts_with(' ') && line.ends_with(':')) {
      node = &out[line.substr(0, line.size() - 1)];
      in_inputs = false;
    } else if (node == nullptr) {
      continue;
    } else if (line.starts_with("  input: ")) {
      node->built = true;
      in_inputs = true;
    } else if (!line.starts_with("    ")) {
      in_inputs = false;
    } else if (in_inputs && line.starts_with("    || ")) {
      continue;
    } else if (in_inputs && line.starts_with("    | ")) {
      node->implicit.push_back(line.substr(6));
    } else if (in_inputs) {
      node->inputs.push_back(line.substr(4));
    }
  }
  return out;
}

// The name of a file as the ninja file writes it: below the build folder, or in full.
std::string node_name(const fs::path& file) {
  const fs::path normal = file.lexically_normal();
  const fs::path rel = normal.lexically_relative(VLK_BINARY_DIR);
  return !rel.empty() && *rel.begin() != ".." ? rel.generic_string() : normal.generic_string();
}

fs::path file_of(const std::string& node) {
  const fs::path path(node);
  return path.is_absolute() ? path : fs::path(VLK_BINARY_DIR) / path;
}

// An input through which a program or library takes objects: an object, a static or a shared library.
bool linked(std::string_view node) {
  return node.ends_with(".o") || node.ends_with(".a") || node.ends_with(".so") ||
         node.find(".so.") != std::string_view::npos;
}

std::string shown_of(const fs::path& real) {
  for (const fs::path& folder : {real_path(VLK_BINARY_DIR), real_path(VLK_SOURCE_DIR)}) {
    if (below(real, folder)) return real.lexically_relative(folder).generic_string();
  }
  return real.generic_string();
}

// The paths that a list the build wrote holds, a path a line.
std::vector<fs::path> paths_in(const fs::path& list) {
  std::ifstream in(list);
  EXPECT_TRUE(in) << list << " is missing: the build writes it when it configures";
  std::vector<fs::path> out;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.emplace_back(line);
  }
  return out;
}

fs::path guard_list(std::string_view name) { return fs::path(VLK_BINARY_DIR) / "file_layer_guard" / name; }

// What nm and objdump show of the objects, read once for all of them. Others' objects are not
// read: they are neither judged nor the program's own.
void read_objects(std::vector<Object*> objects) {
  std::erase_if(objects, [](const Object* object) { return object->place == Place::others; });
  if (objects.empty()) return;
  std::map<std::string, Object*> by_file;
  std::string files;
  for (Object* object : objects) {
    EXPECT_TRUE(fs::is_regular_file(object->file)) << object->file << " is not built";
    by_file[object->file.string()] = object;
    files += quoted(object->file.string());
  }
  std::istringstream lines(output_of(std::string(VLK_NM) + " -A -C --extern-only" + files));
  for (std::string line; std::getline(lines, line);) {
    // "<object>:<address> <type> <symbol>", the address blank for a symbol used from elsewhere.
    const std::size_t colon = line.find(".o:");
    if (colon == std::string::npos || line.size() < colon + 3 + 19) continue;
    const auto object = by_file.find(line.substr(0, colon + 2));
    const std::string_view rest = std::string_view(line).substr(colon + 3);
    if (object == by_file.end() || rest[16] != ' ' || rest[18] != ' ') continue;
    (rest[0] == ' ' ? object->second->undefined : object->second->defined).emplace_back(rest.substr(19));
  }
  std::string judged;
  for (const Object* object : objects) {
    if (object->place == Place::product) judged += quoted(object->file.string());
  }
  if (judged.empty()) return;
  std::istringstream code(output_of(std::string(VLK_OBJDUMP) + " -d --no-show-raw-insn" + judged));
  Object* current = nullptr;
  for (std::string line; std::getline(code, line);) {
    // "<object>:     file format elf64-x86-64", then "   4:\tsyscall" and the like.
    if (const std::size_t at = line.find(".o:     file format "); at != std::string::npos) {
      const auto object = by_file.find(line.substr(0, at + 2));
      current = object == by_file.end() ? nullptr : object->second;
      continue;
    }
    const std::size_t tab = line.find(":\t");
    if (current == nullptr || tab == std::string::npos || !current->inline_call.empty()) continue;
    std::string_view instruction = std::string_view(line).substr(tab + 2);
    instruction = instruction.substr(0, instruction.find_first_of(" #"));
    if (instruction == "syscall" || instruction == "sysenter" || (instruction == "int" && line.ends_with("$0x80"))) {
      current->inline_call = instruction;
    }
  }
}

// The objects that the build makes of the files it names, and the programs among those files with
// every object that each links, the layer's folder and others' folders telling where each object's
// source lies. The objects' symbols are read.
struct Build {
  std::map<std::string, Object> objects;  // by node
  std::vector<Program> programs;
};

Build read_build(const std::vector<fs::path>& programs, const std::vector<fs::path>& objects, const fs::path& layer,
                 const std::vector<fs::path>& others) {
  // Every node below the programs and the objects, level by level, one query a level.
  std::map<std::string, Node> nodes;
  std::vector<std::string> level;
  for (const fs::path& file : programs) level.push_back(node_name(file));
  for (const fs::path& file : objects) level.push_back(node_name(file));
  while (!level.empty()) {
    std::map<std::string, Node> found = query(level);
    level.clear();
    for (auto& [name, node] : found) {
      if (!node.built || name.ends_with(".o")) continue;
      for (const std::vector<std::string>* inputs : {&node.inputs, &node.implicit}) {
        for (const std::string& input : *inputs) {
          if (linked(input) && !nodes.contains(input) && !found.contains(input)) level.push_back(input);
        }
      }
    }
    std::sort(level.begin(), level.end());
    level.erase(std::unique(level.begin(), level.end()), level.end());
    nodes.merge(found);
  }

  Build out;
  // The object that a node is, if the build compiles it.
  const auto object_of = [&](const std::string& name) -> const Object* {
    if (const auto known = out.objects.find(name); known != out.objects.end()) return &known->second;
    const auto node = nodes.find(name);
    if (!name.ends_with(".o") || node == nodes.end() || !node->second.built || node->second.inputs.empty()) {
      return nullptr;
    }
    Object object{file_of(name), real_path(file_of(node->second.inputs.front())), {}, {}, {}, {}, {}};
    object.shown = shown_of(object.source);
    object.place = place_of(object.source, layer, others);
    return &out.objects.emplace(name, std::move(object)).first->second;
  };
  for (const fs::path& file : objects) {
    EXPECT_NE(object_of(node_name(file)), nullptr) << file << " is no object that the build compiles";
  }
  for (const fs::path& file : programs) {
    Program program{file.filename().string(), {}};
    std::set<std::string> seen;
    std::vector<std::string> open = {node_name(file)};
    EXPECT_TRUE(nodes[open.front()].built) << file << " is no program that the build links";
    while (!open.empty()) {
      const std::string name = open.back();
      open.pop_back();
      if (!seen.insert(name).second) continue;
      if (name.ends_with(".o")) {
        if (const Object* object = object_of(name)) program.objects.push_back(object);
        continue;
      }
      const Node& node = nodes[name];
      if (!node.built) continue;  // a library from elsewhere
      for (const std::vector<std::string>* inputs : {&node.inputs, &node.implicit}) {
        for (const std::string& input : *inputs) {
          if (linked(input)) open.push_back(input);
        }
      }
    }
    out.programs.push_back(std::move(program));
  }
  std::vector<Object*> all;
  for (auto& [name, object] : out.objects) all.push_back(&object);
  read_objects(all);
  return out;
}

Build read_build(const std::vector<fs::path>& programs, const std::vector<fs::path>& objects) {
  return read_build(programs, objects, fs::path(VLK_SOURCE_DIR) / "src/core/src/files",
                    paths_in(guard_list("others.txt")));
}

struct Finding {
  std::string source;
  std::string name;                // as judged: "open", "std::basic_ofstream::basic_ofstream", "inline system call"
  std::string symbol;              // the first symbol seen for it, as nm shows it
  std::set<std::string> programs;  // the programs in which it was found

  std::string text() const {
    std::string in;
    for (const std::string& program : programs) in += (in.empty() ? " in " : ", ") + program;
    return source + ": " + name + (symbol == name ? "" : " (" + symbol + ")") + in;
  }
};

// What the guard finds: every outside symbol of a product object that is neither the program's
// own nor allowed, and every inline system call, once per source and name (sorted so), with the
// programs that link it. `groups_used` collects the groups that let a symbol pass.
struct Scan {
  std::vector<Finding> findings;
  std::set<const Group*> groups_used;
};

// The symbols that count as a program's own: what its objects outside the layer define, and the
// layer's own functions (its vlk:: names; a library's inline function that a layer object happens
// to hold a copy of is not the program's). Others' objects define none.
std::set<std::string> own_symbols(const std::vector<const Object*>& objects) {
  std::set<std::string> own;
  for (const Object* object : objects) {
    if (object->place == Place::others) continue;
    for (const std::string& symbol : object->defined) {
      if (object->place == Place::product || name_of(symbol).name.starts_with("vlk::")) own.insert(symbol);
    }
  }
  return own;
}

// What the allowed list says of each outside symbol, judged once for every program.
struct Verdict {
  std::string name;
  const Group* group;
};
using Verdicts = std::map<std::string, Verdict, std::less<>>;

const Verdict& verdict_of(const std::string& symbol, Verdicts& verdicts) {
  if (const auto known = verdicts.find(symbol); known != verdicts.end()) return known->second;
  const Name name = name_of(symbol);
  return verdicts.emplace(symbol, Verdict{name.name, allowing(name)}).first->second;
}

// Judges the product objects of one program (or of probes that no program links) against the
// symbols that the program defines, adding to `found` and `out`.
void judge(const std::vector<const Object*>& objects, const std::set<std::string>& own, const std::string& program,
           Verdicts& verdicts, std::map<std::pair<std::string, std::string>, Finding>& found, Scan& out) {
  const auto find = [&](const Object& object, const std::string& name, const std::string& symbol) {
    Finding& finding = found.try_emplace({object.shown, name}, Finding{object.shown, name, symbol, {}}).first->second;
    if (!program.empty()) finding.programs.insert(program);
  };
  for (const Object* object : objects) {
    if (object->place != Place::product) continue;
    for (const std::string& symbol : object->undefined) {
      if (own.contains(symbol)) continue;
      const Verdict& verdict = verdict_of(symbol, verdicts);
      if (verdict.group != nullptr) {
        out.groups_used.insert(verdict.group);
        continue;
      }
      find(*object, verdict.name, symbol);
    }
    if (!object->inline_call.empty()) find(*object, std::string(kInlineCall), object->inline_call);
  }
}

Scan scan_programs(const Build& build) {
  Scan out;
  std::map<std::pair<std::string, std::string>, Finding> found;
  Verdicts verdicts;
  for (const Program& program : build.programs) {
    judge(program.objects, own_symbols(program.objects), program.name, verdicts, found, out);
  }
  for (auto& [key, finding] : found) out.findings.push_back(std::move(finding));
  return out;
}

// The probes of forms, which no program links: nothing is their own.
Scan scan_objects(const Build& build) {
  Scan out;
  std::map<std::pair<std::string, std::string>, Finding> found;
  std::vector<const Object*> objects;
  for (const auto& [name, object] : build.objects) objects.push_back(&object);
  Verdicts verdicts;
  judge(objects, {}, {}, verdicts, found, out);
  for (auto& [key, finding] : found) out.findings.push_back(std::move(finding));
  return out;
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

}  // namespace

TEST(FileLayerGuard, ProductOutsideTheLayerCallsOnlyItsOwnAndAllowedNames) {
  const Build build = read_build(paths_in(guard_list("programs.txt")), {});
  std::set<std::string> programs;
  for (const Program& program : build.programs) {
    programs.insert(program.name);
    std::cout << program.name << " links " << program.objects.size() << " objects built here\n";
    // The layer's own functions are each program's: a scan that saw none of them read nothing.
    const std::set<std::string> own = own_symbols(program.objects);
    for (const std::string_view layer_function :
         {"vlk::files::make_private_folder(std::filesystem::__cxx11::path const&)",
          "vlk::files::make_folders(std::filesystem::__cxx11::path const&)"}) {
      EXPECT_TRUE(own.contains(std::string(layer_function))) << layer_function << " is not seen in " << program.name;
    }
  }
  for (const std::string_view program : {"velkor", "velkor-cli"}) {
    EXPECT_TRUE(programs.contains(std::string(program))) << program << " is not in the product's list";
  }
  std::size_t allowed = 0;
  for (const Group& group : kAllowed) {
    allowed += static_cast<std::size_t>(std::count_if(group.names.begin(), group.names.end(),
                                                      [](std::string_view name) { return !name.starts_with('!'); }));
  }
  std::cout << "allowed outside names: " << allowed << "\n";
  const Scan found = scan_programs(build);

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
  const Build probes = read_build({}, paths_in(guard_list("probe_objects.txt")));
  std::map<std::string, std::vector<std::string>> seen;  // form -> the names found in its object
  for (const auto& [node, probe] : probes.objects) seen[probe.source.stem().string()];
  const Scan found = scan_objects(probes);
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

// The probe programs (probes/programs/, built like the product's programs and never run): a game
// and a tool that both link a library added with plain add_library, the tool alone with its own
// unlink, and the game with a source below folders named "__" that a build's object paths turn
// into "..". Each row names a program, a source, a name and whether the guard finds that name
// there.
TEST(FileLayerGuard, ProbeProgramsShowWhatEachLinks) {
  struct Row {
    std::string_view program;
    std::string_view source;
    std::string_view name;
    bool found;
  };
  const Row rows[] = {
      // A plain library's object is read in each program that links it.
      {"file_layer_probe_game", "plain_library.cpp", "rename", true},
      {"file_layer_probe_tool", "plain_library.cpp", "rename", true},
      // The tool's own unlink is not the game's, which calls the system's.
      {"file_layer_probe_game", "shared_remove.cpp", "unlink", true},
      {"file_layer_probe_tool", "shared_remove.cpp", "unlink", false},
      // Below ".../probes/__/__/__/src/files/" is the build folder, not the layer.
      {"file_layer_probe_game", "below_dunder.cpp", "rmdir", true},
  };
  const Build build = read_build(paths_in(guard_list("probe_programs.txt")), {});
  ASSERT_EQ(build.programs.size(), 2u);
  std::map<std::pair<std::string, std::string>, std::set<std::string>> in;  // (source, name) -> programs
  for (const Finding& finding : scan_programs(build).findings) {
    std::cout << finding.text() << "\n";
    in[{fs::path(finding.source).filename().string(), finding.name}] = finding.programs;
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.program) + ": " + std::string(row.source));
    const auto programs = in.find({std::string(row.source), std::string(row.name)});
    EXPECT_EQ(programs != in.end() && programs->second.contains(std::string(row.program)), row.found) << row.name;
  }
  for (const auto& [object_node, object] : build.objects) {
    if (object.source.filename() == "below_dunder.cpp") {
      EXPECT_TRUE(object.shown.find("/__/__/__/src/files/") != std::string::npos) << object.shown;
    }
  }
}

// A source's place is its real path: ".." and symbolic links are resolved, and a folder named
// "__" is a folder. The tree is made here: a layer folder, a module folder beside it, links each way.
TEST(FileLayerGuard, PlaceOfASourceIsItsRealPath) {
  const vlk::testing::TempDir tree;
  const fs::path layer = tree / "src/core/src/files";
  const fs::path others = tree / "ext/lib";
  for (const std::string_view file :
       {"src/core/src/files/layer.cpp", "src/core/src/files/__/inner.cpp", "src/app/src/app.cpp",
        "src/core/src/files_more/near.cpp", "src/core/tests/__/__/src/files/dunder.cpp", "ext/lib/lib.cpp"}) {
    tree.write(file, "int x;\n");
  }
  fs::create_directory_symlink(tree / "src/app/src", layer / "to_app");
  fs::create_directory_symlink(layer, tree / "src/app/src/to_layer");
  fs::create_symlink(tree / "src/app/src/app.cpp", layer / "linked.cpp");
  const std::pair<std::string_view, Place> cases[] = {
      {"src/core/src/files/layer.cpp", Place::layer},
      {"src/core/src/files/__/inner.cpp", Place::layer},
      {"src/app/src/to_layer/layer.cpp", Place::layer},
      {"src/app/src/app.cpp", Place::product},
      {"src/core/src/files/../../../app/src/app.cpp", Place::product},
      {"src/core/src/files/to_app/app.cpp", Place::product},
      {"src/core/src/files/linked.cpp", Place::product},
      {"src/core/src/files_more/near.cpp", Place::product},
      {"src/core/tests/__/__/src/files/dunder.cpp", Place::product},
      {"ext/lib/lib.cpp", Place::others},
      {"src/core/src/files/../../../../ext/lib/lib.cpp", Place::others},
  };
  for (const auto& [source, place] : cases) {
    SCOPED_TRACE(source);
    EXPECT_EQ(place_of(tree / source, layer, {others}), place);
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
