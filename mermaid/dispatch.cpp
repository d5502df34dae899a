// Picks the diagram family from the source's first keyword. New families add a row.
#include "common/source.h"
#include "cynefin/model.h"
#include "venn/model.h"
#include "ishikawa/model.h"
#include "treeview/model.h"
#include "eventmodeling/model.h"
#include "wardley/model.h"
#include "railroad/model.h"
#include "class/model.h"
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
#include "treemap/model.h"
#include "timeline/model.h"
#include "xychart/model.h"
#include "sequence/model.h"
#include "state/model.h"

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
        r.error = source.error_at(source.text.size(), "the diagram is empty");
        return r;
    }
    for (const Family& f : kFamilies)
        for (std::string_view k : f.keywords)
            if (!k.empty() && k == keyword) return f.parse(source);
    r.error = source.error_at(source.keyword_offset(),
                              "\"" + std::string(keyword) +
                                  "\" is not a diagram type that can be drawn here");
    return r;
}

std::unique_ptr<Layout> layout(const Diagram& diagram, const LayoutConfig& config,
                               const Theme& theme) {
    return diagram.layout(config, theme);
}

std::string render_svg(const Layout& layout, const Theme& theme) {
    return layout.svg(theme);
}

std::string describe(const ParseError& e) {
    return std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.message;
}

} // namespace mermaid
