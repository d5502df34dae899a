// Small SSE2 helpers for the scans that run over a whole file. SSE2 is part of every x86-64
// processor, so these need no run-time check.
//
// The vector routines are only an optimisation: each has a scalar twin with the same results,
// used when the build turns them off (SORBAK_SIMD unset) or the target lacks the instructions
// (any processor but x86). SORBAK_HAVE_SSE2 says which one is compiled; SORBAK_HAVE_AVX2_DISPATCH
// says whether AVX2 routines may be compiled for a run-time choice (the compiler targets x86
// and accepts per-function targets, even when the build as a whole does not assume AVX2).
#pragma once

#include <cstddef>

#if defined(SORBAK_SIMD) && defined(__SSE2__)
#define SORBAK_HAVE_SSE2 1
#else
#define SORBAK_HAVE_SSE2 0
#endif

#if SORBAK_HAVE_SSE2 && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define SORBAK_HAVE_AVX2_DISPATCH 1
#else
#define SORBAK_HAVE_AVX2_DISPATCH 0
#endif

#if SORBAK_HAVE_SSE2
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
#endif
