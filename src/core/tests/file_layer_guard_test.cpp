// Every module reads and writes outside files through the file layer (vlk/core/files.hpp): this
// test fails when a source outside it opens, writes or renames files by itself with raw streams
// or system calls, so that the next writer cannot slip past the layer's guarantees. Tests,
// benches and fuzz targets are not scanned.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The layer itself, and the places that must stay outside it, each with its reason.
struct Allowed {
  std::string_view path;  // relative to the source root; a folder ends with '/'
  std::string_view reason;
};

constexpr Allowed kAllowed[] = {
    {"src/core/src/files/", "the file layer"},
    {"src/core/src/crash_report.cpp",
     "the crash report is written from a signal handler, where only raw descriptors are safe (the layer allocates, "
     "logs and locks)"},
};

// What a source may not call outside the layer.
constexpr std::string_view kForbidden[] = {
    "std::ifstream", "std::ofstream", "std::fstream", "fopen(",      "::open(",  "::openat(",
    "::rename(",     "::renameat(",   "::renameat2(", "fs::rename(", "filesystem::rename(", "::creat(",
};

// The source with comments, string and character literals blanked out (lines kept), so that a
// word in a comment or a message is no call.
std::string code_only(const std::string& text) {
  std::string out = text;
  enum class In { code, line_comment, block_comment, string, character, raw_string } in = In::code;
  std::string raw_end;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (in) {
      case In::code:
        if (c == '/' && next == '/') {
          in = In::line_comment;
        } else if (c == '/' && next == '*') {
          in = In::block_comment;
        } else if (c == 'R' && next == '"' && (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])))) {
          const std::size_t open = text.find('(', i + 2);
          if (open == std::string::npos) break;
          raw_end = ")" + text.substr(i + 2, open - i - 2) + "\"";
          in = In::raw_string;
          i = open;
          continue;
        } else if (c == '"') {
          in = In::string;
          continue;
        } else if (c == '\'' && (i == 0 || !std::isxdigit(static_cast<unsigned char>(text[i - 1])))) {
          in = In::character;
          continue;
        } else {
          continue;
        }
        break;
      case In::line_comment:
        if (c == '\n') {
          in = In::code;
          continue;
        }
        break;
      case In::block_comment:
        if (c == '*' && next == '/') {
          out[i] = ' ';
          out[i + 1] = ' ';
          ++i;
          in = In::code;
          continue;
        }
        break;
      case In::string:
      case In::character:
        if (c == '\\') {
          out[i] = ' ';
          if (i + 1 < out.size() && text[i + 1] != '\n') out[i + 1] = ' ';
          ++i;
          continue;
        }
        if ((in == In::string && c == '"') || (in == In::character && c == '\'')) {
          in = In::code;
          continue;
        }
        break;
      case In::raw_string:
        if (text.compare(i, raw_end.size(), raw_end) == 0) {
          i += raw_end.size() - 1;
          in = In::code;
          continue;
        }
        break;
    }
    if (out[i] != '\n') out[i] = ' ';
  }
  return out;
}

// Whether the word at `at` starts a name of its own (not the end of a longer name such as
// bank::open or a member .open).
bool starts_a_name(const std::string& code, std::size_t at, std::string_view word) {
  if (at == 0) return true;
  const char before = code[at - 1];
  if (word.starts_with("::")) return !(std::isalnum(static_cast<unsigned char>(before)) || before == '_');
  return !(std::isalnum(static_cast<unsigned char>(before)) || before == '_' || before == ':' || before == '.' ||
           before == '>');
}

std::vector<std::string> findings(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    if (!entry.is_regular_file()) continue;
    const fs::path rel = entry.path().lexically_relative(root);
    const std::string name = rel.generic_string();
    const std::string ext = rel.extension().string();
    if (ext != ".cpp" && ext != ".hpp" && ext != ".h" && ext != ".c") continue;
    if (name.find("/tests/") != std::string::npos || name.find("/fuzz/") != std::string::npos) continue;
    if (std::any_of(std::begin(kAllowed), std::end(kAllowed),
                    [&](const Allowed& a) { return name.starts_with(a.path); }))
      continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string code = code_only(text.str());
    for (const std::string_view word : kForbidden) {
      for (std::size_t at = code.find(word); at != std::string::npos; at = code.find(word, at + 1)) {
        if (!starts_a_name(code, at, word)) continue;
        const auto line = 1 + std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(at), '\n');
        out.push_back(name + ":" + std::to_string(line) + ": " + std::string(word));
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(FileLayerGuard, NoModuleOutsideTheLayerOpensOrWritesFilesItself) {
  const std::vector<std::string> found = findings(VLK_SOURCE_DIR);
  std::string listed;
  for (const std::string& line : found) listed += line + "\n";
  EXPECT_TRUE(found.empty()) << "outside files go through vlk/core/files.hpp; found:\n" << listed;
}

TEST(FileLayerGuard, ScannerSeesCallsAndNotCommentsOrTexts) {
  const std::string code = code_only(
      "int a = ::open(p, 0); // ::open( in a comment\n"
      "const char* t = \"std::ofstream in a text\";\n"
      "/* fopen( */ std::ifstream in(p); bank::open(x); w.open(y);\n"
      "auto r = R\"x(::rename( raw)x\"; char q = '\"'; ::rename(a, b);\n");
  EXPECT_NE(code.find("::open("), std::string::npos);
  EXPECT_EQ(code.find("::open(", code.find("::open(") + 1), code.find("bank::open(") + 4);
  EXPECT_EQ(code.find("ofstream"), std::string::npos);
  EXPECT_EQ(code.find("fopen("), std::string::npos);
  EXPECT_NE(code.find("std::ifstream"), std::string::npos);
  EXPECT_FALSE(starts_a_name(code, code.find("bank::open(") + 4, "::open("));
  const std::size_t rename = code.find("::rename(");
  ASSERT_NE(rename, std::string::npos);
  EXPECT_EQ(code.find("::rename(", rename + 1), std::string::npos);  // the raw text's is blanked
  EXPECT_TRUE(starts_a_name(code, rename, "::rename("));
}
