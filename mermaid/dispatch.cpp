// Picks the diagram family from the source's first keyword. New families add a row.
#include "cynefin/model.h"
#include "venn/model.h"
#include "ishikawa/model.h"
#include "treeview/model.h"
#include "eventmodeling/model.h"
#include "wardley/model.h"
#include "railroad/model.h"
#include "class/model.h"
#include "common/graph_layout.h"
#include "common/source.h"
#include "common/theme_variables.h"
#include "er/model.h"
#include "flowchart/model.h"
#include "gantt/model.h"
#include "gitgraph/model.h"
#include "journey/model.h"
#include "mermaid/mermaid.h"
#include "mindmap/model.h"
#include "pie/model.h"
#include "quadrant/model.h"
#include "packet/model.h"
#include "kanban/model.h"
#include "block/model.h"
#include "c4/model.h"
#include "architecture/model.h"
#include "radar/model.h"
#include "requirement/model.h"
#include "sankey/model.h"
#include "sequence/model.h"
#include "state/model.h"
#include "timeline/model.h"
#include "treemap/model.h"
#include "xychart/model.h"

namespace mermaid {
namespace {

struct Family {
    std::string_view keywords[3];
    ParseResult (*parse)(const Source&);
};

constexpr Family kFamilies[] = {
    {{"flowchart", "graph", "flowchart-elk"}, &flowchart::parse},
    {{"pie"}, &pie::parse},
    {{"radar-beta", "radar-beta:"}, &radar::parse},
    {{"requirementDiagram"}, &requirement::parse},
    {{"sankey-beta", "sankey"}, &sankey::parse},
    {{"treemap-beta", "treemap"}, &treemap::parse},
    {{"sequenceDiagram"}, &sequence::parse},
    {{"classDiagram", "classDiagram-v2"}, &classdiagram::parse},
    {{"stateDiagram", "stateDiagram-v2"}, &state::parse},
    {{"erDiagram"}, &er::parse},
    {{"journey"}, &journey::parse},
    {{"timeline"}, &timeline::parse},
    {{"quadrantChart"}, &quadrant::parse},
    {{"packet-beta", "packet"}, &packet::parse},
    {{"kanban"}, &kanban::parse},
    {{"block-beta", "block"}, &block::parse},
    {{"C4Context", "C4Container", "C4Component"}, &c4::parse},
    {{"C4Dynamic", "C4Deployment"}, &c4::parse},
    {{"architecture-beta"}, &architecture::parse},
    {{"xychart-beta", "xychart"}, &xychart::parse},
    {{"gantt"}, &gantt::parse},
    {{"gitGraph", "gitGraph:"}, &gitgraph::parse},
    {{"mindmap"}, &mindmap::parse},
    {{"cynefin-beta"}, &cynefin::parse},
    {{"venn-beta"}, &venn::parse},
    {{"ishikawa-beta", "ishikawa"}, &ishikawa::parse},
    {{"treeView-beta"}, &treeview::parse},
    {{"eventmodeling"}, &eventmodeling::parse},
    {{"wardley-beta"}, &wardley::parse},
    {{"railroad-beta", "railroad-ebnf-beta", "railroad-abnf-beta"}, &railroad::parse},
    {{"railroad-peg-beta"}, &railroad::parse},
};

} // namespace

// Mermaid's own default limit, which also bounds the work a single diagram can cause.
constexpr size_t kMaxTextSize = 50000;

ParseResult parse(std::string_view input) {
    ParseResult r;
    if (input.size() > kMaxTextSize) {
        r.error = {1, 1,
                   "the diagram is longer than " + std::to_string(kMaxTextSize) + " characters"};
        return r;
    }
    Source source;
    if (!prepare_source(input, source, r.error)) return r;
    std::string_view keyword = source.keyword();
    if (keyword.empty()) {
        // On the last line that holds anything (the front matter's end, say), or the first.
        size_t last = source.original.find_last_not_of(" \t\r\n");
        r.error = source.error_at(last == std::string::npos ? 0 : last, "the diagram is empty");
        return r;
    }
    for (const Family& f : kFamilies)
        for (std::string_view k : f.keywords)
            if (!k.empty() && k == keyword) {
                ParseResult parsed = f.parse(source);
                if (parsed) parsed.diagram->theme_variables = read_theme_variables(source);
                return parsed;
            }
    r.error = source.error_at(source.keyword_offset(),
                              "\"" + std::string(keyword) +
                                  "\" is not a diagram type that can be drawn here");
    return r;
}

namespace {
thread_local std::string last_error;
}

std::unique_ptr<Layout> layout(const Diagram& diagram, const LayoutConfig& config,
                               const Theme& theme) {
    graph::forget_failure();
    auto laid = diagram.layout(config, theme);
    if (laid) laid->theme_variables = diagram.theme_variables;
    last_error = laid ? std::string() : graph::last_failure();
    if (!laid && last_error.empty()) last_error = "the diagram could not be laid out";
    return laid;
}

std::string last_layout_error() {
    return last_error;
}

std::string render_svg(const Layout& layout, const Theme& theme) {
    if (!layout.theme_variables.empty())
        return layout.svg(with_theme_variables(theme, layout.theme_variables));
    return layout.svg(theme);
}

std::string describe(const ParseError& e) {
    return std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.message;
}

} // namespace mermaid
