// The keyword and type lookup of one grammar. Most words in code are on no list, so a lookup is
// built to say "no" fast: a word's bytes, packed into two integers, hash into a table where no
// two listed words share a slot, so one comparison with the word in that slot decides.
#pragma once

#include "ir/document.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace sorbak::highlight {

class WordTable {
public:
    // No listed word is longer; the build refuses longer ones.
    static constexpr size_t max_length = 16;

    WordTable() = default;
    // Keywords first: a word on both lists is a keyword.
    WordTable(const std::vector<std::string_view>& keywords,
              const std::vector<std::string_view>& types);

private:
    struct Entry {
        uint64_t lo = 0, hi = 0; // the word's bytes, zero-padded to 16
        int cls = -1;            // the entry of empty slots is all zero and matches no word
    };
    // Set in the stored first eight bytes of a word longer than eight (see the constructor).
    static constexpr uint64_t long_mark = 0x80;
    static size_t index(uint64_t lo, uint64_t hi, uint64_t multiplier, unsigned shift) {
        const uint64_t key = lo ^ (hi * 0x9E3779B97F4A7C15ull);
        return static_cast<size_t>((key * multiplier) >> shift);
    }

public:
    // What a lookup reads, as a value that a tokenizer's loop can keep in registers (through
    // the table itself, each lookup would load it again after every token written).
    class Probe {
    public:
        // The class of the ASCII word bytes[i, i + len) of a text of n bytes, or -1 when it
        // is on no list.
        int find(const unsigned char* bytes, size_t n, size_t i, size_t len) const {
            if (len - 1 >= max_length) return -1; // also len 0
            if (n - i < max_length) return find_near_end(bytes + i, len);
            return find_padded(bytes + i, len);
        }

        // The same for the word p[0, len), len > 0, where sixteen bytes from p can be read
        // whatever the length. Most words fit in eight bytes: one load, a multiplication and
        // one comparison with the first eight bytes of the word in their slot.
        [[gnu::always_inline]] int find_padded(const unsigned char* p, size_t len) const {
            if (len > 8) [[unlikely]]
                return len > max_length ? -1 : find_long(p, len);
            uint64_t lo;
            std::memcpy(&lo, p, 8);
            lo &= low_bytes[len];
            const size_t slot = index(lo, 0, multiplier_, shift_);
            if (short_words_[slot] != lo) return -1;
            // A slot that holds a word holds its class too, which lets the caller skip its
            // own test for -1.
            const int cls = classes_[slot];
            if (cls < 0) __builtin_unreachable();
            return cls;
        }

    private:
        friend class WordTable;
        // The masks that keep the first len bytes of eight.
        static constexpr uint64_t low_bytes[9] = {0,
                                                  0xFF,
                                                  0xFFFF,
                                                  0xFFFFFF,
                                                  0xFFFFFFFF,
                                                  0xFFFFFFFFFF,
                                                  0xFFFFFFFFFFFF,
                                                  0xFFFFFFFFFFFFFF,
                                                  0xFFFFFFFFFFFFFFFF};

        Probe(const WordTable& t)
            : short_words_(t.short_words_.data()), classes_(t.classes_.data()),
              entries_(t.entries_.data()), slots_(t.slots_.data()), multiplier_(t.multiplier_),
              shift_(t.shift_) {}

        // A word of nine to sixteen bytes, with sixteen readable from p.
        [[gnu::noinline]] int find_long(const unsigned char* p, size_t len) const {
            uint64_t lo, hi;
            std::memcpy(&lo, p, 8);
            std::memcpy(&hi, p + 8, 8);
            return find_entry(lo, hi & low_bytes[len - 8]);
        }

        // A word too near the end of the text to read sixteen bytes from its start.
        [[gnu::noinline]] int find_near_end(const unsigned char* p, size_t len) const {
            unsigned char buf[max_length] = {};
            std::memcpy(buf, p, len);
            uint64_t lo, hi;
            std::memcpy(&lo, buf, 8);
            std::memcpy(&hi, buf + 8, 8);
            return find_entry(lo, hi);
        }

        // The word's bytes, zero-padded to sixteen. No word has a zero byte, so the padded
        // bytes alone tell words apart, their length included.
        int find_entry(uint64_t lo, uint64_t hi) const {
            const Entry& e = entries_[slots_[index(lo, hi, multiplier_, shift_)]];
            return e.lo == (hi ? lo ^ long_mark : lo) && e.hi == hi ? e.cls : -1;
        }

        const uint64_t* short_words_;
        const int8_t* classes_;
        const Entry* entries_;
        const uint8_t* slots_;
        uint64_t multiplier_;
        unsigned shift_;
    };

    Probe probe() const { return Probe(*this); }
    int find(const unsigned char* bytes, size_t n, size_t i, size_t len) const {
        return probe().find(bytes, n, i, len);
    }

private:
    std::vector<Entry> entries_{Entry{}}; // entry 0 stands for an empty slot
    std::vector<uint8_t> slots_ = std::vector<uint8_t>(1, 0);
    // Per slot, from entries_ and slots_, for the quick comparison: the first eight bytes of
    // the slot's word, and its class (-1 for none). Kept in the slots themselves, they save
    // short words' lookups the step through slots_.
    std::vector<uint64_t> short_words_ = std::vector<uint64_t>(1, 0);
    std::vector<int8_t> classes_ = std::vector<int8_t>(1, -1);
    uint64_t multiplier_ = 0;
    unsigned shift_ = 63;
};

} // namespace sorbak::highlight
