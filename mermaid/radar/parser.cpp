// The radar grammar, one statement per line:
//   title Text
//   axis id["Label"], id2, ...
//   curve id["Label"]{1, 2, 3}, id2{axisId: 4, axisId2: 5}
//   showLegend true|false, ticks N, max N, min N, graticule circle|polygon
// plus the accessibility lines. Curves may give their values in axis order or by axis id;
// both are checked against the axes once the whole source is read.
#include "common/lines.h"
#include "common/source.h"
#include "common/token_cursor.h"
#include "radar/model.h"

#include <algorithm>
#include <cmath>

namespace mermaid::radar {
namespace {

// One value of a curve as written, kept until every axis is known. `axis_offset` is where the axis
// name starts, so a bad or repeated name can be reported at that spot.
struct PendingEntry {
    std::string axis; // empty for a value in axis order
    size_t axis_offset = 0;
    double value = 0;
};

// A curve held back until the whole source is read, so its values can be checked against axes from
// any line. `offset` is where the curve's name starts and is used for count and missing-value
// errors.
struct PendingCurve {
    Curve curve;
    size_t offset = 0;
    std::vector<PendingEntry> entries;
};

struct Parser {
    const Source& source;
    Radar& chart;
    // Source offset of each axis name, pushed in step with `chart.axes`.
    std::vector<size_t> axis_offsets;
    std::vector<PendingCurve> curves;
    // Where the last `max` and `min` statements began. They stay 0 when the option is absent, so
    // the max/min error points at the later of the two.
    size_t max_offset = 0, min_offset = 0;
    ParseError error;
    bool failed = false;

    // Keeps only the first error, since later ones may just follow from it. It always returns
    // false so callers can write `return fail(...)`.
    bool fail(size_t offset, std::string message) {
        if (!failed) error = source.error_at(offset, std::move(message));
        failed = true;
        return false;
    }

    // ["Label"] after an id, if present.
    bool optional_label(TokenCursor& c, std::string& label) {
        // No `[` means no label. The label stays empty and the caller falls back to the id.
        if (c.peek() != '[') return true;
        c.eat('[');
        size_t at = c.offset();
        bool unclosed = false;
        if (!c.quoted(label, unclosed, true))
            return fail(at, unclosed ? "the label's closing quote is missing"
                                     : "expected a label in quotes");
        if (!c.eat(']')) return fail(c.offset(), "expected \"]\" after the label");
        return true;
    }

    // Accepts ", next" or the end of the line after an item of a list.
    bool list_separator(TokenCursor& c, bool& more, const char* what) {
        // A comma means another item follows. Anything else must be the end of the line. A
        // trailing comma (`a, b,`) then fails in the caller when the next item is expected.
        more = c.eat(',');
        if (!more && !c.at_end())
            return fail(c.offset(), std::string("expected \",\" and another ") + what +
                                        ", or the end of the line");
        return true;
    }

    bool axes(TokenCursor& c) {
        for (bool more = true; more;) {
            Axis a;
            size_t at = c.offset();
            if (!c.identifier(a.id)) return fail(at, "expected an axis name");
            if (!optional_label(c, a.label)) return false;
            // An empty quoted label ("") also falls back to the id.
            if (a.label.empty()) a.label = a.id;
            for (const Axis& other : chart.axes)
                if (other.id == a.id)
                    return fail(at, "the axis \"" + a.id + "\" is already defined");
            // Checked after the duplicate test, so the 101st distinct axis is the one rejected.
            if (chart.axes.size() == kMaxAxes)
                return fail(at,
                            "a radar chart can have at most " + std::to_string(kMaxAxes) + " axes");
            chart.axes.push_back(std::move(a));
            axis_offsets.push_back(at);
            if (!list_separator(c, more, "axis")) return false;
        }
        return true;
    }

    bool entries(TokenCursor& c, PendingCurve& p) {
        if (!c.eat('{')) return fail(c.offset(), "expected \"{\" and the curve's values");
        // An empty `{}` is refused, so `resolve` can rely on `entries.front()` existing.
        if (c.peek() == '}') return fail(c.offset(), "a curve needs at least one value");
        // The first character after `{` decides the form for the whole list. If it can start an
        // identifier, every entry must be `axis: value`; otherwise every entry must be a bare
        // number. Mixing the two fails with a message naming the rule.
        bool keyed = TokenCursor::ident_start(c.peek());
        for (bool more = true; more;) {
            PendingEntry e;
            size_t at = c.offset();
            if (keyed) {
                if (!c.identifier(e.axis))
                    return fail(at, "expected an axis name and \":\" (the first value named "
                                    "its axis, so all must)");
                e.axis_offset = at;
                if (!c.eat(':')) return fail(c.offset(), "expected \":\" after the axis name");
                at = c.offset();
            }
            if (!c.number(e.value)) {
                if (!keyed && TokenCursor::ident_start(c.peek()))
                    return fail(at, "expected a number (the first value had no axis name, so "
                                    "none may)");
                return fail(at, "expected a number");
            }
            p.entries.push_back(std::move(e));
            // After each value comes either `,` or `}`. A trailing comma makes the next pass fail
            // on the missing name or number.
            more = c.eat(',');
            if (!more && c.peek() != '}')
                return fail(c.offset(), "expected \",\" and another value, or \"}\"");
        }
        // Always succeeds here, because the loop only ends when the next character is `}`.
        c.eat('}');
        return true;
    }

    bool curves_statement(TokenCursor& c) {
        for (bool more = true; more;) {
            PendingCurve p;
            p.offset = c.offset();
            if (!c.identifier(p.curve.id)) return fail(p.offset, "expected a curve name");
            if (!optional_label(c, p.curve.label)) return false;
            if (p.curve.label.empty()) p.curve.label = p.curve.id;
            // Values are parsed before the count limit is tested, so a syntax error in an extra
            // curve is reported ahead of the limit.
            if (!entries(c, p)) return false;
            if (curves.size() == kMaxCurves)
                return fail(p.offset, "a radar chart can have at most " +
                                          std::to_string(kMaxCurves) + " curves");
            curves.push_back(std::move(p));
            if (!list_separator(c, more, "curve")) return false;
        }
        return true;
    }

    bool option(TokenCursor& c) {
        size_t at = c.offset();
        if (c.eat_word("showLegend")) {
            if (c.eat_word("true"))
                chart.show_legend = true;
            else if (c.eat_word("false"))
                chart.show_legend = false;
            else
                return fail(c.offset(), "expected true or false");
        } else if (c.eat_word("graticule")) {
            if (c.eat_word("circle"))
                chart.graticule = Graticule::circle;
            else if (c.eat_word("polygon"))
                chart.graticule = Graticule::polygon;
            else
                return fail(c.offset(), "expected circle or polygon");
        } else if (c.eat_word("ticks")) {
            size_t v_at = c.offset();
            double v = 0;
            if (!c.number(v)) return fail(v_at, "expected the number of rings");
            // `ticks` must be a whole number from 1 to kMaxTicks. For example, 2.5, 0 and 51 are
            // refused, while 1 and 50 pass.
            if (v != std::floor(v) || v < 1 || v > kMaxTicks)
                return fail(v_at,
                            "ticks must be a whole number from 1 to " + std::to_string(kMaxTicks));
            chart.ticks = static_cast<int>(v);
        } else if (bool is_max = c.eat_word("max"); is_max || c.eat_word("min")) {
            size_t v_at = c.offset();
            double v = 0;
            if (!c.number(v)) return fail(v_at, "expected a number");
            if (is_max) {
                // Max is not compared with min here, because the two options may come in either
                // order or on separate lines. `resolve` compares them once both are final.
                chart.max = v;
                max_offset = at;
            } else {
                chart.min = v;
                min_offset = at;
            }
        } else {
            return fail(at, "expected a statement: title, axis, curve, showLegend, ticks, max, "
                            "min or graticule");
        }
        return true;
    }

    bool statement(const Line& line) {
        TokenCursor c(line.text, line.offset);
        if (c.eat_word("title")) {
            // The rest of the line is taken verbatim and replaces any title set from the Source
            // before parsing.
            chart.title = std::string(c.rest());
            return true;
        }
        if (c.eat_word("axis")) return axes(c);
        if (c.eat_word("curve")) return curves_statement(c);
        // Any other line is a comma-separated list of options, such as `ticks 4, max 10`. An
        // unknown word ends up in `option`'s error that lists every statement.
        for (bool more = true; more;) {
            if (!option(c)) return false;
            if (!list_separator(c, more, "option")) return false;
        }
        return true;
    }

    // Puts every curve's values in axis order, once all axes are known.
    bool resolve() {
        for (PendingCurve& p : curves) {
            Curve& cv = p.curve;
            if (p.entries.front().axis.empty()) {
                // For example, with 3 axes, `{1, 2}` fails with "has 2 values, but there are 3
                // axes".
                if (p.entries.size() != chart.axes.size())
                    return fail(p.offset, "the curve \"" + cv.id + "\" has " +
                                              std::to_string(p.entries.size()) +
                                              " values, but there are " +
                                              std::to_string(chart.axes.size()) + " axes");
                for (const PendingEntry& e : p.entries)
                    cv.values.push_back(e.value);
            } else {
                cv.values.assign(chart.axes.size(), NAN);
                for (const PendingEntry& e : p.entries) {
                    auto it = std::find_if(chart.axes.begin(), chart.axes.end(),
                                           [&](const Axis& a) { return a.id == e.axis; });
                    if (it == chart.axes.end())
                        return fail(e.axis_offset, "there is no axis \"" + e.axis + "\"");
                    // The axis index is the distance from the first axis, so the value lands in
                    // axis order whatever order the keys were written in.
                    double& slot = cv.values[it - chart.axes.begin()];
                    if (!std::isnan(slot))
                        return fail(e.axis_offset,
                                    "the curve gives axis \"" + e.axis + "\" two values");
                    slot = e.value;
                }
                // For example, axes a and b with `{a: 1}` leave slot 1 as NaN and fail naming axis
                // b.
                for (size_t i = 0; i < chart.axes.size(); ++i)
                    if (std::isnan(cv.values[i]))
                        return fail(p.offset, "the curve \"" + cv.id +
                                                  "\" has no value for axis \"" + chart.axes[i].id +
                                                  "\"");
            }
            // Curves reach the chart only after passing every check, and in the order they were
            // written.
            chart.curves.push_back(std::move(cv));
        }
        // Runs only when max was given. With max 5 at offset 40 and min 10 at offset 25, the error
        // is reported at 40.
        if (chart.max && *chart.max <= chart.min)
            return fail(std::max(max_offset, min_offset), "max must be greater than min");
        return true;
    }
};

} // namespace

ParseResult parse(const Source& source) {
    ParseResult result;
    auto chart = std::make_unique<Radar>();
    chart->title = source.title;
    // Fields are set in declaration order. The Parser writes through a reference to `*chart`,
    // which stays owned here until it is moved into the result.
    Parser p{source, *chart, {}, {}, 0, 0, {}, false};

    std::vector<Line> lines = content_lines(source);
    // End of the header line; any content line starting before it shares that line with the
    // keyword.
    size_t header_end = source.text.find('\n', source.keyword_offset());
    for (size_t i = 0; i < lines.size(); ++i) {
        Line line = lines[i];
        // "radar-beta :" may end its header with a colon.
        if (i == 0 && line.offset < header_end && source.keyword().back() != ':' &&
            line.text.front() == ':') {
            std::string_view rest = trim_spaces(line.text.substr(1));
            // The offset moves forward by every character removed, so error positions still point
            // into the source. For example, `:  axis a` moves the offset by 3.
            line.offset += line.text.size() - rest.size();
            line.text = rest;
            if (line.text.empty()) continue;
        }
        // Accessibility lines are handled by `skip_accessibility` and never parsed as statements.
        if (skip_accessibility(lines, i)) continue;
        // Parsing stops at the first bad statement, and that error is the one reported.
        if (!p.statement(line)) break;
    }
    // Cross-checks run only on a source whose every line parsed.
    if (!p.failed) p.resolve();
    if (p.failed) {
        result.error = p.error;
        return result;
    }
    // The chart is handed over only on success; on failure the result carries just the error.
    result.diagram = std::move(chart);
    return result;
}

} // namespace mermaid::radar
