// The tree view grammar: one entry a line, nested by indentation (spaces, tabs, or the
// box-drawing characters of a printed tree). An entry is a name, plain or in double
// quotes, a trailing '/' making it a folder, then in any order ":::class", "icon(name)"
// and "## description" to the end of the line.
#include "common/config.h"
#include "common/lines.h"
#include "common/text.h"
#include "treeview/model.h"

namespace mermaid::treeview {
namespace {

// Deeper trees no longer fit a page; this also bounds the indentation bookkeeping.
constexpr size_t kMaxDepth = 64;

// Only these six code points count as drawing; heavy or double-line box characters end the
// indentation scan like any other text.
bool box_drawing(char32_t c) {
    return c == U'\u2502' || c == U'\u251C' || c == U'\u2514' || c == U'\u2500' || c == U'\u252C' ||
           c == U'\u250C';
}

} // namespace

// Entries are built one line at a time, with a stack of open entries that lets each line's
// indentation pick its parent. The first error ends the parse and leaves result.diagram unset.
ParseResult parse(const Source& source) {
    ParseResult result;
    auto tree = std::make_unique<TreeView>();
    tree->title = source.title;
    tree->show_icons = config_flag(source, "showIcons", false);
    // Here only the presence of these keys matters; the icon itself is looked up per entry, by
    // full name or by extension.
    const bool by_name = config_value(source, "filenameIcons").has_value();
    const bool by_extension = config_value(source, "extensionIcons").has_value();
    // fail moves result out, so it must be the last use of result; every call to it is returned at
    // once.
    auto fail = [&](size_t offset, std::string message) {
        result.error = source.error_at(offset, std::move(message));
        return std::move(result);
    };
    std::vector<Line> lines = content_lines(source);
    size_t header_end = source.text.find('\n', source.keyword_offset());
    // Indentations strictly increase from bottom to top, because each push follows popping every
    // entry at or beyond the new indent.
    std::vector<std::pair<size_t, size_t>> open; // (indent, entry) from the top down
    size_t first_indent = 0;
    for (size_t li = 0; li < lines.size(); ++li) {
        Line line = lines[li];
        if (line.offset < header_end)
            return fail(line.offset, "expected a new line after \"treeView-beta\"");
        if (skip_accessibility(lines, li)) continue;
        // Box-drawing prefixes ("│   ├── name") count as indentation, a column each.
        std::string_view t = line.text;
        // One column is added per blank, non-breaking space or drawing code point, not per byte,
        // so a three-byte '│' weighs the same as a space; "├── a" adds 4.
        size_t indent = line.indent, i = 0;
        while (i < t.size()) {
            size_t j = i;
            char32_t c = text::next_code_point(t, j);
            if (!box_drawing(c) && c != U' ' && c != U'\t' && c != 0xA0) break;
            i = j;
            ++indent;
        }
        if (i == t.size()) continue; // a line of tree drawing only
        // base and at() map positions in the trimmed text back to source offsets for error
        // messages.
        size_t base = line.offset + i;
        t = t.substr(i);
        auto at = [&](size_t pos) { return base + pos; };

        Entry e;
        // The name: quoted, or everything up to the first modifier.
        size_t pos = 0;
        // A quoted name may hold spaces and modifier markers. Empty quotes give an empty name,
        // which fails below.
        if (t[0] == '"') {
            size_t close = t.find('"', 1);
            if (close == std::string_view::npos)
                return fail(at(t.size()), "the name's closing '\"' is missing");
            e.name = std::string(t.substr(1, close - 1));
            pos = close + 1;
            if (pos < t.size() && t[pos] == '/') { // "My Folder"/
                e.folder = true;
                ++pos;
            }
        } else {
            size_t end = t.size();
            // A marker counts only at the start of t or after a blank, so "a:::b" stays one name.
            // The name ends at the earliest marker: "src/ icon(x) ## code" gives "src/" with pos
            // at "icon(". A marker at position 0 leaves the name empty.
            for (std::string_view m : {":::", "icon(", "##"}) {
                size_t k = t.find(m);
                while (k != std::string_view::npos && k > 0 && t[k - 1] != ' ' && t[k - 1] != '\t')
                    k = t.find(m, k + 1);
                end = std::min(end, k);
            }
            e.name = std::string(trim_spaces(t.substr(0, end)));
            pos = end;
        }
        // This also covers a quoted "a/", so "a/" and a/ both become the folder a.
        if (!e.name.empty() && e.name.back() == '/') {
            e.folder = true;
            e.name.pop_back();
        }
        if (e.name.empty()) return fail(at(0), "expected the entry's name");
        // Modifiers.
        while (pos < t.size()) {
            while (pos < t.size() && (t[pos] == ' ' || t[pos] == '\t'))
                ++pos;
            if (pos >= t.size()) break;
            std::string_view rest = t.substr(pos);
            if (rest.substr(0, 2) == "##") {
                e.description = std::string(trim_spaces(rest.substr(2)));
                break;
            }
            // Any class name is accepted, but only "highlight" has an effect. The name runs to the
            // next blank or to the line's end.
            if (rest.substr(0, 3) == ":::") {
                size_t end = rest.find_first_of(" \t", 3);
                std::string_view cls =
                    rest.substr(3, end == std::string_view::npos ? end : end - 3);
                if (cls.empty()) return fail(at(pos + 3), "expected a class name after \":::\"");
                if (cls == "highlight") e.highlight = true;
                pos += 3 + cls.size();
                continue;
            }
            if (rest.substr(0, 5) == "icon(") {
                // The first ')' closes the icon, so an icon name cannot hold ')'. For rest
                // "icon(fa:x) ##d", close is 9 and pos moves on by 10.
                size_t close = rest.find(')');
                if (close == std::string_view::npos)
                    return fail(at(t.size()), "the icon's closing \")\" is missing");
                std::string_view name = trim_spaces(rest.substr(5, close - 5));
                if (name.empty()) return fail(at(pos + 5), "expected an icon name in icon(...)");
                e.icon = std::string(name);
                pos += close + 1;
                continue;
            }
            return fail(at(pos), "expected \":::class\", \"icon(...)\" or \"## description\"");
        }

        // The first entry fixes the base indentation. Every later line at that base pops the whole
        // stack and becomes a root.
        if (tree->entries.empty()) first_indent = indent;
        if (indent < first_indent) return fail(line.offset, "indented less than the first entry");
        // This leaves the nearest shallower entry as the parent. With indents 0, 4, 2, the third
        // line pops the 4 and joins the 0 entry, so levels need not line up.
        while (!open.empty() && open.back().first >= indent)
            open.pop_back();
        if (!open.empty()) {
            e.parent = open.back().second;
            e.depth = tree->entries[e.parent].depth + 1;
            // Having children makes an entry a folder even without a trailing '/'.
            tree->entries[e.parent].folder = true;
        }
        // Depth grows by at most one per line, so this first fires at depth 65.
        if (e.depth > kMaxDepth)
            return fail(line.offset,
                        "entries can nest at most " + std::to_string(kMaxDepth) + " levels deep");
        std::string configured;
        // The full name is tried first, then its last extension with the dot: "main.cpp" tries
        // "main.cpp", then ".cpp". A name whose only dot is at the start, like ".gitignore", gets
        // no extension lookup.
        if (by_name) configured = config_value(source, e.name).value_or("");
        size_t dot = e.name.rfind('.');
        if (configured.empty() && by_extension && dot != std::string::npos && dot > 0)
            configured = config_value(source, e.name.substr(dot)).value_or("");
        // Pushed in step with entries, so configured_icons[i] belongs to entries[i].
        tree->configured_icons.push_back(std::move(configured));
        // The index is taken before push_back, so it is the new entry's own.
        open.emplace_back(indent, tree->entries.size());
        tree->entries.push_back(std::move(e));
    }
    // A body of only blank or drawing lines ends here.
    if (tree->entries.empty())
        return fail(source.text.size(), "a tree view needs at least one entry");
    result.diagram = std::move(tree);
    return result;
}

} // namespace mermaid::treeview
