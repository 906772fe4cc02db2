#pragma once
// Widgets that keep their labels whole in a narrow panel. Dear ImGui draws a widget's label to the
// right of it and cuts what passes the panel's edge; these helpers give the widget the width that
// leaves room for its label, or, where even a short widget leaves too little, put the label on
// lines of its own above a widget of the full width. Both run inside a window, between frames'
// NewFrame and Render.
#include <string>

namespace vlk::editor_ui {

// Prepares the next labelled widget: sets its width and returns the label to give it (the label
// itself, or its hidden form "##label" after the label was drawn wrapped above it).
std::string fit_label(const char* label);

// Keeps the next item on the line when `width` (of the item) still fits beside the last one,
// else starts a new line.
void same_line_if_fits(float width);

// A checkbox whose label wraps beside the box when it is wider than the room left; the box keeps
// its id from the label. True when it was toggled.
bool fit_checkbox(const char* label, bool* value);

// The width of a radio button or a small button with that text.
float radio_width(const char* label);
float button_width(const char* label);

}  // namespace vlk::editor_ui
