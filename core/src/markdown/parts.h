// A large text parsed part by part, the parts at once on worker threads, so that the caller
// can build each part while later ones are parsed. The parser keeps no shared state, so the
// parses need no turns.
#pragma once

#include "markdown/node.h"

#include <atomic>
#include <condition_variable>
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

    // Starts parsing text, cut at cuts, on worker threads. text must outlive this object.
    PartedParse(std::string_view text, std::vector<size_t> cuts);
    ~PartedParse(); // waits for the workers
    PartedParse(const PartedParse&) = delete;
    PartedParse& operator=(const PartedParse&) = delete;

    // The next part in text order, waiting for its parse; null after the last. Every part
    // but the first starts with its heading; the first holds the front matter, if any.
    // When a part's last block runs on past its cut, the rest of the text comes as one part.
    std::unique_ptr<ParsedDocument> next();

private:
    void work();
    std::string_view part(size_t i) const;

    std::string_view text_;
    std::vector<size_t> bounds_; // part i is [bounds_[i], bounds_[i + 1])
    std::vector<std::unique_ptr<ParsedDocument>> parsed_;
    std::vector<char> ready_flags_;
    std::atomic<size_t> next_part_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable ready_;
    size_t delivered_ = 0;
    bool rest_parsed_ = false;
    std::vector<std::thread> workers_; // last: start once the rest is in place
};

} // namespace sorbak::md
