// Colours a diagram's configuration sets on purpose (themeVariables: primaryColor,
// lineColor, ...). They are applied over whichever theme draws the diagram, light or dark,
// and text is then re-chosen with the shared contrast rule so that it stays readable.
#pragma once

#include "common/source.h"
#include "mermaid/theme.h"

#include <string>
#include <utility>
#include <vector>

namespace mermaid {

// (variable, "#rrggbb") for each known variable the source sets to a valid colour.
std::vector<std::pair<std::string, std::string>> read_theme_variables(const Source& source);

Theme with_theme_variables(const Theme& theme,
                           const std::vector<std::pair<std::string, std::string>>& variables);

} // namespace mermaid
