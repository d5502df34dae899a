// Small SSE2 helpers for the scans that run over a whole file. SSE2 is part of every x86-64
// processor, so these need no run-time check.
#pragma once

#include <cstddef>

#include <emmintrin.h>

namespace sorbak {

// The sum of the sixteen byte lanes of counts.
inline size_t lane_sum(__m128i counts) {
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    return size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
}

inline __m128i load16(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

} // namespace sorbak
