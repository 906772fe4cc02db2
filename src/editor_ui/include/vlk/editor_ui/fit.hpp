#pragma once
// Widgets that keep their labels whole in a narrow panel. Dear ImGui draws a widget's label to the
// right of it and cuts what passes the panel's edge; these helpers give the widget the width that
// leaves room for its label, or, where even a short widget leaves too little, put the label on
// lines of its own above a widget of the full width. Both run inside a window, between frames'
// NewFrame and Render.
#include <string>

namespace vlk::editor_ui {

// Prepares the next labelled widget: sets its width and returns the label to give it (the label
// itself, or its hidden form "##label" after the label was drawn wrapped above it). The widget
// keeps at least `least_fonts` font sizes beside the label (more for a field with step buttons).
std::string fit_label(const char* label, float least_fonts = 6.0f);

// Keeps the next item on the line when `width` (of the item) still fits beside the last one,
// else starts a new line.
void same_line_if_fits(float width);

// A checkbox whose label wraps beside the box when it is wider than the room left; the box keeps
// its id from the label. True when it was toggled.
bool fit_checkbox(const char* label, bool* value);

// A tree node whose label wraps beside its arrow when it is wider than the room left; the label
// opens and closes it as the arrow does. True while open (then TreePop follows).
bool fit_tree_node(const char* label);
// A collapsing header (ImGui flags as for ImGui::CollapsingHeader) that, where its label does not
// fit, becomes an unframed arrow with the label wrapped beside it, open or closed as before.
bool fit_header(const char* label, int flags = 0);

// A selectable row whose text wraps at the panel's edge where one line does not hold it (the row
// grows to its lines); the text takes the current text colour. True when it was clicked.
bool fit_selectable(const char* label, bool selected);

// A text in the disabled colour, wrapped at the panel's edge.
void wrapped_disabled(const char* text);

// The width of a radio button or a small button with that text.
float radio_width(const char* label);
float button_width(const char* label);

}  // namespace vlk::editor_ui
