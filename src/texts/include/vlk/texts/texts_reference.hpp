#pragma once
// The reference of the own texts for mod and translation authors: every text id with its English
// and German text and its placeholders, as Markdown. The build writes it to
// docs/modding/assets.md in the build folder (program velkor-texts-doc); the copy in the source
// tree is the same text, which a test keeps so.
#include <string>

namespace vlk::app {

std::string own_texts_markdown();

}  // namespace vlk::app
