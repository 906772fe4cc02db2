#pragma once
// The scenario tool: a form over a map's scenario (name, the scenario slot it plays like, the
// start view of both map windows, the loans at the start, the share capital, the economy index)
// and the remake-only options of its map.json (start cash, start date, descriptions). The form
// keeps the values as read from the document and as edited; "Apply" hands back the editor
// commands for every changed value plus the changed options, which the shell applies as one
// undo step. The name is taken by itself, as its own step, when its field is left after a change.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/editor/commands.hpp>
#include <vlk/editor/scenario.hpp>
#include <vlk/editor_ui/texts.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/save/new_game.hpp>

namespace vlk::editor {
class Document;
}

namespace vlk::editor_ui {

// The start view of a map window.
struct StartCamera {
  std::int32_t x = 0;  // top-left cell
  std::int32_t y = 0;
  std::int32_t zoom = 1;    // 1 normal, 2 wide
  std::int32_t level = 15;  // deepest visible level
  bool operator==(const StartCamera&) const = default;
};

// A loan at the start; amounts in units of 10 DM, 0 = no loan.
struct StartLoan {
  std::int32_t amount = 0;
  std::int32_t rate = 0;  // percent per year
  std::int32_t year = 1;  // counted from the first game year
  std::int32_t month = 4;
  std::int32_t day = 1;
  bool operator==(const StartLoan&) const = default;
};

struct ScenarioValues {
  std::string name;  // UTF-8 of characters of the game's set (capitals, digits, signs, Ä Ö Ü ß)
  std::int32_t profile = 1;
  std::array<StartCamera, 2> camera{};
  std::array<StartLoan, 5> loans{};
  std::int32_t stammkapital = 0;  // share capital in units of 10 DM
  std::int32_t economy_index = 100;
  editor::ScenarioOptions options;
  bool operator==(const ScenarioValues&) const = default;
};

// What "Apply" hands to the shell: the commands in a fixed order, and the new remake-only
// options when they changed.
struct ScenarioEdit {
  std::vector<editor::Command> commands;
  std::optional<editor::ScenarioOptions> options;
};

ScenarioValues read_scenario(const editor::Document& doc);
// The edit that turns `before` into `after`; every value comes from `after`.
ScenarioEdit scenario_edit(const ScenarioValues& before, const ScenarioValues& after);

// "{rate} % per year, due {month}/{day} in year {year}" (German with day and month the other way
// round); empty for a slot without a loan.
std::string loan_summary(const StartLoan& loan, Lang lang);
// The city a scenario slot 1..10 plays like; empty for any other slot.
std::string scenario_profile_name(int slot, Lang lang);
// The profile in plain words: the outside investors' and the company's shares, and the news
// that never appear when they are off.
std::vector<std::string> scenario_profile_lines(const save::ScenarioProfile& profile, Lang lang);

// A loan amount typed in DM (simple mode), clamped to 0..1000000000, in units of 10 DM.
std::int32_t loan_amount_from_dm(std::int64_t dm) noexcept;

namespace detail {
// Zero-fills the buffer and copies as much of the text as fits before the last byte, ending on a
// whole UTF-8 character.
void to_buffer(std::span<char> buffer, std::string_view text) noexcept;
}  // namespace detail

// A character typed into a map name as the game's character set holds it: a lower-case letter
// becomes its capital (ä, ö, ü too); 0 for a character the set lacks. The set holds the blank to
// the underscore (no lower-case letters) and Ä, Ö, Ü, ß, ¿, ¡, ‰ and ▲.
char32_t map_name_char(char32_t c) noexcept;

class ScenarioTool {
 public:
  // Reads the document as the new base; unapplied edits are dropped.
  void reset(const editor::Document& doc);
  // Resets when the document's state or its map.json changed since the base was read.
  void sync(const editor::Document& doc);

  // The form (Dear ImGui), after a sync: the edit in the frame in which "Apply" was pressed (every
  // changed value) or the name field was left with a changed name (the name alone; the other
  // edits of the form stay for "Apply" once the shell has applied it), else nothing. Without a document nothing is drawn. `view_cell` is the map view's top-left
  // cell, offered as a start view.
  std::optional<ScenarioEdit> ui_panel(Lang lang, const editor::Document* doc, std::optional<render::Point> view_cell,
                                       bool expert);

  const ScenarioValues& base() const noexcept { return base_; }
  const ScenarioValues& edited() const noexcept { return edit_; }
  ScenarioValues& edited() noexcept { return edit_; }
  // A character typed into the name field was refused since the last accepted one.
  bool name_refused() const noexcept { return name_refused_; }

 private:
  ScenarioValues base_;
  ScenarioValues edit_;
  std::string base_hash_;
  std::string base_info_;
  std::array<char, 40> name_buf_{};  // 16 characters of up to two bytes each
  bool name_refused_ = false;
  // The form as it was when the name was taken by itself; kept over that step for one frame.
  std::optional<ScenarioValues> carried_;
  std::array<char, 512> desc_de_{};
  std::array<char, 512> desc_en_{};
};

}  // namespace vlk::editor_ui
