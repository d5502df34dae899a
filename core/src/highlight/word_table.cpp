#include "highlight/word_table.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace sorbak::highlight {

WordTable::WordTable(const std::vector<std::string_view>& keywords,
                     const std::vector<std::string_view>& types) {
    // The lists are built into the program; a word the table cannot hold is a programming
    // error that must not pass silently.
    auto add = [&](std::string_view word, Token cls) {
        if (word.empty() || word.size() > max_length) std::abort();
        for (unsigned char ch : word)
            if (ch == 0 || ch >= 128) std::abort();
        unsigned char buf[max_length] = {};
        std::memcpy(buf, word.data(), word.size());
        Entry e;
        std::memcpy(&e.lo, buf, 8);
        std::memcpy(&e.hi, buf + 8, 8);
        e.cls = static_cast<int>(cls);
        entries_.push_back(e);
    };
    for (std::string_view w : keywords)
        add(w, Token::keyword);
    for (std::string_view w : types)
        add(w, Token::type);
    // A word on both lists is a keyword: keep the first of equal entries (entry 0, all zero,
    // stays first: no word starts with a zero byte).
    auto key = [](const Entry& e) { return std::tie(e.lo, e.hi); };
    std::stable_sort(entries_.begin(), entries_.end(),
                     [&](const Entry& a, const Entry& b) { return key(a) < key(b); });
    entries_.erase(std::unique(entries_.begin(), entries_.end(),
                               [&](const Entry& a, const Entry& b) { return key(a) == key(b); }),
                   entries_.end());
    if (entries_.size() > 255) std::abort(); // slots hold entry numbers in a byte
    // Words longer than eight bytes are found only by find_entry; the top bit of their first
    // byte, which no word has, keeps the quick comparison from taking an eight-byte word for
    // one of them. Slots are placed by the word itself.
    for (Entry& e : entries_)
        if (e.hi != 0) e.lo ^= long_mark;

    // Look for a multiplier that gives every word a slot of its own, in a table with room to
    // spare so that one is found in a few tries; a fixed sequence of candidates keeps the
    // table the same from run to run.
    uint64_t seed = 0x243F6A8885A308D3ull;
    auto next_candidate = [&] {
        seed += 0x9E3779B97F4A7C15ull;
        uint64_t z = seed;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return (z ^ (z >> 31)) | 1;
    };
    unsigned bits = 4;
    while ((size_t{1} << bits) < 16 * entries_.size())
        ++bits;
    std::vector<uint32_t> taken; // the slots filled by a failed try, to clear for the next
    for (; bits <= 20; ++bits) {
        shift_ = 64 - bits;
        slots_.assign(size_t{1} << bits, 0);
        for (int attempt = 0; attempt < 64; ++attempt) {
            multiplier_ = next_candidate();
            taken.clear();
            bool clash = false;
            for (size_t k = 1; k < entries_.size() && !clash; ++k) {
                const size_t s = index(entries_[k].lo ^ (entries_[k].hi ? long_mark : 0),
                                       entries_[k].hi, multiplier_, shift_);
                clash = slots_[s] != 0;
                slots_[s] = static_cast<uint8_t>(k);
                taken.push_back(static_cast<uint32_t>(s));
            }
            if (!clash) {
                short_words_.resize(slots_.size());
                classes_.resize(slots_.size());
                for (size_t k = 0; k < slots_.size(); ++k) {
                    short_words_[k] = entries_[slots_[k]].lo;
                    classes_[k] = static_cast<int8_t>(entries_[slots_[k]].cls);
                }
                return;
            }
            for (uint32_t s : taken)
                slots_[s] = 0;
        }
    }
    std::abort();
}

} // namespace sorbak::highlight
