// The event modeling grammar: time frames "tf 01 cmd AddItem" (or "rf" to reset the
// flow), each with optional data, inline "{ ... }" (after an optional `type`) or a
// reference "[[Id]]" to a block "data Id { ... }", and sources "->> 03" or ">f 03".
#include "common/lines.h"
#include "eventmodeling/model.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace mermaid::eventmodeling {
namespace {

// Frames beyond this many no longer make a readable timeline.
constexpr size_t kMaxFrames = 400;

// Entity words; both "ui" and "scn" give a screen.
struct Kinds {
    std::string_view word;
    Kind kind;
};
constexpr Kinds kKinds[] = {{"ui", Kind::screen},      {"scn", Kind::screen},
                            {"pcr", Kind::processor},  {"cmd", Kind::command},
                            {"rmo", Kind::read_model}, {"evt", Kind::event}};
// Names allowed between backticks before inline data; they are only checked, not stored.
constexpr std::string_view kTypes[] = {"json", "jsobj", "figma", "salt",
                                       "uri",  "md",    "html",  "text"};

// Besides letters and digits, '_', '.', '-' and any byte of 0x80 or above count, so UTF-8 names
// stay whole and "Cart.AddItem" is read as one word.
bool identifier_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Data text cut into lines; a one-line "{ a: 1, b: 2 }" keeps its one line.
std::vector<std::string> data_lines(std::string_view body) {
    std::vector<std::string> out;
    size_t start = 0;
    // The <= also handles the text after the last newline; blank lines are dropped, e.g. "a: 1\n\n
    // b: 2" gives "a: 1" and "b: 2".
    while (start <= body.size()) {
        size_t end = body.find('\n', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view l = trim_spaces(body.substr(start, end - start));
        if (!l.empty()) out.emplace_back(l);
        start = end + 1;
    }
    return out;
}

} // namespace

// One pass over the lines collects frames, data blocks, references and source positions.
// References and sources are checked only after all lines, because they may name things defined
// later. Then frames are sorted by number, lanes are built, and flows are added.
ParseResult parse(const Source& source) {
    ParseResult result;
    auto model = std::make_unique<EventModel>();
    model->title = source.title;
    // Each error stops parsing at once, by moving the result out with the error set.
    auto fail = [&](size_t offset, std::string message) {
        result.error = source.error_at(offset, std::move(message));
        return std::move(result);
    };
    const std::string& s = source.text;
    std::vector<Line> lines = content_lines(source);
    // A content line starting before this newline shares the "eventmodeling" line.
    size_t header_end = s.find('\n', source.keyword_offset());
    // Frame number to its index in source order, which is before sorting.
    std::map<long, size_t> by_number;
    std::map<std::string, std::vector<std::string>> blocks;
    struct Reference {
        size_t frame;
        std::string id;
        size_t offset;
    };
    std::vector<Reference> references;
    // Kept so that an unknown source can be reported at its own position.
    std::vector<std::pair<size_t, size_t>> source_offsets; // frame, offset of each source
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& line = lines[li];
        std::string_view t = line.text;
        if (line.offset < header_end)
            return fail(line.offset, "expected a new line after \"eventmodeling\"");
        if (skip_accessibility(lines, li)) continue;
        size_t i = 0;
        // Reads lines[li], not `line`, so offsets stay right after data() has moved li to a later
        // line.
        auto at = [&](size_t pos) { return lines[li].offset + pos; };
        auto blanks = [&] {
            while (i < t.size() && (t[i] == ' ' || t[i] == '\t'))
                ++i;
        };
        auto word = [&] {
            size_t start = i;
            while (i < t.size() && identifier_char(t[i]))
                ++i;
            return t.substr(start, i - start);
        };
        // "{ ... }", possibly over several lines, after an optional `type`; i is on it.
        auto data = [&](std::vector<std::string>& out) -> std::optional<ParseResult> {
            // An optional `type` is checked against kTypes and skipped, along with the blanks
            // after it.
            if (t[i] == '`') {
                size_t close = t.find('`', i + 1);
                if (close == std::string_view::npos)
                    return fail(at(t.size()), "the data type's closing '`' is missing");
                std::string_view type = t.substr(i + 1, close - i - 1);
                if (std::find(std::begin(kTypes), std::end(kTypes), type) == std::end(kTypes))
                    return fail(at(i + 1), "unknown data type \"" + std::string(type) +
                                               "\"; json, jsobj, figma, salt, uri, md, html "
                                               "or text");
                i = close + 1;
                blanks();
            }
            if (i >= t.size() || t[i] != '{') return fail(at(i), "expected \"{\" to open the data");
            // open is an offset into the whole source, so the brace scan below runs across line
            // breaks.
            size_t open = at(i);
            // Braces nest (JSON data); the data ends at the brace that closes the first.
            int depth = 0;
            // E.g. "{ a: { b: 1 } }": depth goes 1, 2, 1, 0, and the data ends at the last brace.
            size_t k = open;
            for (; k < s.size(); ++k) {
                if (s[k] == '{') ++depth;
                if (s[k] == '}' && --depth == 0) break;
            }
            if (k >= s.size()) return fail(open, "the data's closing \"}\" is missing");
            out = data_lines(std::string_view(s).substr(open + 1, k - open - 1));
            // Continue after the closing brace, on whichever line it is.
            while (li + 1 < lines.size() && lines[li + 1].offset <= k)
                ++li;
            // t and i move to the line holding the closing brace, so the caller goes on after it.
            // Because the outer loop's li also moved, the lines inside the data are not parsed
            // again.
            const Line& closing = lines[li];
            t = closing.text;
            i = k - closing.offset + 1;
            if (i > t.size()) i = t.size();
            return std::nullopt;
        };

        // The first word chooses between a data block and a time frame.
        std::string_view keyword = word();
        if (keyword == "data") {
            blanks();
            size_t id_at = i;
            std::string id(word());
            if (id.empty()) return fail(at(id_at), "expected the data block's name");
            if (blocks.count(id)) return fail(at(id_at), "data \"" + id + "\" is already defined");
            blanks();
            std::vector<std::string> body;
            if (auto f = data(body)) return std::move(*f);
            blocks[id] = std::move(body);
            blanks();
            // Nothing may follow a data block on the line where it closes.
            if (i < t.size())
                return fail(lines[li].offset + i, "expected the end of the line after the data");
            continue;
        }
        if (keyword != "tf" && keyword != "rf")
            return fail(at(0), "expected a time frame (\"tf\" or \"rf\") or a \"data\" block");
        Frame f;
        f.reset = keyword == "rf";
        blanks();
        size_t number_at = i;
        std::string_view number = word();
        // Digits only, at most 9 of them, which keeps stol in range of even a 32-bit long. "01" is
        // read as 1, so "tf 01" and "tf 1" count as the same frame.
        if (number.empty() ||
            !std::all_of(number.begin(), number.end(),
                         [](char c) { return c >= '0' && c <= '9'; }) ||
            number.size() > 9)
            return fail(at(number_at), "expected the time frame's number");
        f.number = std::stol(std::string(number));
        if (by_number.count(f.number))
            return fail(at(number_at), "time frame " + std::string(number) + " is already defined");
        blanks();
        size_t kind_at = i;
        std::string_view kind = word();
        auto k = std::find_if(std::begin(kKinds), std::end(kKinds),
                              [&](const Kinds& x) { return x.word == kind; });
        if (k == std::end(kKinds))
            return fail(at(kind_at), "expected the entity's type: ui, scn, pcr, cmd, rmo or evt");
        f.kind = k->kind;
        blanks();
        size_t name_at = i;
        std::string_view entity = word();
        // The name splits at its first dot: "Cart.Items.Add" gives namespace "Cart" and name
        // "Items.Add".
        if (entity.empty() || entity.front() == '.' || entity.back() == '.')
            return fail(at(name_at), "expected the entity's name, e.g. AddItem or Cart.AddItem");
        if (size_t dot = entity.find('.'); dot != std::string_view::npos) {
            f.ns = std::string(entity.substr(0, dot));
            f.name = std::string(entity.substr(dot + 1));
        } else {
            f.name = std::string(entity);
        }
        size_t frame_index = model->frames.size();
        bool have_data = false;
        // After the name come any number of sources and at most one piece of data, in any order.
        while (true) {
            blanks();
            if (i >= t.size()) break;
            size_t here = i;
            // Only the number is kept here; whether that frame exists is checked after all lines.
            if (t.substr(i, 3) == "->>" || t.substr(i, 2) == ">f") {
                i += t[i] == '-' ? 3 : 2;
                blanks();
                size_t src_at = i;
                std::string_view n = word();
                if (n.empty() ||
                    !std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
                    n.size() > 9)
                    return fail(at(src_at), "expected the number of the frame it comes from");
                f.sources.push_back(std::stol(std::string(n)));
                source_offsets.emplace_back(frame_index, at(src_at));
                continue;
            }
            // A second piece of data is an error, though more sources may still follow.
            if (have_data) return fail(at(here), "a time frame has one piece of data");
            // The reference is kept by name and resolved later, so its block may be defined
            // further down.
            if (t.substr(i, 2) == "[[") {
                size_t close = t.find("]]", i + 2);
                if (close == std::string_view::npos)
                    return fail(at(t.size()), "the reference's closing \"]]\" is missing");
                std::string id(trim_spaces(t.substr(i + 2, close - i - 2)));
                if (id.empty()) return fail(at(i + 2), "expected a data block's name in [[...]]");
                references.push_back({frame_index, id, at(i + 2)});
                i = close + 2;
                have_data = true;
                continue;
            }
            if (t[i] == '{' || t[i] == '`') {
                if (auto fl = data(f.data)) return std::move(*fl);
                have_data = true;
                continue;
            }
            return fail(at(here), "expected data, [[data]], \"->>\" or \">f\"");
        }
        // Checked before adding, so 400 frames are accepted and the 401st fails.
        if (model->frames.size() == kMaxFrames)
            return fail(line.offset, "an event model can have at most " +
                                         std::to_string(kMaxFrames) + " time frames");
        by_number[f.number] = frame_index;
        model->frames.push_back(std::move(f));
    }
    if (model->frames.empty())
        return fail(s.size(), "an event model needs at least one time frame");
    // The block's lines are copied into the frame; many frames may share one block.
    for (const Reference& r : references) {
        auto it = blocks.find(r.id);
        if (it == blocks.end()) return fail(r.offset, "no data block \"" + r.id + "\" is defined");
        model->frames[r.frame].data = it->second;
    }
    // The source number is read again from the text at its recorded offset, e.g. "->> 07" gives 7;
    // the frame index is not needed here.
    for (auto& [frame, offset] : source_offsets) {
        (void)frame;
        std::string_view rest = std::string_view(s).substr(offset);
        long n = std::stol(std::string(rest.substr(0, rest.find_first_not_of("0123456789"))));
        if (!by_number.count(n))
            return fail(offset, "no time frame " + std::to_string(n) + " is defined");
    }

    // Timeline order, lanes and flows.
    std::stable_sort(model->frames.begin(), model->frames.end(),
                     [](const Frame& a, const Frame& b) { return a.number < b.number; });
    // Number to position after sorting; lanes and flows use these indices.
    std::map<long, size_t> index;
    for (size_t k = 0; k < model->frames.size(); ++k)
        index[model->frames[k].number] = k;
    // Three lanes always; a namespace makes a lane of its own below its kind's lane, in
    // the order namespaces first appear.
    const char* group_titles[] = {"UI/Automation", "Command/Read Model", "Events"};
    // Screens and processors go to group 0, events to group 2, and commands and read models to
    // group 1.
    auto group_of = [](Kind k) {
        return k == Kind::screen || k == Kind::processor ? 0 : k == Kind::event ? 2 : 1;
    };
    std::vector<std::vector<std::string>> spaces(3);
    // First appearance in the source is what counts, so walk the frames in source order.
    std::vector<std::pair<size_t, size_t>> source_order; // (source position, frame)
    // by_number runs in number order; pairing each frame with its source position and sorting
    // recovers source order.
    for (auto& [number, pos] : by_number)
        source_order.emplace_back(pos, index[number]);
    std::sort(source_order.begin(), source_order.end());
    for (auto& [pos, k] : source_order) {
        (void)pos;
        const Frame& f = model->frames[k];
        auto& list = spaces[static_cast<size_t>(group_of(f.kind))];
        if (!f.ns.empty() && std::find(list.begin(), list.end(), f.ns) == list.end())
            list.push_back(f.ns);
    }
    // Keyed by (group, namespace), where "" is the group's own lane. Each group's lane comes
    // first, then its namespaces: commands in "Cart" and then "Pay" give "Command/Read Model",
    // "Command/Read Model: Cart", "Command/Read Model: Pay"; event namespaces become "Stream: "
    // lanes.
    std::map<std::pair<int, std::string>, size_t> lane_of;
    for (int g = 0; g < 3; ++g) {
        lane_of[{g, ""}] = model->lanes.size();
        model->lanes.push_back({group_titles[g]});
        for (const std::string& ns : spaces[static_cast<size_t>(g)]) {
            lane_of[{g, ns}] = model->lanes.size();
            model->lanes.push_back(
                {(g == 2 ? "Stream: " : std::string(group_titles[g]) + ": ") + ns});
        }
    }
    for (size_t k = 0; k < model->frames.size(); ++k) {
        Frame& f = model->frames[k];
        f.lane = lane_of[{group_of(f.kind), f.ns}];
        // Named sources replace the implicit flow. Without them, the previous frame in number
        // order flows in, unless the frame is "rf" or is the first.
        if (!f.sources.empty()) {
            for (long n : f.sources)
                model->flows.emplace_back(index[n], k);
        } else if (!f.reset && k > 0) {
            model->flows.emplace_back(k - 1, k);
        }
    }
    result.diagram = std::move(model);
    return result;
}

} // namespace mermaid::eventmodeling
