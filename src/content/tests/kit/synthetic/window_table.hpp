#pragma once
// The synthetic edition's window table T6.FMT: every window that a window of the game program,
// a menu, a tool or a message box draws, with the buttons, hit boxes, titles, texts and pictures
// its code reads, placed on the 640 x 480 canvas. The ui kit's list windows stay windows 0 to 2
// and its message box window 24. All wordings are made up for the synthetic edition.
#include <string>

namespace vlk::content::fixtures {

// The text of the table (CR LF lines, windows 0 to 99).
std::string synthetic_window_table();

}  // namespace vlk::content::fixtures
