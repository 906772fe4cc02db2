// The Lua lint: a token-level check of one mod file, without running it. The lexer splits the
// bytes into names, numbers, strings and operators; the checker follows dotted name chains,
// brackets and block keywords and applies the rules of the catalogue.
#include <vlk/scripting/lua_lint.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/scripting/api.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/rule_set.hpp>

namespace vlk::scripting {

namespace {

// The third field is a bit set of contexts: 1 for sim, 2 for ui, 3 for both. Checker::add drops a
// finding whose rule lacks the bit of the current context, so the checks need not test the context
// themselves. Rules are found by their id string: an id renamed here but not at its add call turns
// that finding off without a message. The summaries become cells of a Markdown table, so they must
// not contain a vertical bar.
constexpr std::array<LintRule, 14> kRules{{
    {"no-library", LintSeverity::error, 3,
     "`os`, `io`, `debug` and `package` do not exist in the sandbox: the call fails when it runs."},
    {"no-function", LintSeverity::error, 3,
     "`load`, `loadfile`, `dofile`, `collectgarbage`, `warn` and `string.dump` do not exist in the sandbox."},
    {"sim-math", LintSeverity::error, 1,
     "`math.random`, `math.randomseed` and `sin cos tan asin acos atan exp log` do not exist in the sim context "
     "(their results differ between PCs); draw numbers with `vlk.random(lo, hi)`."},
    {"sim-pack", LintSeverity::error, 1,
     "`string.pack`, `string.unpack` or `string.packsize` with the option `l`, `L`, `T` or `!` without a size: "
     "their sizes differ between PCs, so the sim context refuses them; use sized options such as `i8`."},
    {"unknown-api", LintSeverity::error, 3,
     "An `vlk.*` name the Lua API does not have in this context: a typo, or a ui function in a sim script (or "
     "the other way round). The reference is docs/modding/lua-api.md."},
    {"unknown-command", LintSeverity::error, 2,
     "`vlk.commands.<name>` with a name that is not a player command (list in docs/modding/lua-api.md)."},
    {"rule-key", LintSeverity::error, 3,
     "`vlk.rules.get` with a literal key that is not in the rule catalogue (`velkor-cli mod rules` lists it)."},
    {"float-division", LintSeverity::warning, 1,
     "`/` always gives a float. Floats cannot be stored in `vlk.storage` and effects take integers: use `//` "
     "(integer division)."},
    {"float-literal", LintSeverity::warning, 1,
     "A number with a decimal point or an exponent is a float (see `float-division`); use integers, e.g. per "
     "mille."},
    {"pairs-storage", LintSeverity::warning, 1,
     "`pairs(vlk.storage...)`: a load rebuilds the table from the save in sorted key order, so the visiting "
     "order can differ from the game that was not saved; sort the keys when the order matters."},
    {"state-outside-storage", LintSeverity::warning, 1,
     "A top-level `local` that a function changes (assignment, field assignment, `table.insert` / "
     "`table.remove`): it is lost on save/load, so the loaded game takes another course. Keep game state in "
     "`vlk.storage`; caches rebuilt in a `game.init` or `game.load` handler are fine and not reported."},
    {"text-key", LintSeverity::warning, 3,
     "`vlk.text`, `vlk.messages.show`, `vlk.ui.message` or `vlk.ui.extras_entry` with a literal key that "
     "`texts/en.json` (member \"mod\") does not have: English players (and, without a German text, everyone) "
     "see `[key]`."},
    {"unterminated", LintSeverity::error, 3,
     "A string or long comment that never ends; the check stops reading the file there (the load reports the "
     "syntax error)."},
    {"check-limit", LintSeverity::warning, 3,
     "The check reads at most 1 MiB of a file and lists at most 500 findings per file; the rest is not "
     "checked."},
}};

// check_chain stops adding parts once the dotted name has reached this length, so the last part
// added may still run past it.
constexpr std::size_t kMaxNameInMessage = 120;
constexpr int kMaxSuffixSteps = 64;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// The lexer gives keywords the same kind as names, so the checker needs this list to keep them
// from being read as the start of a name chain.
constexpr std::array<std::string_view, 23> kKeywords{
    "and", "break", "do",  "else",  "elseif", "end",    "false", "for",  "function", "global", "goto", "if",
    "in",  "local", "nil", "not",   "or",     "repeat", "return", "then", "true",    "until",  "while"};
constexpr std::array<std::string_view, 10> kSimMath{"random", "randomseed", "sin", "cos", "tan",
                                                    "asin",   "acos",       "atan", "exp", "log"};

// Written out for ASCII, so that the result does not depend on the locale as std::isalpha does.
// Bytes from 128 up are not letters and end a name.
bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_hex(unsigned char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

enum class Kind : std::uint8_t { name = 0, number = 1, string = 2, op = 3 };

// The text is a view into the linted source, which must outlive the tokens. For a string it is the
// content without its delimiters and with the escapes left as written. The line is the one where
// the token starts.
struct Token {
  Kind kind;
  std::string_view text;
  int line;
  bool is_float = false;
};

// Cuts the source into tokens in one forward pass and counts lines on the way. It does not check
// syntax: a malformed number still gives a token, and only a string or long comment without an end
// stops the pass early.
class Lexer {
 public:
  explicit Lexer(std::string_view source) : s_(source) {}

  std::vector<Token> run() {
    std::vector<Token> out;
    for (;;) {
      skip_space_and_comments();
      // Skipping can itself run into a long comment without an end, so broken_line_ is tested
      // before the next byte is looked at.
      if (broken_line_ != 0 || i_ >= s_.size()) break;
      const auto c = static_cast<unsigned char>(s_[i_]);
      // Taken before the token is read: a string over several lines moves line_, but a finding has
      // to point at its first line.
      const int line = line_;
      if (is_letter(c)) {
        const std::size_t start = i_;
        while (i_ < s_.size() && (is_letter(static_cast<unsigned char>(s_[i_])) ||
                                  is_digit(static_cast<unsigned char>(s_[i_]))))
          ++i_;
        out.push_back({Kind::name, s_.substr(start, i_ - start), line});
      } else if (is_digit(c) || (c == '.' && i_ + 1 < s_.size() && is_digit(static_cast<unsigned char>(s_[i_ + 1])))) {
        // A dot starts a number only when a digit follows, so `.5` is one number token while the
        // dot in `a.b` goes to op().
        out.push_back(number(line));
      } else if (c == '"' || c == '\'') {
        std::size_t j = i_ + 1;
        while (j < s_.size() && s_[j] != static_cast<char>(c)) {
          // A backslash takes the next byte with it, so an escaped quote does not close the
          // string. The jump of two also passes over an escaped newline, which is why that one is
          // counted here.
          if (s_[j] == '\\') {
            if (j + 1 < s_.size() && s_[j + 1] == '\n') ++line_;
            j += 2;
            continue;
          }
          if (s_[j] == '\n') ++line_;
          ++j;
        }
        // A backslash as the last byte of the source leaves j one past the end, hence >= and not
        // ==.
        if (j >= s_.size()) {
          broken_line_ = line;
          break;
        }
        out.push_back({Kind::string, s_.substr(i_ + 1, j - i_ - 1), line});
        i_ = j + 1;
      } else if (c == '[' && long_bracket_level(i_)) {
        // The condition tests whether a level exists, not whether it differs from zero: `[[` has
        // level 0 and still opens a string. The bracket of `t[1]` has no level and becomes an
        // operator.
        std::string_view content;
        if (!long_bracket(content)) {
          broken_line_ = line;
          break;
        }
        out.push_back({Kind::string, content, line});
      } else {
        out.push_back(op());
      }
    }
    return out;
  }

  // The line where the open string or comment starts, or 0 when there is none; lines count from 1,
  // so 0 is free for that. It has its final value once run() has returned.
  int broken_line() const { return broken_line_; }

 private:
  void skip_space_and_comments() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r') {
        ++i_;
      } else if (c == '\n') {
        ++i_;
        ++line_;
      } else if (c == '-' && i_ + 1 < s_.size() && s_[i_ + 1] == '-') {
        i_ += 2;
        // `--[[` and `--[=[` open a comment that may cover several lines. After any other `--` the
        // rest of the line is skipped.
        if (long_bracket_level(i_)) {
          const int start = line_;
          std::string_view content;
          if (!long_bracket(content)) {
            broken_line_ = start;
            return;
          }
        } else {
          skip_to_line_end();
        }
      } else if (c == '#' && i_ == 0) {
        // Lua accepts a `#` line at the very start of a script file. Further on, `#` is the length
        // operator and must reach op().
        skip_to_line_end();
      } else {
        return;
      }
    }
  }

  void skip_to_line_end() {
    // Stops at the newline and does not consume it, so that the skipping loop still counts the
    // line.
    const std::size_t end = s_.find('\n', i_);
    i_ = end == std::string_view::npos ? s_.size() : end;
  }

  // The level is the number of `=` signs between the two brackets. For `[==[` at position 0, k
  // stops at 3 and the level is 3 - 0 - 1 = 2. Without a second bracket there is no level.
  std::optional<std::size_t> long_bracket_level(std::size_t at) const {
    if (at >= s_.size() || s_[at] != '[') return std::nullopt;
    std::size_t k = at + 1;
    while (k < s_.size() && s_[k] == '=') ++k;
    if (k < s_.size() && s_[k] == '[') return k - at - 1;
    return std::nullopt;
  }

  // Expects i_ at an opening that long_bracket_level accepts. With level 2 it steps over the 4
  // bytes of `[==[` and searches for `]==]`, so a `]]` inside the text does not end it. On failure
  // i_ stays behind the opening, and both callers then end the pass.
  bool long_bracket(std::string_view& content) {
    const std::size_t level = long_bracket_level(i_).value_or(0);
    i_ += level + 2;
    std::string closing = "]";
    closing.append(level, '=');
    closing += ']';
    const std::size_t end = s_.find(closing, i_);
    if (end == std::string_view::npos) return false;
    content = s_.substr(i_, end - i_);
    line_ += static_cast<int>(std::count(content.begin(), content.end(), '\n'));
    i_ = end + closing.size();
    return true;
  }

  // Decides whether a literal is a float by its spelling alone: a dot or an exponent makes it one,
  // whatever its value, so `2.0` is a float and `2` is not.
  Token number(int line) {
    const std::size_t start = i_;
    bool is_float = false;
    const auto at = [&](std::size_t k) { return k < s_.size() ? s_[k] : '\0'; };
    if (s_[i_] == '0' && (at(i_ + 1) == 'x' || at(i_ + 1) == 'X')) {
      i_ += 2;
      while (i_ < s_.size()) {
        const char c = s_[i_];
        // `e` is a hex digit and is taken here, so `0x1e` is the integer 30. In a hex number the
        // exponent letter is `p`.
        if (is_hex(static_cast<unsigned char>(c))) {
          ++i_;
        } else if (c == '.') {
          is_float = true;
          ++i_;
        } else if (c == 'p' || c == 'P') {
          is_float = true;
          ++i_;
          if (at(i_) == '+' || at(i_) == '-') ++i_;
        } else {
          break;
        }
      }
    } else {
      while (i_ < s_.size()) {
        const char c = s_[i_];
        if (is_digit(static_cast<unsigned char>(c))) {
          ++i_;
        } else if (c == '.') {
          is_float = true;
          ++i_;
        } else if (c == 'e' || c == 'E') {
          is_float = true;
          ++i_;
          // A sign belongs to the number only right after the exponent letter: `1e-3` is one
          // token, `1-3` is three.
          if (at(i_) == '+' || at(i_) == '-') ++i_;
        } else {
          break;
        }
      }
    }
    return {Kind::number, s_.substr(start, i_ - start), line, is_float};
  }

  Token op() {
    // `...` must come before `..`, or it would be split. The two-character forms matter to the
    // rules: a split `//` would be reported as float division, and a split `==` would look like an
    // assignment.
    static constexpr std::array<std::string_view, 10> kLong{"...", "..", "==", "~=", "<=", ">=", "//", "::", "<<", ">>"};
    const std::string_view rest = s_.substr(i_);
    for (const std::string_view o : kLong) {
      if (rest.starts_with(o)) {
        i_ += o.size();
        return {Kind::op, o.size() == 3 ? s_.substr(i_ - 3, 3) : s_.substr(i_ - 2, 2), line_};
      }
    }
    // Any remaining byte, even one that Lua does not know, becomes a one-byte operator, so the
    // pass moves forward on all input.
    ++i_;
    return {Kind::op, s_.substr(i_ - 1, 1), line_};
  }

  std::string_view s_;
  std::size_t i_ = 0;
  int line_ = 1;
  int broken_line_ = 0;
};

bool is_keyword(std::string_view w) { return std::find(kKeywords.begin(), kKeywords.end(), w) != kKeywords.end(); }

// Gives the bits 1 and 2 for the enum values 0 and 1. The formula holds for two contexts only: a
// value of 2 would give 3, which is both bits at once.
std::uint8_t context_bit(Context context) { return static_cast<std::uint8_t>(static_cast<unsigned>(context) + 1U); }

// Applies the rules to the token list. The constructor pairs the brackets, add() may then be
// called from outside, and run() makes the passes over the tokens and hands the result out, so it
// can be used once.
class Checker {
 public:
  // enclosing_ and match_ take their size from t_, not from the moved parameter. This relies on t_
  // being declared before them.
  Checker(std::vector<Token> tokens, Context context)
      : t_(std::move(tokens)), context_(context), enclosing_(t_.size(), 0), match_(t_.size(), kNone) {
    match_brackets();
  }

  // Each finding but the limit notice passes through here. It is dropped when the rule does not
  // apply to the context, when the same rule has already reported that line, or when the list is
  // full.
  void add(std::string_view rule, int line, std::string message) {
    const LintRule* row = find_lint_rule(rule);
    if (row == nullptr || (row->contexts & context_bit(context_)) == 0) return;
    // One finding for each rule and line: `a / b / c` is reported once. The key uses the id of the
    // catalogue row, which lives as long as the program, and not the view that the caller passed.
    if (!seen_.emplace(row->id, line).second) return;
    if (result_.findings.size() < kLintMaxFindings) {
      result_.findings.push_back({row->id, row->severity, line, std::move(message)});
    } else if (!findings_capped_) {
      findings_capped_ = true;
      // The first finding over the limit is replaced by one notice, so the list can hold
      // kLintMaxFindings + 1 entries. The row is used without a null test, so check-limit has to
      // stay in kRules.
      const LintRule* cap = find_lint_rule("check-limit");
      result_.findings.push_back({cap->id, cap->severity, line,
                                  fmt::format("more than {} findings; the rest of the file is not listed",
                                              kLintMaxFindings)});
    }
  }

  LintResult run() {
    // Must come first: whether a name is global depends on the declarations of the whole file.
    collect_declarations();
    for (std::size_t i = 0; i < t_.size(); ++i) {
      const Token& t = t_[i];
      if (t.kind == Kind::number && t.is_float) {
        add("float-literal", t.line, fmt::format("{} is a float", t.text));
      } else if (t.kind == Kind::op && t.text == "/") {
        add("float-division", t.line, "`/` gives a float");
      } else if (t.kind == Kind::name && !is_keyword(t.text) && expression_start(i)) {
        check_chain(i);
      }
    }
    check_state_outside_storage();
    // The state pass reports after the token loop, so the lines are out of order here. A stable
    // sort keeps the findings of one line in the order in which they were made.
    std::stable_sort(result_.findings.begin(), result_.findings.end(),
                     [](const LintFinding& a, const LintFinding& b) { return a.line < b.line; });
    return std::move(result_);
  }

 private:
  bool is_op(std::size_t i, std::string_view text) const {
    // An index past the end gives false, as in is_name, so callers can look several tokens ahead
    // without a bounds test of their own.
    return i < t_.size() && t_[i].kind == Kind::op && t_[i].text == text;
  }
  bool is_name(std::size_t i) const { return i < t_.size() && t_[i].kind == Kind::name; }
  bool is_name(std::size_t i, std::string_view text) const { return is_name(i) && t_[i].text == text; }

  // Fills two tables by token index. enclosing_ holds the innermost bracket that is open at a
  // token, or a null character outside of brackets; match_ holds, for an opening bracket, the
  // index of its closing one, and kNone if it is never closed.
  void match_brackets() {
    std::vector<std::size_t> stack;
    for (std::size_t i = 0; i < t_.size(); ++i) {
      // Recorded before the token itself is handled: an opening bracket gets the bracket around
      // it, and a closing one gets its own partner.
      enclosing_[i] = stack.empty() ? '\0' : t_[stack.back()].text.front();
      if (t_[i].kind != Kind::op || t_[i].text.size() != 1) continue;
      const char c = t_[i].text.front();
      if (c == '(' || c == '[' || c == '{') {
        stack.push_back(i);
      } else if ((c == ')' || c == ']' || c == '}') && !stack.empty()) {
        match_[stack.back()] = i;
        stack.pop_back();
      }
    }
  }

  // The "(" of the function header whose keyword is at i, past the function's name chain.
  std::size_t function_paren(std::size_t i) const {
    // `function a.b:c(` walks over five tokens to the bracket, while an anonymous `function (` is
    // there at once.
    std::size_t k = i + 1;
    while (is_name(k) || is_op(k, ".") || is_op(k, ":")) ++k;
    return is_op(k, "(") ? k : kNone;
  }

  // Stops at the first token that is no name, comma or `...`, which is the closing bracket in
  // well-formed code.
  void each_parameter(std::size_t i, const std::function<void(std::string_view)>& fn) const {
    const std::size_t paren = function_paren(i);
    if (paren == kNone) return;
    for (std::size_t k = paren + 1; k < t_.size(); ++k) {
      if (is_name(k)) {
        fn(t_[k].text);
      } else if (!is_op(k, ",") && !is_op(k, "...")) {
        break;
      }
    }
  }

  // The names of a for loop's list, starting at k; returns the index of the last one (k - 1 for none).
  std::size_t each_loop_name(std::size_t k, const std::function<void(std::string_view)>& fn) const {
    std::size_t last = k - 1;
    // Keywords are names to the lexer, so `in` has to be excluded by its text. For `k, v in` the
    // result is the index of `v`.
    while (is_name(k) && t_[k].text != "in") {
      fn(t_[k].text);
      last = k;
      if (!is_op(k + 1, ",")) break;
      k += 2;
    }
    return last;
  }

  // Collects the names declared anywhere in the file, without scopes: a name that is local in one
  // function counts as declared everywhere. This leans towards silence, since a mod's own `debug`
  // or `warn` is not to be reported. top_level_ gets only those `local` names that stand outside
  // of all blocks.
  void collect_declarations() {
    int depth = 0;
    for (std::size_t i = 0; i < t_.size(); ++i) {
      if (t_[i].kind != Kind::name) continue;
      const std::string_view w = t_[i].text;
      // `for` and `while` are not counted because their `do` is. `until` closes `repeat`, and
      // `end` closes the others.
      if (w == "function" || w == "do" || w == "if" || w == "repeat") {
        ++depth;
      } else if ((w == "end" || w == "until") && depth > 0) {
        --depth;
      }
      if (w == "local") {
        if (is_name(i + 1, "function") && is_name(i + 2)) {
          declared_.emplace(t_[i + 2].text);
          // The next token is `function`, whose branch below raises the depth and collects the
          // parameters. The function's name stays out of top_level_.
          continue;
        }
        std::size_t k = i + 1;
        while (is_name(k)) {
          declared_.emplace(t_[k].text);
          if (depth == 0) top_level_.emplace(t_[k].text);
          if (is_op(k + 1, ",")) {
            k += 2;
          } else if (is_op(k + 1, "<") && is_op(k + 4, ",")) {
            // Steps over an attribute: in `local a <const>, b` the tokens after `a` are `<`,
            // `const`, `>` and the comma, so `b` is five further on.
            k += 5;
          } else {
            break;
          }
        }
      } else if (w == "for") {
        each_loop_name(i + 1, [&](std::string_view n) { declared_.emplace(n); });
      } else if (w == "function") {
        // `function name(` declares the name, but `function a.b(` only adds a field to a table
        // that exists already.
        if (is_name(i + 1) && (is_op(i + 2, "(") || i + 2 >= t_.size())) declared_.emplace(t_[i + 1].text);
        each_parameter(i, [&](std::string_view n) { declared_.emplace(n); });
      }
    }
  }

  // Tells whether the name at i refers to a variable. Fields, methods, labels, `goto` targets and
  // keys of table constructors do not.
  bool expression_start(std::size_t i) const {
    if (i > 0 && (is_op(i - 1, ".") || is_op(i - 1, ":") || is_op(i - 1, "::") || is_name(i - 1, "goto")))
      return false;
    if (i + 1 >= t_.size() || t_[i + 1].kind != Kind::op) return true;
    // `x = 1` after a comma or a brace can be a key or an assignment. Directly inside braces, as
    // in `{a = 1, os = 2}`, it is a key and must not be reported as a use of `os`.
    if (is_op(i + 1, "=") && i > 0 && (is_op(i - 1, "{") || is_op(i - 1, ",") || is_op(i - 1, ";")))
      return enclosing_[i] != '{';
    return true;
  }

  bool global(std::string_view name) const { return !declared_.contains(name); }

  // The index of the call's literal first argument at j, or kNone.
  std::size_t literal_arg(std::size_t j) const {
    // Lua also allows a call without brackets, as in `vlk.text "key"`.
    if (j < t_.size() && t_[j].kind == Kind::string) return j;
    // The token after the string must end the argument. In `f("a" .. b)` the string is only a part
    // of it, and nothing can be said about the value.
    if (is_op(j, "(") && j + 1 < t_.size() && t_[j + 1].kind == Kind::string && (is_op(j + 2, ")") || is_op(j + 2, ",")))
      return j + 1;
    return kNone;
  }

  static bool platform_pack_format(std::string_view format) {
    for (std::size_t k = 0; k < format.size(); ++k) {
      const char c = format[k];
      if (c == 'l' || c == 'L' || c == 'T') return true;
      // `!8i4` passes because a digit follows the `!`; `!i4` and a `!` at the very end do not.
      if (c == '!' && (k + 1 == format.size() || !is_digit(static_cast<unsigned char>(format[k + 1])))) return true;
    }
    return false;
  }

  // Reads the longest dotted chain from i and leaves j at the token behind it, where a call's
  // argument would start. For `vlk.rules.get("x")` the chain has three parts and j is at the
  // bracket. The first part then selects the rules to apply.
  void check_chain(std::size_t i) {
    std::vector<std::string_view> chain{t_[i].text};
    std::size_t j = i + 1;
    while (is_op(j, ".") && is_name(j + 1)) {
      chain.push_back(t_[j + 1].text);
      j += 2;
    }
    const int line = t_[i].line;
    // A file that declares the name itself, for example with `local os = {}`, means its own
    // variable.
    if (!global(chain[0])) return;
    std::string dotted(chain[0]);
    for (std::size_t k = 1; k < chain.size() && dotted.size() < kMaxNameInMessage; ++k) {
      dotted += '.';
      dotted += chain[k];
    }
    const std::string_view head = chain[0];
    if (head == "os" || head == "io" || head == "debug" || head == "package") {
      add("no-library", line, fmt::format("`{}` is not available", dotted));
    } else if (chain.size() == 1 && (head == "load" || head == "loadfile" || head == "dofile" ||
                                     head == "collectgarbage" || head == "warn")) {
      add("no-function", line, fmt::format("`{}` is not available", head));
    } else if (head == "string" && chain.size() >= 2 && chain[1] == "dump") {
      add("no-function", line, "`string.dump` is not available");
    } else if (head == "string" && chain.size() == 2 &&
               (chain[1] == "pack" || chain[1] == "unpack" || chain[1] == "packsize")) {
      const std::size_t lit = literal_arg(j);
      if (lit != kNone && platform_pack_format(t_[lit].text))
        add("sim-pack", line,
            fmt::format("`string.{}` format \"{}\" has a platform-dependent option", chain[1], t_[lit].text.substr(0, 40)));
    } else if (head == "math" && chain.size() >= 2) {
      if (std::find(kSimMath.begin(), kSimMath.end(), chain[1]) != kSimMath.end())
        add("sim-math", line, fmt::format("`math.{}` is not available in the sim context", chain[1]));
    } else if (head == "vlk") {
      if (chain.size() >= 2) check_api(chain, dotted, line);
      check_literal_args(j, dotted, line);
    } else if (chain.size() == 1 && head == "pairs") {
      // Only the first tokens of the argument are compared, so `pairs(vlk.storage.units)` matches
      // as well. Storage that was first put into a local is not recognised.
      if (is_op(j, "(") && is_name(j + 1, "vlk") && is_op(j + 2, ".") && is_name(j + 3, "storage"))
        add("pairs-storage", line, "`pairs` over `vlk.storage`");
    }
  }

  // A prefix is a table when an entry of this context continues it after a dot. An entry
  // `vlk.ui.message` makes `vlk.ui` a table but not `vlk.u`, since the character at index 5 is `i`
  // and not a dot.
  bool is_table(std::string_view prefix) const {
    for (const ApiEntry& e : api_registry()) {
      if (e.name.size() > prefix.size() && e.name.starts_with(prefix) && e.name[prefix.size()] == '.' &&
          (e.contexts & context_bit(context_)) != 0)
        return true;
    }
    return false;
  }

  // Extends the name part by part until the registry knows it. Parts after a known entry are
  // fields of its value and are not checked; a prefix that is neither an entry nor a table is
  // reported, and the walk ends there.
  void check_api(const std::vector<std::string_view>& chain, const std::string& dotted, int line) {
    const std::uint8_t bit = context_bit(context_);
    const std::string_view context_name = to_string(context_);
    if (chain[1] == "commands") {
      // The registry has one placeholder entry for all commands, so the third part is compared
      // with the command list of the simulation instead.
      const ApiEntry* entry = find_api("vlk.commands.<name>");
      if (entry == nullptr || (entry->contexts & bit) == 0) {
        add("unknown-api", line, fmt::format("`vlk.commands` does not exist in the {} context", context_name));
      } else if (chain.size() >= 3) {
        // Built on first use and kept for later files.
        static const std::vector<std::string_view> names = vlk::sim::cmd::mod_command_names();
        if (std::find(names.begin(), names.end(), chain[2]) == names.end())
          add("unknown-command", line, fmt::format("`{}` is not a player command", chain[2]));
      }
      return;
    }
    std::string prefix = "vlk";
    for (std::size_t k = 1; k < chain.size(); ++k) {
      prefix += '.';
      prefix += chain[k];
      if (const ApiEntry* entry = find_api(prefix)) {
        if ((entry->contexts & bit) == 0)
          add("unknown-api", line,
              fmt::format("`{}` exists only in the {} context", prefix, context_ == Context::sim ? "ui" : "sim"));
        return;
      }
      if (is_table(prefix)) continue;
      add("unknown-api", line,
          fmt::format("`{}` is not part of the Lua API in the {} context{}", prefix, context_name,
                      prefix != dotted ? fmt::format(" (in `{}`)", dotted) : std::string()));
      return;
    }
  }

  // Checks calls whose first argument is a literal. The key is compared as written, with its
  // escapes not decoded.
  void check_literal_args(std::size_t j, const std::string& dotted, int line) {
    const std::size_t lit = literal_arg(j);
    if (lit == kNone) return;
    const std::string_view key = t_[lit].text;
    if (dotted == "vlk.text" || dotted == "vlk.ui.message" || dotted == "vlk.messages.show" ||
        dotted == "vlk.ui.extras_entry") {
      // Text keys are only collected here, since the text files are not read by this code; the
      // caller gets the line, the function and the key. Keys beyond the limit are left out without
      // a finding.
      if (result_.text_keys.size() < kLintMaxTextKeys)
        result_.text_keys.push_back({line, dotted, std::string(key)});
    } else if (dotted == "vlk.rules.get") {
      const auto rules = vlk::sim::RuleSet::catalogue();
      if (std::none_of(rules.begin(), rules.end(), [&](const vlk::sim::RuleDef& r) { return r.key == key; }))
        add("rule-key", line, fmt::format("\"{}\" is not a rule key", key));
    }
  }

  // Matches a function written directly into the call: counted back from the keyword, the six
  // tokens must be `vlk`, `.`, `on`, `(`, the event name and a comma.
  bool lifecycle_handler(std::size_t i) const {
    return i >= 6 && is_name(i - 6, "vlk") && is_op(i - 5, ".") && is_name(i - 4, "on") && is_op(i - 3, "(") &&
           t_[i - 2].kind == Kind::string && (t_[i - 2].text == "game.init" || t_[i - 2].text == "game.load") &&
           is_op(i - 1, ",");
  }

  // Follows the fields and indexes after the name and looks for `=` behind them. In `cache[k].n =
  // 1` the bracket jumps to its partner, `.n` takes two tokens, and the `=` is found. A comparison
  // does not count because `==` is a token of its own.
  bool assigned_at(std::size_t i) const {
    if (!expression_start(i)) return false;
    std::size_t k = i + 1;
    // The bound limits the work for one name. With more than 64 suffixes the walk ends before the
    // `=` and nothing is reported.
    for (int step = 0; step < kMaxSuffixSteps; ++step) {
      if (is_op(k, ".") && is_name(k + 1)) {
        k += 2;
      } else if (is_op(k, "[") && match_[k] != kNone) {
        k = match_[k] + 1;
      } else {
        break;
      }
    }
    return is_op(k, "=");
  }

  // The name at i is the first argument of the call, so `table.insert(log.items, v)` counts as a
  // change of `log`.
  bool table_mutation_at(std::size_t i) const {
    return i >= 4 && is_name(i - 4, "table") && is_op(i - 3, ".") &&
           (is_name(i - 2, "insert") || is_name(i - 2, "remove")) && is_op(i - 1, "(");
  }

  // One open block of the state pass. The names are those declared in it so far, which hide
  // top-level locals until the block ends.
  struct Block {
    bool function = false;
    bool lifecycle = false;
    std::set<std::string_view> names;
  };

  // Walks the file with a stack of open blocks. shadows counts how many of them declare a name,
  // and functions counts the open function blocks, because a change at file level happens again at
  // each load and is not reported.
  void check_state_outside_storage() {
    std::vector<Block> blocks;
    std::set<std::string_view> loop_names;
    std::map<std::string_view, int> shadows;
    int functions = 0;
    const auto push = [&](Block block) {
      for (const std::string_view n : block.names) ++shadows[n];
      functions += block.function ? 1 : 0;
      blocks.push_back(std::move(block));
    };
    for (std::size_t i = 0; i < t_.size(); ++i) {
      if (t_[i].kind != Kind::name) continue;
      const std::string_view w = t_[i].text;
      // Taken over by each nested block and function, so that everything inside a `game.init` or
      // `game.load` handler is exempt.
      const bool lifecycle = !blocks.empty() && blocks.back().lifecycle;
      if (w == "function") {
        Block block{true, lifecycle || lifecycle_handler(i), {}};
        each_parameter(i, [&](std::string_view n) { block.names.insert(n); });
        push(std::move(block));
      } else if (w == "for") {
        // The loop's own names are declarations: `for i = 1, 3` does not change a top-level `i`,
        // so the walk goes on after them.
        i = each_loop_name(i + 1, [&](std::string_view n) { loop_names.insert(n); });
      } else if (w == "do" || w == "if" || w == "repeat") {
        // The names of a `for` loop wait in loop_names until its `do` opens the block they belong
        // to. A moved-from set has no specified content, hence the clear() after it.
        push(Block{false, lifecycle, std::move(loop_names)});
        loop_names.clear();
      } else if (w == "end" || w == "until") {
        if (blocks.empty()) continue;
        for (const std::string_view n : blocks.back().names) --shadows[n];
        functions -= blocks.back().function ? 1 : 0;
        blocks.pop_back();
      } else if (w == "local") {
        // Locals outside of all blocks are the ones being watched, so they hide nothing.
        if (blocks.empty()) continue;
        std::size_t k = is_name(i + 1, "function") ? i + 2 : i + 1;
        while (is_name(k)) {
          // Counted once for each block, even if it declares the name twice, because closing the
          // block subtracts once. The count is also in place before the walk reaches the name, so
          // the `=` of the declaration is not taken for a change.
          if (blocks.back().names.insert(t_[k].text).second) ++shadows[t_[k].text];
          if (!is_op(k + 1, ",")) break;
          k += 2;
        }
      } else if (functions > 0 && !lifecycle && top_level_.contains(w)) {
        const auto shadow = shadows.find(w);
        if ((shadow == shadows.end() || shadow->second == 0) && (assigned_at(i) || table_mutation_at(i)))
          add("state-outside-storage", t_[i].line,
              fmt::format("top-level local `{}` is changed here and lost on save/load", w));
      }
    }
  }

  std::vector<Token> t_;
  Context context_;
  // std::less<> lets these sets be searched with a string_view without building a string.
  std::set<std::string, std::less<>> declared_;
  std::set<std::string, std::less<>> top_level_;
  std::vector<char> enclosing_;
  std::vector<std::size_t> match_;
  std::set<std::pair<std::string_view, int>> seen_;
  bool findings_capped_ = false;
  LintResult result_;
};

}  // namespace

std::span<const LintRule> lint_rules() noexcept { return kRules; }

const LintRule* find_lint_rule(std::string_view id) noexcept {
  for (const LintRule& row : kRules)
    if (row.id == id) return &row;
  return nullptr;
}

std::string_view to_string(LintSeverity severity) noexcept {
  return severity == LintSeverity::error ? "error" : "warning";
}

// Produces the rule table from the same rows that the checks use. The code 3 is shown as both
// contexts, 1 as sim and the rest as ui.
std::string lint_rules_markdown() {
  std::string out = "| Rule | Severity | Context | What it finds |\n|---|---|---|---|\n";
  for (const LintRule& row : kRules) {
    const std::string_view contexts = row.contexts == 3 ? "sim, ui" : row.contexts == 1 ? "sim" : "ui";
    out += fmt::format("| `{}` | {} | {} | {} |\n", row.id, to_string(row.severity), contexts, row.summary);
  }
  return out;
}

LintResult lint_lua(std::string_view source, Context context) {
  bool cut = false;
  if (source.size() > kLintMaxSourceBytes) {
    source = source.substr(0, kLintMaxSourceBytes);
    // Cuts back to the last full line, so that no token is split in its middle. A text without a
    // newline stays cut at the byte limit.
    const std::size_t last = source.rfind('\n');
    if (last != std::string_view::npos) source = source.substr(0, last + 1);
    cut = true;
  }
  // Tokens and checker hold views into source, so it must stay valid until run() returns. The
  // result owns its messages and text keys.
  Lexer lexer(source);
  std::vector<Token> tokens = lexer.run();
  const int broken = lexer.broken_line();
  Checker checker(std::move(tokens), context);
  // A cut can itself leave a string or comment open, so only the limit is reported then. Both
  // findings are added before run(), which moves the result out.
  if (cut) {
    checker.add("check-limit", 1,
                fmt::format("the file has more than {} bytes; only the first {} are checked", kLintMaxSourceBytes,
                            source.size()));
  } else if (broken != 0) {
    checker.add("unterminated", broken, "a string or long comment starts here and never ends");
  }
  return checker.run();
}

}  // namespace vlk::scripting
