// A large text parsed part by part on a worker thread, so that the caller can build each part
// while the next one is parsed. Parses themselves take turns (the parser keeps process-wide
// state while it runs), so the gain is the building that no longer waits for the whole parse.
#pragma once

#include "markdown/node.h"
#include "markdown/parse_arena.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace sorbak::md {

class PartedParse {
public:
    // Where text may be cut into parts of about part_bytes, each of which parses into exactly
    // the blocks the whole text has there: at an ATX heading at the start of a line after a
    // blank line. Empty for a text of fewer than two parts, or one that holds link reference
    // or footnote definitions (both have "]:"), which apply across the whole text.
    static std::vector<size_t> cuts(std::string_view text, size_t part_bytes);

    // Starts parsing text, cut at cuts, on a worker thread. text must outlive this object.
    PartedParse(std::string_view text, std::vector<size_t> cuts);
    ~PartedParse(); // waits for the worker
    PartedParse(const PartedParse&) = delete;
    PartedParse& operator=(const PartedParse&) = delete;

    // The next part in text order, waiting for its parse; null after the last. Every part
    // but the first starts with its heading; the first holds the front matter, if any.
    std::unique_ptr<ParsedDocument> next();

private:
    void run();

    std::string_view text_;
    std::vector<size_t> cuts_;
    // Every part's tree: one arena spares each part fresh memory to fault in. Only the worker
    // allocates from it; the caller reads the parts it is given, which allocates nothing.
    ParseArena arena_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::unique_ptr<ParsedDocument>> parsed_;
    bool finished_ = false;
    std::thread worker_; // last: starts once the rest is in place
};

} // namespace sorbak::md
