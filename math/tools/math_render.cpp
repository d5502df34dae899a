// math-render 'LATEX' --svg OUT.svg [--display] [--dark] [--size PX]
// Typesets one formula; prints its metrics, or the error with its offset.
#include "math/math.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    std::string latex, out;
    bool have_latex = false, dark = false;
    math::Options options;
    // A flag that takes a value only consumes it when one follows. Otherwise "--svg" or "--size"
    // as the last argument is treated as the formula, or as an extra argument if the formula has
    // already been given.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--svg" && i + 1 < argc)
            out = argv[++i];
        else if (a == "--display")
            options.display = true;
        else if (a == "--dark")
            dark = true;
        else if (a == "--size" && i + 1 < argc)
            options.font_size = std::atof(argv[++i]);
        else if (!have_latex)
            latex = a, have_latex = true;
        else {
            std::cerr << "kullanım: math-render 'LATEX' --svg ÇIKTI.svg [--display] [--dark] "
                         "[--size PX]\n";
            return 2;
        }
    }
    // Usage problems exit with 2, while typesetting and write failures exit with 1.
    if (!have_latex || out.empty()) {
        std::cerr
            << "kullanım: math-render 'LATEX' --svg ÇIKTI.svg [--display] [--dark] [--size PX]\n";
        return 2;
    }
    math::Result r = math::typeset(latex, options);
    if (!r) {
        std::cerr << "math-render: " << math::describe(r.error) << "\n";
        return 1;
    }
    std::ofstream f(out, std::ios::binary);
    f << math::render_svg(*r.formula, dark ? math::Palette::dark() : math::Palette::light());
    // Checked after writing, so this catches both a file that could not be opened and a failed
    // write.
    if (!f) {
        std::cerr << "math-render: yazılamadı: " << out << "\n";
        return 1;
    }
    math::Metrics m = math::metrics(*r.formula);
    // Metrics are printed rounded to whole units, for example "width 23 ascent 11 descent 4".
    std::printf("width %.0f ascent %.0f descent %.0f\n", m.width, m.ascent, m.descent);
    return 0;
}
