#include "layout/engine.h"

namespace math::layout {

namespace {

// TeX's table of inter-atom spaces (The TeXbook, chapter 18): 1 thin, 2 medium, 3 thick;
// negative entries apply in display and text style only. Rows: left atom; columns: right.
constexpr int kTable[8][8] = {
    //  ord  op bin rel open close punct inner
    {0, 1, -2, -3, 0, 0, 0, -1},     // ord
    {1, 1, 0, -3, 0, 0, 0, -1},      // op
    {-2, -2, 0, 0, -2, 0, 0, -2},    // bin
    {-3, -3, 0, 0, -3, 0, 0, -3},    // rel
    {0, 0, 0, 0, 0, 0, 0, 0},        // open
    {0, 1, -2, -3, 0, 0, 0, -1},     // close
    {-1, -1, 0, -1, -1, -1, -1, -1}, // punct
    {-1, 1, -2, -3, -1, 0, -1, -1},  // inner
};

} // namespace

int atom_space(Class left, Class right, bool script) {
    int v = kTable[static_cast<int>(left)][static_cast<int>(right)];
    if (v < 0) v = script ? 0 : -v;
    // Thin 3mu, medium 4mu, thick 5mu.
    return v == 0 ? 0 : v + 2;
}

} // namespace math::layout
