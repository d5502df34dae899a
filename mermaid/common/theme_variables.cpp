#include "common/theme_variables.h"

#include "common/config.h"
#include "common/contrast.h"

namespace mermaid {
namespace {

constexpr std::string_view kVariables[] = {
    "primaryColor",  "primaryTextColor", "primaryBorderColor", "secondaryColor",
    "tertiaryColor", "lineColor",        "textColor"};

double contrast_of(const std::string& a, const std::string& b) {
    auto ca = parse_color(a), cb = parse_color(b);
    return ca && cb ? contrast(*ca, *cb) : 21;
}

} // namespace

std::vector<std::pair<std::string, std::string>> read_theme_variables(const Source& source) {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::string_view name : kVariables)
        if (auto v = config_value(source, name))
            if (auto c = parse_color(*v)) out.emplace_back(std::string(name), c->hex());
    return out;
}

Theme with_theme_variables(const Theme& theme,
                           const std::vector<std::pair<std::string, std::string>>& variables) {
    if (variables.empty()) return theme;
    Theme t = theme;
    for (const auto& [name, value] : variables) {
        if (name == "primaryColor") {
            t.node_fill = t.actor_fill = value;
        } else if (name == "primaryTextColor") {
            t.node_text = value;
        } else if (name == "primaryBorderColor") {
            t.node_border = t.actor_border = value;
        } else if (name == "secondaryColor") {
            t.secondary_fill = value;
        } else if (name == "tertiaryColor") {
            t.cluster_fill = value;
        } else if (name == "lineColor") {
            // A line colour that vanishes on this appearance's background is not taken.
            if (contrast_of(value, t.background) >= 1.5) t.line = t.arrowhead = value;
        } else if (name == "textColor") {
            if (contrast_of(value, t.background) >= 3)
                t.text = t.edge_label_text = t.title_text = t.cluster_title = value;
        }
    }
    // Text on the fills the user chose must still read, in the dark theme as in the light.
    t.node_text = text_on_fill(t, t.node_fill, t.node_text);
    t.cluster_title = text_on_fill(t, t.cluster_fill, t.cluster_title);
    return t;
}

} // namespace mermaid
