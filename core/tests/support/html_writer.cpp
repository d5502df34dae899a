#include "html_writer.h"

#include <cstdio>
#include <string_view>
#include <vector>

namespace sorbak::test {

using md::Kind;
using md::TNode;

namespace {

void escape(std::string& out, std::string_view s) {
    for (char c : s) {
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
        default:
            out += c;
        }
    }
}

void escape_href(std::string& out, std::string_view s) {
    static constexpr std::string_view kSafe = "-_.+!*(),%#@?=;:/$~";
    for (unsigned char c : s) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            kSafe.find(char(c)) != std::string_view::npos) {
            out += char(c);
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '\'') {
            out += "&#x27;";
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
}

void cr(std::string& out) {
    if (!out.empty() && out.back() != '\n') out += '\n';
}

bool tight_paragraph(const TNode* n) {
    const TNode* item = n->parent;
    return item && item->kind == Kind::item && item->parent && item->parent->kind == Kind::list &&
           item->parent->small;
}

void alt_text(std::string& out, const TNode* image) {
    std::vector<const TNode*> stack;
    for (const TNode* n = image->first; n;) {
        if (n->kind == Kind::text || n->kind == Kind::code || n->kind == Kind::html_inline)
            escape(out, n->lit.view());
        else if (n->kind == Kind::soft_break || n->kind == Kind::line_break)
            out += ' ';
        if (n->first) {
            stack.push_back(n);
            n = n->first;
            continue;
        }
        while (n && !n->next && !stack.empty()) {
            n = stack.back();
            stack.pop_back();
        }
        n = n ? n->next : nullptr;
    }
}

class Writer {
public:
    std::string run(const TNode* root) {
        const TNode* n = root;
        bool entering = true;
        for (;;) {
            if (entering) {
                const bool descend = visit(n, true);
                if (descend && n->first) {
                    n = n->first;
                    continue;
                }
                if (descend) visit(n, false); // a container without children
            } else {
                visit(n, false);
            }
            if (n == root) break;
            if (n->next) {
                n = n->next;
                entering = true;
            } else {
                n = n->parent;
                entering = false;
            }
        }
        return out_;
    }

private:
    // Returns whether to descend (on entering).
    bool visit(const TNode* n, bool entering) {
        std::string& o = out_;
        switch (n->kind) {
        case Kind::document:
            if (!entering && footnotes_open_) o += "</ol>\n</section>\n";
            return true;
        case Kind::block_quote:
        case Kind::alert:
            cr(o);
            o += entering ? "<blockquote>\n" : "</blockquote>\n";
            return true;
        case Kind::list:
            cr(o);
            if (entering) {
                if (!n->flag) {
                    o += "<ul>\n";
                } else if (n->u.start != 1) {
                    o += "<ol start=\"" + std::to_string(n->u.start) + "\">\n";
                } else {
                    o += "<ol>\n";
                }
            } else {
                o += n->flag ? "</ol>\n" : "</ul>\n";
            }
            return true;
        case Kind::item:
            if (entering) {
                cr(o);
                o += "<li>";
                if (n->flag != 2)
                    o += n->flag ? "<input checked=\"\" disabled=\"\" type=\"checkbox\"> "
                                 : "<input disabled=\"\" type=\"checkbox\"> ";
            } else {
                o += "</li>\n";
            }
            return true;
        case Kind::paragraph:
            if (tight_paragraph(n)) return true;
            if (entering) {
                cr(o);
                o += "<p>";
            } else {
                if (n->parent && n->parent->kind == Kind::footnote_definition && !n->next)
                    backref(n->parent);
                o += "</p>\n";
            }
            return true;
        case Kind::heading: {
            const char level = char('0' + n->small);
            if (entering) {
                cr(o);
                o += "<h";
                o += level;
                o += '>';
            } else {
                o += "</h";
                o += level;
                o += ">\n";
            }
            return true;
        }
        case Kind::code_block: {
            if (!entering) return false;
            cr(o);
            std::string_view info = n->aux.view();
            const size_t sp = info.find_first_of(" \t");
            if (sp != std::string_view::npos) info = info.substr(0, sp);
            if (info.empty()) {
                o += "<pre><code>";
            } else {
                o += "<pre><code class=\"language-";
                escape(o, info);
                o += "\">";
            }
            escape(o, n->lit.view());
            o += "</code></pre>\n";
            return false;
        }
        case Kind::html_block:
            if (!entering) return false;
            cr(o);
            o += n->lit.view();
            cr(o);
            return false;
        case Kind::thematic_break:
            if (!entering) return false;
            cr(o);
            o += "<hr />\n";
            return false;
        case Kind::footnote_definition:
            if (entering) {
                if (!footnotes_open_) {
                    cr(o);
                    o += "<section class=\"footnotes\">\n<ol>\n";
                    footnotes_open_ = true;
                }
                o += "<li id=\"fn" + std::to_string(n->number) + "\">\n";
            } else {
                if (!n->last || n->last->kind != Kind::paragraph) backref(n);
                cr(o);
                o += "</li>\n";
            }
            return true;
        case Kind::table:
            if (entering) {
                cr(o);
                o += "<table>\n";
            } else {
                if (in_body_) o += "</tbody>\n";
                in_body_ = false;
                o += "</table>\n";
            }
            return true;
        case Kind::table_row:
            if (entering) {
                if (n->flag) {
                    o += "<thead>\n";
                } else if (!in_body_) {
                    o += "<tbody>\n";
                    in_body_ = true;
                }
                o += "<tr>\n";
            } else {
                o += "</tr>\n";
                if (n->flag) o += "</thead>\n";
            }
            return true;
        case Kind::table_cell: {
            const bool header = n->parent->flag;
            if (entering) {
                o += header ? "<th" : "<td";
                size_t col = 0;
                for (const TNode* c = n->parent->first; c != n; c = c->next)
                    ++col;
                const TNode* table = n->parent->parent;
                if (col < table->number) {
                    switch (table->u.align[col]) {
                    case 'l':
                        o += " align=\"left\"";
                        break;
                    case 'c':
                        o += " align=\"center\"";
                        break;
                    case 'r':
                        o += " align=\"right\"";
                        break;
                    default:
                        break;
                    }
                }
                o += '>';
            } else {
                o += header ? "</th>\n" : "</td>\n";
            }
            return true;
        }
        case Kind::text:
            if (entering) escape(o, n->lit.view());
            return false;
        case Kind::soft_break:
            if (entering) o += '\n';
            return false;
        case Kind::line_break:
            if (entering) o += "<br />\n";
            return false;
        case Kind::code:
            if (entering) {
                o += "<code>";
                escape(o, n->lit.view());
                o += "</code>";
            }
            return false;
        case Kind::html_inline:
            if (entering) o += n->lit.view();
            return false;
        case Kind::emphasis:
            o += entering ? "<em>" : "</em>";
            return true;
        case Kind::strong:
            o += entering ? "<strong>" : "</strong>";
            return true;
        case Kind::strikethrough:
            o += entering ? "<del>" : "</del>";
            return true;
        case Kind::link:
            if (entering) {
                o += "<a href=\"";
                escape_href(o, n->aux.view());
                o += '"';
                if (!n->title.empty()) {
                    o += " title=\"";
                    escape(o, n->title.view());
                    o += '"';
                }
                o += '>';
            } else {
                o += "</a>";
            }
            return true;
        case Kind::image:
            if (entering) {
                o += "<img src=\"";
                escape_href(o, n->aux.view());
                o += "\" alt=\"";
                alt_text(o, n);
                o += '"';
                if (!n->title.empty()) {
                    o += " title=\"";
                    escape(o, n->title.view());
                    o += '"';
                }
                o += " />";
            }
            return false;
        case Kind::footnote_reference:
            if (entering) {
                const std::string num = std::to_string(n->number);
                o += "<sup class=\"footnote-ref\"><a href=\"#fn" + num + "\" id=\"fnref" + num +
                     "\">" + num + "</a></sup>";
            }
            return false;
        case Kind::wiki_link:
            if (entering) {
                o += "<a href=\"";
                escape_href(o, n->aux.view());
                o += "\" class=\"wiki\">";
            } else {
                o += "</a>";
            }
            return true;
        default:
            return true;
        }
    }

    void backref(const TNode* def) {
        const std::string num = std::to_string(def->number);
        if (def->last && def->last->kind == Kind::paragraph)
            out_ += ' ';
        else
            cr(out_);
        out_ += "<a href=\"#fnref" + num + "\" class=\"footnote-backref\">↩</a>";
    }

    std::string out_;
    bool footnotes_open_ = false;
    bool in_body_ = false;
};

} // namespace

std::string to_html(const TNode* root) {
    return Writer().run(root);
}

} // namespace sorbak::test
