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
    // A slot's entry as the quick comparison reads it, stored in the slot itself so that
    // the lookup of a short word takes one load less.
    struct Quick {
        uint64_t lo = 0;
        int64_t cls = -1;
    };
    // Set in the stored first eight bytes of a word longer than eight (see the constructor).
    static constexpr uint64_t long_mark = 0x80;
    static uint32_t index(uint64_t lo, uint64_t hi, uint64_t multiplier, unsigned shift) {
        const uint64_t key = lo ^ (hi * 0x9E3779B97F4A7C15ull);
        return static_cast<uint32_t>((key * multiplier) >> shift);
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
            if (len > 8 || n - i < 8) return find_slow(bytes + i, len);
            return find_padded(bytes + i, len);
        }

        // The same for the word p[0, len), len > 0, where eight bytes from p can be read
        // whatever the length: one load, a multiplication and one comparison for most words.
        [[gnu::always_inline]] int find_padded(const unsigned char* p, size_t len) const {
            if (len > 8) [[unlikely]]
                return len > max_length ? -1 : find_slow(p, len);
            uint64_t lo;
            std::memcpy(&lo, p, 8);
            lo &= low_bytes[len];
            const Quick& q = quick_[index(lo, 0, multiplier_, shift_)];
            return q.lo == lo ? static_cast<int>(q.cls) : -1;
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
            : quick_(t.quick_.data()), entries_(t.entries_.data()),
              slots_(t.slots_.data()), multiplier_(t.multiplier_), shift_(t.shift_) {}

        // Longer words and words near the end of the text. No word has a zero byte, so the
        // padded bytes alone tell words apart, their length included.
        [[gnu::noinline]] int find_slow(const unsigned char* p, size_t len) const {
            unsigned char buf[max_length] = {};
            std::memcpy(buf, p, len);
            uint64_t lo, hi;
            std::memcpy(&lo, buf, 8);
            std::memcpy(&hi, buf + 8, 8);
            const Entry& e = entries_[slots_[index(lo, hi, multiplier_, shift_)]];
            return e.lo == (hi ? lo ^ long_mark : lo) && e.hi == hi ? e.cls : -1;
        }

        const Quick* quick_;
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
    std::vector<Quick> quick_ = std::vector<Quick>(1); // per slot, from entries_ and slots_
    uint64_t multiplier_ = 0;
    unsigned shift_ = 63;
};

} // namespace sorbak::highlight
