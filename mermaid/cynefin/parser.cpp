// The Cynefin grammar: "title", a domain keyword opening a block of quoted items, and
// transitions "complex --> complicated : \"label\"" at any point.
#include "common/config.h"
#include "common/lines.h"
#include "cynefin/model.h"

namespace mermaid::cynefin {
namespace {

constexpr std::string_view kNames[kDomains] = {"complex", "complicated", "clear", "chaotic",
                                               "confusion"};

std::optional<Domain> domain_of(std::string_view word) {
    for (size_t i = 0; i < kDomains; ++i)
        if (word == kNames[i]) return static_cast<Domain>(i);
    return std::nullopt;
}

// A double-quoted text filling all of s; its length is the closing quote's position.
std::optional<std::string> quoted(std::string_view s) {
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::nullopt;
    std::string_view inner = s.substr(1, s.size() - 2);
    if (inner.find('"') != std::string_view::npos) return std::nullopt;
    return std::string(inner);
}

const char* kDomainList = "complex, complicated, clear, chaotic or confusion";

} // namespace

std::string_view keyword(Domain d) {
    return kNames[static_cast<size_t>(d)];
}

ParseResult parse(const Source& source) {
    ParseResult result;
    auto chart = std::make_unique<Cynefin>();
    chart->title = source.title;
    chart->descriptions = config_flag(source, "showDomainDescriptions", true);
    auto fail = [&](size_t offset, std::string message) {
        result.error = source.error_at(offset, std::move(message));
        return std::move(result);
    };
    std::vector<Line> lines = content_lines(source);
    size_t header_end = source.text.find('\n', source.keyword_offset());
    std::optional<Domain> open;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        std::string_view t = line.text;
        if (line.offset < header_end)
            return fail(line.offset, "expected a new line after \"cynefin-beta\"");
        if (skip_accessibility(lines, i)) continue;
        if (starts_with_word(t, "title")) {
            std::string_view rest = after_word(t, "title");
            auto q = quoted(rest);
            chart->title = q ? *q : std::string(rest);
            continue;
        }
        if (t.front() == '"') {
            auto item = quoted(t);
            if (!item) {
                size_t close = t.find('"', 1);
                if (close == std::string_view::npos)
                    return fail(line.offset + t.size(), "the item's closing '\"' is missing");
                return fail(line.offset + close + 1, "expected the end of the line after the item");
            }
            if (!open) return fail(line.offset, "an item needs a domain such as complex above it");
            chart->items[static_cast<size_t>(*open)].push_back(std::move(*item));
            continue;
        }
        size_t word_end = t.find_first_of(" \t-");
        std::string_view word = t.substr(0, word_end);
        auto from = domain_of(word);
        if (!from)
            return fail(line.offset, "expected a domain (" + std::string(kDomainList) +
                                         "), a quoted item, a transition or a title");
        std::string_view rest = trim_spaces(t.substr(word.size()));
        if (rest.empty()) {
            open = from;
            continue;
        }
        size_t rest_at = line.offset + (rest.data() - t.data());
        if (rest.substr(0, 3) != "-->")
            return fail(rest_at, "expected \"-->\" and a domain, or the end of the line");
        std::string_view target = trim_spaces(rest.substr(3));
        size_t target_at = line.offset + (target.data() - t.data());
        size_t target_end = target.find_first_of(" \t:");
        auto to = domain_of(target.substr(0, target_end));
        if (!to)
            return fail(target_at, "expected the domain the transition goes to (" +
                                       std::string(kDomainList) + ")");
        std::string_view tail = target_end == std::string_view::npos
                                    ? std::string_view()
                                    : trim_spaces(target.substr(target_end));
        Transition tr{*from, *to, {}};
        if (!tail.empty()) {
            size_t tail_at = line.offset + (tail.data() - t.data());
            if (tail.front() != ':')
                return fail(tail_at, "expected \":\" and a quoted label, or the end of the line");
            std::string_view label = trim_spaces(tail.substr(1));
            auto q = quoted(label);
            if (!q)
                return fail(line.offset + (label.data() - t.data()),
                            "expected the transition's label in double quotes");
            tr.label = std::move(*q);
        }
        // A domain moving into itself is no move; it is left out, not refused.
        if (tr.from != tr.to) chart->transitions.push_back(std::move(tr));
    }
    result.diagram = std::move(chart);
    return result;
}

} // namespace mermaid::cynefin
