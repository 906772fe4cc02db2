#pragma once
// The dialogs that mod UI scripts open with `vlk.ui.dialog`, shown as program-drawn windows in
// the DOS game's style: a title, a text that scrolls when it is long, up to 8 number fields and
// up to 4 buttons. The window edits the shared state; when it has closed, the game application
// reads the chosen button (or the one Escape stands for) and the field values from it and hands
// them back to the mod.
#include <memory>
#include <string>

#include <vlk/app/windows/modal_window.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/scripting/mods_ui.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::app {

// Shared by the dialog window's callbacks and the game application.
struct ModDialogState {
  scripting::UiDialog dialog;  // field values are edited in place
  int focus = 0;               // fields 0..F-1, then buttons F..F+B-1
  int text_first = 0;          // first text line shown
  std::string typing;          // digits typed into the focused field, not yet taken over
  std::string chosen;          // id of the chosen button; empty until one is chosen
};

// The window's size for the dialog: 480 pixels wide, as tall as text, fields and buttons need.
render::Size mod_dialog_size(const scripting::UiDialog& dialog);

// The dialog's window at `at` (its top-left corner); the callbacks keep `state` alive.
ModalWindow build_mod_dialog_window(std::shared_ptr<ModDialogState> state, Language language, render::Point at);

// The button a dialog left without a choice answers: "cancel" when a button has exactly that id,
// else the last button, and "ok" for a dialog without buttons.
std::string mod_dialog_cancel_button(const scripting::UiDialog& dialog);

}  // namespace vlk::app
