// language: helps translators of the program's own texts. `language template` writes the pack
// template with every text's English wording; `language check <file>` parses a translated pack
// with the game's own parser, lists its findings and sums up how much is translated.
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include <vlk/cli/args.hpp>
#include <vlk/cli/command.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/core/files.hpp>
#include <vlk/texts/language_pack.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage = "usage: language template [--out <file>] | language check <file>";
constexpr std::size_t kShownLimit = 200;

// Words, keys and names from the command line or the pack file, safe for the terminal.
std::string shown(std::string_view text) { return log::untrusted(text, kShownLimit); }

int write_template(const std::optional<std::string>& out_file) {
  const std::string tpl = app::language_pack_template();
  if (!out_file) {
    out(tpl);
    return 0;
  }
  try {
    vlk::files::write_file(*out_file, tpl);
  } catch (const vlk::files::FileError& e) {
    VLK_LOG_ERROR("cli", "language template: cannot write {}: {}", shown(*out_file), e.reason());
    return 1;
  }
  out(fmt::format("wrote {}\n", shown(*out_file)));
  return 0;
}

// Why a pack file could not be read: the system's reason for a path that cannot be reached, or
// what kind of thing the path is when it is no regular file.
std::string unreadable_reason(const fs::path& path, int read_errno) {
  const files::Result<files::PathInfo> there = files::try_look_at(path, files::Links::follow);
  if (!there) return there.error().reason();
  if (there->kind == files::Kind::missing) return files::system_reason(ENOENT);
  if (there->kind == files::Kind::folder) return files::system_reason(EISDIR);
  if (there->kind != files::Kind::regular) return "not a regular file";
  return std::generic_category().message(read_errno != 0 ? read_errno : EIO);
}

int check(const std::string& file) {
  const fs::path path(file);
  errno = 0;
  const std::optional<std::string> contents = app::read_language_pack_file(path);
  if (!contents) {
    VLK_LOG_ERROR("cli", "language check: cannot read {}: {}", shown(file), unreadable_reason(path, errno));
    return 1;
  }
  const app::LanguagePack pack = app::parse_language_pack(*contents, path.stem().string());
  const std::string name = shown(path.filename().string());
  for (const app::PackIssue& issue : pack.issues) {
    out(fmt::format("{} {}:{}{}: {}\n", issue.error ? "error  " : "warning", name, issue.line,
                    issue.key.empty() ? std::string() : " " + shown(issue.key), issue.message));
  }
  const std::size_t errors = pack.errors();
  out(fmt::format("{} ({}): {} of {} texts translated, {} error(s), {} warning(s)\n", shown(pack.code),
                  shown(pack.name), pack.texts.size(), app::kTextCount, errors, pack.issues.size() - errors));
  return errors > 0 ? 1 : 0;
}

int run(const Context& context) {
  static constexpr std::string_view kValueOptions[] = {"--out"};
  std::string error;
  const std::optional<ParsedArgs> args = parse_args(context.args, kValueOptions, {}, error);
  if (!args || args->positional.empty()) {
    VLK_LOG_ERROR("cli", "language: {} ({})", args ? std::string("missing subcommand") : shown(error), kUsage);
    return 2;
  }
  const std::vector<std::string>& words = args->positional;
  if (words.size() == 1 && words[0] == "template") return write_template(args->value("--out"));
  if (words.size() == 2 && words[0] == "check") return check(words[1]);
  VLK_LOG_ERROR("cli", "language: unknown or incomplete subcommand '{}' ({})", shown(words[0]), kUsage);
  return 2;
}

const Registration kRegistration{
    Command{"language", "template [--out <file>] | check <file>", "translation pack template and check", &run}};

}  // namespace
}  // namespace vlk::cli
