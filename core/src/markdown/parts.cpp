#include "markdown/parts.h"

#include "markdown/front_matter.h"
#include "markdown/node_fields.h"

#include <algorithm>
#include <cstring>

namespace sorbak::md {

namespace {

// Whether the line starting at p is an ATX heading preceded by a blank line. After a blank
// line, nothing still open reaches a heading at the start of a line, except a fenced code
// block or an HTML block that only its end marker closes: ends_closed checks for those.
bool heading_after_blank(std::string_view text, size_t p) {
    size_t q = p;
    while (q < text.size() && q - p < 7 && text[q] == '#') ++q;
    if (q == p || q - p > 6) return false;
    if (q < text.size() && text[q] != ' ' && text[q] != '\t' && text[q] != '\n') return false;
    if (p < 2) return false;
    size_t k = p - 1; // the newline that ends the line before
    while (k > 0 && (text[k - 1] == ' ' || text[k - 1] == '\t')) --k;
    return k > 0 && text[k - 1] == '\n';
}

// The line feeds in text, counted a run at a time: a part is a few hundred kilobytes.
size_t newlines(std::string_view text) {
    size_t n = 0;
    for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(
                                           p, '\n', size_t(text.data() + text.size() - p))));
         ++p)
        ++n;
    return n;
}

// Whether line closes a fence opened with count times fence: at most three spaces, at least
// as many fence characters, then only blanks.
bool closes_fence(std::string_view line, char fence, size_t count) {
    size_t i = 0;
    while (i < line.size() && i < 3 && line[i] == ' ') ++i;
    size_t run = 0;
    for (; i < line.size() && line[i] == fence; ++i) ++run;
    if (run < count) return false;
    return line.find_first_not_of(" \t", i) == std::string_view::npos;
}

// Whether the last top-level block of a part (which ends with a blank line) is closed, so
// that the heading after the cut starts a block of its own in the whole text too. A fenced
// code block is closed when its last line is a closing fence; one left open runs on to the
// end of the part, past its last line that is not blank. An HTML block counts as open: some
// kinds run past blank lines, and which kind it was is gone once the block holds its text.
bool ends_closed(const ParsedDocument& part, std::string_view text) {
    const cmark_node* last = part.root().raw()->last_child;
    if (!last) return true;
    if (last->type == CMARK_NODE_HTML_BLOCK) return false;
    if (last->type != CMARK_NODE_CODE_BLOCK || !last->as.code.fenced) return true;
    const size_t end = text.find_last_not_of(" \t\n");
    if (end == std::string_view::npos) return false;
    const size_t start = text.rfind('\n', end) + 1; // npos + 1 is 0
    const size_t stop = text.find('\n', end);
    const std::string_view line = text.substr(start, stop - start);
    const size_t number = 1 + newlines(text.substr(0, start));
    return number == size_t(last->end_line) &&
           closes_fence(line, char(last->as.code.fence_char), last->as.code.fence_length);
}

} // namespace

std::vector<size_t> PartedParse::cuts(std::string_view text, size_t part_bytes) {
    static const unsigned processors = std::thread::hardware_concurrency(); // 0: unknown
    std::vector<size_t> out;
    if (text.size() < 2 * part_bytes || processors < 2 ||
        text.find("]:") != std::string_view::npos)
        return out;
    // The first part holds the front matter and the first block, which decide where the
    // meta line goes; a heading inside the front matter is none.
    const size_t first_block = text.find_first_not_of(" \t\n", front_matter_length(text));
    if (first_block == std::string_view::npos) return out;
    size_t from = std::max(part_bytes, first_block + 1);
    while (from + part_bytes / 2 < text.size()) {
        size_t cut = 0;
        for (size_t p = text.find("\n#", from); p != std::string_view::npos;
             p = text.find("\n#", p + 1))
            if (heading_after_blank(text, p + 1)) {
                cut = p + 1;
                break;
            }
        if (cut == 0 || text.size() - cut < part_bytes / 2) break;
        out.push_back(cut);
        from = cut + part_bytes;
    }
    return out;
}

PartedParse::PartedParse(std::string_view text, std::vector<size_t> cuts)
    : text_(text), cuts_(std::move(cuts)), worker_([this] { run(); }) {}

PartedParse::~PartedParse() { worker_.join(); }

void PartedParse::run() {
    size_t from = 0;
    for (size_t i = 0; i <= cuts_.size(); ++i) {
        const size_t to = i < cuts_.size() ? cuts_[i] : text_.size();
        std::string_view part = text_.substr(from, to - from);
        std::unique_ptr<ParsedDocument> doc = ParsedDocument::parse(part, &arena_);
        // A part whose last block runs on past its cut is parsed again with the next one.
        if (i < cuts_.size() && !ends_closed(*doc, part)) continue;
        from = to;
        std::lock_guard lock(mutex_);
        parsed_.push_back(std::move(doc));
        ready_.notify_one();
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
    ready_.notify_one();
}

std::unique_ptr<ParsedDocument> PartedParse::next() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !parsed_.empty() || finished_; });
    if (parsed_.empty()) return nullptr;
    std::unique_ptr<ParsedDocument> doc = std::move(parsed_.front());
    parsed_.pop_front();
    return doc;
}

} // namespace sorbak::md
