#include "markdown/parts.h"

#include "markdown/front_matter.h"
#include "markdown/parser/tree.h"

#include <algorithm>
#include <cstring>

namespace sorbak::md {

namespace {

// Whether the line starting at p is an ATX heading preceded by a blank line. After a blank
// line, nothing still open reaches a heading at the start of a line, except a fenced code
// block or an HTML block that only its end marker closes: ends_closed checks for those.
bool heading_after_blank(std::string_view text, size_t p) {
    size_t q = p;
    while (q < text.size() && q - p < 7 && text[q] == '#')
        ++q;
    if (q == p || q - p > 6) return false;
    if (q < text.size() && text[q] != ' ' && text[q] != '\t' && text[q] != '\n') return false;
    if (p < 2) return false;
    size_t k = p - 1; // the newline that ends the line before
    while (k > 0 && (text[k - 1] == ' ' || text[k - 1] == '\t'))
        --k;
    return k > 0 && text[k - 1] == '\n';
}

// Whether the last top-level block of a part (which ends with a blank line) is closed, so
// that the heading after the cut starts a block of its own in the whole text too. A fenced
// code block is closed when its closing fence ended it. An HTML block counts as open: some
// kinds run past blank lines.
bool ends_closed(const ParsedDocument& part) {
    const TNode* last = part.tree()->last;
    if (!last) return true;
    if (last->kind == Kind::html_block) return false;
    if (last->kind != Kind::code_block || !last->flag) return true;
    return (last->bits & kFenceClosed) != 0;
}

} // namespace

std::vector<size_t> PartedParse::cuts(std::string_view text, size_t part_bytes) {
    static const unsigned processors = std::thread::hardware_concurrency(); // 0: unknown
    std::vector<size_t> out;
    if (text.size() < 2 * part_bytes || processors < 2 || text.find("]:") != std::string_view::npos)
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

PartedParse::PartedParse(std::string_view text, std::vector<size_t> cuts) : text_(text) {
    bounds_.push_back(0);
    bounds_.insert(bounds_.end(), cuts.begin(), cuts.end());
    bounds_.push_back(text.size());
    const size_t parts = bounds_.size() - 1;
    parsed_.resize(parts);
    ready_flags_.assign(parts, 0);
    // The caller builds while the workers parse; one worker per remaining processor.
    const unsigned processors = std::max(2u, std::thread::hardware_concurrency());
    const size_t workers = std::min<size_t>(parts, processors - 1);
    try {
        for (size_t i = 0; i < workers; ++i)
            workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        if (workers_.empty()) throw;
    }
}

PartedParse::~PartedParse() {
    stop_ = true;
    for (std::thread& t : workers_)
        t.join();
}

std::string_view PartedParse::part(size_t i) const {
    return text_.substr(bounds_[i], bounds_[i + 1] - bounds_[i]);
}

void PartedParse::work() {
    for (;;) {
        const size_t i = next_part_++;
        if (i >= parsed_.size() || stop_) return;
        std::unique_ptr<ParsedDocument> doc = ParsedDocument::parse(part(i));
        std::lock_guard lock(mutex_);
        parsed_[i] = std::move(doc);
        ready_flags_[i] = 1;
        ready_.notify_all();
    }
}

std::unique_ptr<ParsedDocument> PartedParse::next() {
    if (rest_parsed_ || delivered_ >= parsed_.size()) return nullptr;
    std::unique_ptr<ParsedDocument> doc;
    {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return ready_flags_[delivered_] != 0; });
        doc = std::move(parsed_[delivered_]);
    }
    if (delivered_ + 1 < parsed_.size() && !ends_closed(*doc)) {
        // The part's last block runs on past its cut: the rest of the text is parsed whole,
        // once, and the parts parsed ahead are dropped.
        stop_ = true;
        rest_parsed_ = true;
        return ParsedDocument::parse(text_.substr(bounds_[delivered_]));
    }
    ++delivered_;
    return doc;
}

} // namespace sorbak::md
