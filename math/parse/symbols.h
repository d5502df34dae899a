// The command tables: symbols with their atom class, operator names, accents, and the math
// alphabets (\mathbf, \mathbb …) mapped onto Unicode's mathematical alphanumerics.
#pragma once

#include "parse/atoms.h"

#include <string_view>

namespace math::parse {

struct Symbol {
    char32_t cp = 0;
    Class cls = Class::Ord;
    bool big_op = false;    // \sum, \int …
    bool op_limits = false; // big operator whose scripts go above and below in display
    bool letter = false;    // Greek or Hebrew: follows the alphabet in force
};

// A command that stands for one character (\alpha, \leq, \sum, \{); null when unknown.
const Symbol* find_symbol(std::string_view name);
// A character typed directly ('+', '(', 'x'); its class and the glyph to draw.
Symbol char_symbol(char32_t c);

struct OperatorName {
    std::string_view text;
    bool limits; // scripts above and below in display style
};
const OperatorName* find_operator(std::string_view name);

struct AccentCommand {
    char32_t cp;
    bool wide;
};
const AccentCommand* find_accent(std::string_view name);

enum class Alphabet : uint8_t {
    Normal, // italic letters and lowercase Greek, upright digits and capital Greek
    Roman,
    Italic,
    Bold,
    BoldItalic,
    DoubleStruck,
    Script,
    Fraktur,
    SansSerif,
    Monospace,
};
bool find_alphabet(std::string_view name, Alphabet& out);
// The character to draw for `c` (a Latin letter, digit or Greek letter) in `alphabet`.
char32_t styled(char32_t c, Alphabet alphabet);

} // namespace math::parse
