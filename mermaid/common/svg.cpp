#include "common/svg.h"
#include "common/emoji.h"
#include "common/text.h"

#include <cmath>
#include <cstdio>

namespace mermaid::svg {

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            // Control characters are not allowed in XML 1.0 documents.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n')
                out += ' ';
            else
                out += c;
        }
    }
    return out;
}

std::string num(double v) {
    if (!std::isfinite(v)) v = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

Writer::Writer(double width, double height) {
    out_.reserve(8192);
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
            num(width) + "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(width) + " " +
            num(height) + "\">\n";
}

void Writer::paint(const Paint& p) {
    out_ += " fill=\"" + p.fill + "\"";
    if (p.fill != "none" && p.fill_opacity < 1)
        out_ += " fill-opacity=\"" + num(p.fill_opacity) + "\"";
    if (p.stroke != "none") {
        out_ += " stroke=\"" + p.stroke + "\" stroke-width=\"" + num(p.stroke_width) + "\"";
        if (p.stroke_opacity < 1) out_ += " stroke-opacity=\"" + num(p.stroke_opacity) + "\"";
        if (!p.dasharray.empty()) out_ += " stroke-dasharray=\"" + p.dasharray + "\"";
    }
}

void Writer::rect(double x, double y, double w, double h, double rx, const Paint& p) {
    out_ += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" +
            num(h) + "\"";
    if (rx > 0) out_ += " rx=\"" + num(rx) + "\" ry=\"" + num(rx) + "\"";
    paint(p);
    out_ += "/>\n";
}

void Writer::ellipse(double cx, double cy, double rx, double ry, const Paint& p) {
    out_ += "<ellipse cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" rx=\"" + num(rx) + "\" ry=\"" +
            num(ry) + "\"";
    paint(p);
    out_ += "/>\n";
}

void Writer::path(std::string_view d, const Paint& p) {
    out_ += "<path d=\"";
    out_ += d;
    out_ += "\"";
    paint(p);
    out_ += " stroke-linejoin=\"round\"/>\n";
}

void Writer::polygon(const std::vector<Point>& points, const Paint& p) {
    out_ += "<polygon points=\"";
    for (size_t i = 0; i < points.size(); ++i) {
        if (i) out_ += ' ';
        out_ += num(points[i].x) + "," + num(points[i].y);
    }
    out_ += "\"";
    paint(p);
    out_ += " stroke-linejoin=\"round\"/>\n";
}

void Writer::line(Point a, Point b, const Paint& p) {
    out_ += "<line x1=\"" + num(a.x) + "\" y1=\"" + num(a.y) + "\" x2=\"" + num(b.x) + "\" y2=\"" +
            num(b.y) + "\"";
    paint(p);
    out_ += "/>\n";
}

void Writer::text(double x, double y, std::string_view content, const Font& f, Anchor a) {
    std::vector<text::Run> runs = text::emoji_runs(content);
    std::vector<std::string> pictures;
    bool any = false;
    for (const text::Run& r : runs) {
        pictures.push_back(r.emoji ? emoji::png_base64(r.text) : std::string());
        any = any || !pictures.back().empty();
    }
    if (!any) return plain_text(x, y, content, f, a);

    // Text and pictures side by side, placed by our own measure from the anchor.
    double total = text::width(content, f.size, f.bold);
    double cursor = a == Anchor::middle ? x - total / 2 : a == Anchor::end ? x - total : x;
    bool bold = false, italic = false; // markers switched on before the current run
    for (size_t i = 0; i < runs.size(); ++i) {
        if (pictures[i].empty()) {
            std::string run;
            if (bold) run += text::kBold;
            if (italic) run += text::kItalic;
            run += runs[i].text;
            plain_text(cursor, y, run, f, Anchor::start);
            cursor += text::width(run, f.size, f.bold);
            for (size_t k = 0; k < runs[i].text.size();) {
                char32_t c = text::next_code_point(runs[i].text, k);
                if (c == text::kBoldMark) bold = !bold;
                if (c == text::kItalicMark) italic = !italic;
            }
            continue;
        }
        double w = emoji::kWidthEm * f.size, h = emoji::kHeightEm * f.size;
        out_ += "<image x=\"" + num(cursor) + "\" y=\"" + num(y - 0.92 * f.size) + "\" width=\"" +
                num(w) + "\" height=\"" + num(h) + "\"";
        if (f.opacity < 1) out_ += " opacity=\"" + num(f.opacity) + "\"";
        out_ += " xlink:href=\"data:image/png;base64," + pictures[i] + "\"/>\n";
        cursor += w;
    }
}

void Writer::plain_text(double x, double y, std::string_view content, const Font& f, Anchor a) {
    out_ += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" font-family=\"" + escape(f.family) +
            "\" font-size=\"" + num(f.size) + "\" fill=\"" + f.color + "\"";
    if (f.opacity < 1) out_ += " fill-opacity=\"" + num(f.opacity) + "\"";
    if (f.bold) out_ += " font-weight=\"bold\"";
    if (f.italic) out_ += " font-style=\"italic\"";
    if (a == Anchor::middle) out_ += " text-anchor=\"middle\"";
    if (a == Anchor::end) out_ += " text-anchor=\"end\"";
    out_ += " xml:space=\"preserve\">" + styled_runs(content, f) + "</text>\n";
}

// The text with its emphasis markers turned into tspans: runs whose weight or style
// differ from the element's own are wrapped, the rest is plain escaped text.
std::string Writer::styled_runs(std::string_view content, const Font& f) {
    if (content.find(text::kBold) == std::string_view::npos &&
        content.find(text::kItalic) == std::string_view::npos)
        return escape(content);
    std::string out;
    bool bold = f.bold, italic = f.italic;
    size_t i = 0;
    while (i < content.size()) {
        size_t b = content.find(text::kBold, i), it = content.find(text::kItalic, i);
        size_t next = std::min(b, it);
        std::string_view run = content.substr(i, next == std::string_view::npos ? next : next - i);
        if (!run.empty()) {
            if (bold == f.bold && italic == f.italic) {
                out += escape(run);
            } else {
                out += "<tspan";
                if (bold != f.bold)
                    out += bold ? " font-weight=\"bold\"" : " font-weight=\"normal\"";
                if (italic != f.italic)
                    out += italic ? " font-style=\"italic\"" : " font-style=\"normal\"";
                out += ">" + escape(run) + "</tspan>";
            }
        }
        if (next == std::string_view::npos) break;
        if (next == b)
            bold = !bold;
        else
            italic = !italic;
        i = next + text::kBold.size();
    }
    return out;
}

void Writer::begin_group(std::string_view cls) {
    out_ += "<g class=\"" + escape(cls) + "\">\n";
}

void Writer::begin_rotation(double degrees, Point centre) {
    out_ += "<g transform=\"rotate(" + num(degrees) + " " + num(centre.x) + " " + num(centre.y) +
            ")\">\n";
}

void Writer::end_group() {
    out_ += "</g>\n";
}

std::string Writer::finish() {
    out_ += "</svg>\n";
    return std::move(out_);
}

} // namespace mermaid::svg
