// mermaid-render FILE.mmd [--dark] [-o OUT.svg] [--png OUT.png] [--scale N]
//
// Parses, lays out and draws one diagram with the viewer's theme. Parse errors are
// printed as "line:column: message" and end the program with status 1.
#include "diagram/theme.h"
#include "mermaid/mermaid.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#ifdef MERMAID_RENDER_PNG
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#endif

namespace {

int usage() {
    std::cerr
        << "usage: mermaid-render FILE.mmd [--dark] [-o OUT.svg] [--png OUT.png] [--scale N]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string input, svg_out, png_out;
    bool dark = false;
    double scale = 1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--dark")
            dark = true;
        else if (a == "-o" && i + 1 < argc)
            svg_out = argv[++i];
        else if (a == "--png" && i + 1 < argc)
            png_out = argv[++i];
        else if (a == "--scale" && i + 1 < argc)
            scale = std::atof(argv[++i]);
        else if (!a.empty() && a[0] == '-')
            return usage();
        else if (input.empty())
            input = a;
        else
            return usage();
    }
    if (input.empty() || (svg_out.empty() && png_out.empty()) || !(scale > 0)) return usage();

    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::cerr << input << ": cannot read\n";
        return 1;
    }
    std::stringstream buf;
    buf << in.rdbuf();

    const mermaid::Theme& light = sorbak::diagram::light_theme();
    const mermaid::Theme& theme = dark ? sorbak::diagram::dark_theme() : light;
    auto parsed = mermaid::parse(buf.str());
    if (!parsed) {
        std::cerr << input << ":" << mermaid::describe(parsed.error) << "\n";
        return 1;
    }
    auto laid = mermaid::layout(*parsed.diagram, mermaid::LayoutConfig{}, light);
    if (!laid) {
        std::cerr << input << ": " << mermaid::last_layout_error() << "\n";
        return 1;
    }
    std::string svg = mermaid::render_svg(*laid, theme);
    if (!svg_out.empty()) {
        std::ofstream out(svg_out, std::ios::binary);
        out << svg;
        if (!out) {
            std::cerr << svg_out << ": cannot write\n";
            return 1;
        }
    }
    if (!png_out.empty()) {
#ifdef MERMAID_RENDER_PNG
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        int qargc = 1;
        QGuiApplication app(qargc, argv);
        QSvgRenderer renderer(QByteArray::fromStdString(svg));
        if (!renderer.isValid()) {
            std::cerr << "Qt could not read the SVG\n";
            return 1;
        }
        QSize size = (QSizeF(renderer.defaultSize()) * scale).toSize();
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        if (!image.save(QString::fromStdString(png_out))) {
            std::cerr << png_out << ": cannot write\n";
            return 1;
        }
#else
        std::cerr << "built without Qt SVG: no PNG output\n";
        return 1;
#endif
    }
    return 0;
}
