// Colour emoji as pictures. QtSvg draws text through glyph outlines, and colour emoji
// fonts have none, so an emoji in a <text> comes out as nothing (or a box). The SVG writer
// therefore draws each emoji as an <image> holding the emoji font's own PNG of it.
#pragma once

#include <string>
#include <string_view>

namespace mermaid::emoji {

// The PNG of the emoji cluster (one emoji with what is joined to it) in base64, from the
// installed colour emoji font; empty when the font or the glyph is missing.
std::string png_base64(std::string_view cluster);

// Size of the picture relative to the font size: the font's advance, and its height.
constexpr double kWidthEm = 1.245;
constexpr double kHeightEm = 1.17;

} // namespace mermaid::emoji
