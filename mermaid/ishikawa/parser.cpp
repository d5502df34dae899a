// The fishbone grammar: the first line is the problem; every later line is a cause, and
// indentation nests causes: the least indented ones are the categories (the bones). "[]"
// holds an empty place.
#include "common/lines.h"
#include "ishikawa/model.h"

namespace mermaid::ishikawa {

ParseResult parse(const Source& source) {
    ParseResult result;
    auto fish = std::make_unique<Fishbone>();
    fish->title = source.title;
    auto fail = [&](size_t offset, std::string message) {
        result.error = source.error_at(offset, std::move(message));
        return std::move(result);
    };
    std::vector<Line> lines = content_lines(source);
    size_t header_end = source.text.find('\n', source.keyword_offset());
    bool have_problem = false;
    size_t category_indent = 0;
    // The open causes from the category down, with their indentation.
    std::vector<std::pair<size_t, Cause*>> open;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        std::string_view t = line.text;
        if (line.offset < header_end)
            return fail(line.offset,
                        "expected a new line after \"" + std::string(source.keyword()) + "\"");
        if (skip_accessibility(lines, i)) continue;
        if (!have_problem) {
            if (t == "[]") return fail(line.offset, "the first line names the problem");
            fish->problem = std::string(t);
            have_problem = true;
            continue;
        }
        Cause cause;
        if (t == "[]")
            cause.gap = true;
        else
            cause.text = std::string(t);
        if (fish->categories.empty()) category_indent = line.indent;
        if (line.indent < category_indent)
            return fail(line.offset, "indented less than the first category above");
        while (!open.empty() && open.back().first >= line.indent)
            open.pop_back();
        if (open.empty()) {
            fish->categories.push_back(std::move(cause));
            open.emplace_back(line.indent, &fish->categories.back());
            continue;
        }
        if (open.size() > kMaxDepth)
            return fail(line.offset, "causes can nest at most " + std::to_string(kMaxDepth) +
                                         " levels below a category");
        Cause* parent = open.back().second;
        parent->causes.push_back(std::move(cause));
        open.emplace_back(line.indent, &parent->causes.back());
    }
    if (!have_problem)
        return fail(source.text.size(), "expected the problem on the line after \"" +
                                            std::string(source.keyword()) + "\"");
    result.diagram = std::move(fish);
    return result;
}

} // namespace mermaid::ishikawa
