// One rule for the colour of text drawn on a fill, shared by every family: node text,
// labels on coloured areas and box titles. A user's fill can be any colour, and the dark
// theme's light text vanishes on a light fill (and the light theme's dark text on a dark
// one), so the text takes whichever of its usual colour, the theme's text colour and the
// theme's background colour reads best on the fill as it shows over the background.
#pragma once

#include "common/style.h"
#include "mermaid/theme.h"

#include <optional>
#include <string>
#include <string_view>

namespace mermaid {

// The colour for text on `fill` ("#rrggbb" or any colour parse_color reads); `normal` is
// the colour the text has on the theme's own fills. Ties keep `normal`.
std::string text_on_fill(const Theme& theme, const Color& fill, std::string_view normal);
std::string text_on_fill(const Theme& theme, std::string_view fill, std::string_view normal);

// Text of an element drawn with a user's style: a colour the user gave the text wins;
// otherwise text_on_fill over the user's fill, or `normal` when there is none.
std::string text_on_style(const Theme& theme, const Style& style, std::string_view normal);

// Same for an optional fill alone (a sequence box or block colour).
std::string text_on_optional(const Theme& theme, const std::optional<Color>& fill,
                             std::string_view normal);

} // namespace mermaid
