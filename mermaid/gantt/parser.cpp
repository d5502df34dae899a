// The gantt grammar: settings (dateFormat, axisFormat, excludes, ...), sections and task
// lines "name : [tags,] [id,] [start,] end". Task times are worked out here, after the
// whole source is read, so that a task may wait for one defined further down. A date
// that does not match the format, or a dependency on an unknown task, is an error: the
// chart never falls back to the current date, so a picture does not depend on the day
// it was drawn.
#include "common/lines.h"
#include "gantt/model.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace mermaid::gantt {
namespace {

struct Piece {
    std::string_view text;
    size_t offset = 0;
};

struct RawTask {
    enum class Start { date, after, previous } start_kind = Start::previous;
    enum class End { date, duration, until } end_kind = End::duration;
    Piece start, end;
    std::vector<Piece> start_ids, end_ids;
    Duration duration;
    size_t offset = 0;
};

constexpr int kMaxWalkedDays = 36600; // a century

constexpr const char* kDayNames[] = {"sunday",   "monday", "tuesday", "wednesday",
                                     "thursday", "friday", "saturday"};

int day_index(std::string_view s) {
    for (int d = 0; d < 7; ++d)
        if (s == kDayNames[d]) return d;
    return -1;
}

std::vector<Piece> split(std::string_view s, size_t offset, char sep) {
    std::vector<Piece> out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = sep == ' ' ? s.find_first_of(" \t", start) : s.find(sep, start);
        if (end == std::string_view::npos) end = s.size();
        std::string_view raw = s.substr(start, end - start);
        std::string_view t = trim_spaces(raw);
        size_t lead = raw.find_first_not_of(" \t");
        if (!t.empty() || sep != ' ')
            out.push_back({t, offset + start + (lead == std::string_view::npos ? 0 : lead)});
        start = end + 1;
    }
    return out;
}

class Parser {
public:
    Parser(const Source& source, Gantt& chart) : source_(source), chart_(chart) {}

    bool run(ParseError& error) {
        std::vector<Line> lines = content_lines(source_);
        size_t header_end = source_.text.find('\n', source_.keyword_offset());
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            if (line.offset < header_end)
                return fail(error, line.offset, "expected a new line after \"gantt\"");
            if (skip_accessibility(lines, i)) continue;
            if (!statement(line, error)) return false;
        }
        return resolve(error);
    }

private:
    bool fail(ParseError& error, size_t offset, std::string message) {
        error = source_.error_at(offset, std::move(message));
        return false;
    }

    bool statement(const Line& line, ParseError& error) {
        std::string_view t = line.text;
        auto rest_offset = [&](std::string_view rest) {
            return line.offset + (t.size() - rest.size());
        };
        if (starts_with_word(t, "title")) {
            chart_.title = std::string(after_word(t, "title"));
        } else if (starts_with_word(t, "dateFormat")) {
            std::string_view f = after_word(t, "dateFormat");
            if (!valid_date_format(f))
                return fail(error, rest_offset(f), "not a date format this chart can read");
            chart_.date_format = std::string(f);
        } else if (starts_with_word(t, "axisFormat")) {
            chart_.axis_format = std::string(after_word(t, "axisFormat"));
        } else if (starts_with_word(t, "tickInterval")) {
            std::string_view v = after_word(t, "tickInterval");
            if (!tick_interval(v))
                return fail(error, rest_offset(v),
                            "expected an interval such as 1day, 2week or 1month");
        } else if (starts_with_word(t, "excludes") || starts_with_word(t, "includes")) {
            bool exclude = starts_with_word(t, "excludes");
            std::string_view v = after_word(t, exclude ? "excludes" : "includes");
            for (const Piece& p : split(v, rest_offset(v), ',')) {
                if (p.text.empty()) return fail(error, p.offset, "an empty entry in the list");
                if (exclude)
                    excludes_.push_back(p);
                else
                    includes_.push_back(p);
            }
        } else if (starts_with_word(t, "weekday")) {
            std::string_view v = after_word(t, "weekday");
            int d = day_index(v);
            if (d < 0)
                return fail(error, rest_offset(v), "expected a day of the week, such as monday");
            chart_.week_start = d;
        } else if (starts_with_word(t, "weekend")) {
            std::string_view v = after_word(t, "weekend");
            if (v != "friday" && v != "saturday")
                return fail(error, rest_offset(v), "a weekend starts on friday or saturday");
            chart_.weekend_first = v == "friday" ? 5 : 6;
        } else if (t == "inclusiveEndDates") {
            inclusive_end_ = true;
        } else if (t == "topAxis" || starts_with_word(t, "todayMarker") ||
                   starts_with_word(t, "displayMode") || starts_with_word(t, "click")) {
            // The axis is drawn at the bottom, there is no today line (a cached picture
            // must not change with the day), and links are not followed from diagrams.
        } else if (starts_with_word(t, "section")) {
            chart_.sections.emplace_back(after_word(t, "section"));
        } else {
            return task(line, error);
        }
        return true;
    }

    bool tick_interval(std::string_view v) {
        size_t i = 0;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9')
            ++i;
        if (i == 0 || i > 6) return false;
        std::string_view unit = v.substr(i);
        Duration d;
        d.amount = std::stoi(std::string(v.substr(0, i)));
        if (d.amount <= 0) return false;
        if (unit == "millisecond")
            d.unit = 'L';
        else if (unit == "second")
            d.unit = 's';
        else if (unit == "minute")
            d.unit = 'm';
        else if (unit == "hour")
            d.unit = 'h';
        else if (unit == "day")
            d.unit = 'd';
        else if (unit == "week")
            d.unit = 'w';
        else if (unit == "month")
            d.unit = 'M';
        else
            return false;
        chart_.tick_interval = d;
        return true;
    }

    bool task(const Line& line, ParseError& error) {
        std::string_view t = line.text;
        size_t colon = t.find(':');
        if (colon == std::string_view::npos)
            return fail(error, line.offset,
                        unknown_word(t) +
                            "expected a task \"name : start, duration\" or a keyword such as "
                            "title, dateFormat, excludes or section");
        Task task;
        task.name = std::string(trim_spaces(t.substr(0, colon)));
        if (task.name.empty()) return fail(error, line.offset, "the task has no name");
        task.section = chart_.sections.size() - 1;
        std::vector<Piece> data = split(t.substr(colon + 1), line.offset + colon + 1, ',');
        // Tags come first.
        size_t k = 0;
        for (; k < data.size(); ++k) {
            std::string_view tag = data[k].text;
            if (tag == "done")
                task.done = true;
            else if (tag == "active")
                task.active = true;
            else if (tag == "crit")
                task.crit = true;
            else if (tag == "milestone")
                task.milestone = true;
            else if (tag == "vert")
                task.vert = true;
            else
                break;
        }
        data.erase(data.begin(), data.begin() + k);
        for (const Piece& p : data)
            if (p.text.empty()) return fail(error, p.offset, "an empty entry in the task's data");
        if (data.empty() || data.size() > 3)
            return fail(error, line.offset + colon + 1,
                        "expected [id,] [start,] and an end or a duration after the tags");
        RawTask raw;
        raw.offset = line.offset;
        ++counter_;
        task.id = data.size() == 3 ? std::string(data[0].text) : "task" + std::to_string(counter_);
        if (data.size() >= 2) {
            const Piece& s = data[data.size() - 2];
            raw.start = s;
            if (starts_with_word(s.text, "after")) {
                raw.start_kind = RawTask::Start::after;
                std::string_view ids = after_word(s.text, "after");
                raw.start_ids = split(ids, s.offset + (s.text.size() - ids.size()), ' ');
                if (raw.start_ids.empty())
                    return fail(error, s.offset, "\"after\" needs a task id");
            } else {
                raw.start_kind = RawTask::Start::date;
            }
        }
        const Piece& e = data.back();
        raw.end = e;
        if (starts_with_word(e.text, "until")) {
            raw.end_kind = RawTask::End::until;
            std::string_view ids = after_word(e.text, "until");
            raw.end_ids = split(ids, e.offset + (e.text.size() - ids.size()), ' ');
            if (raw.end_ids.empty()) return fail(error, e.offset, "\"until\" needs a task id");
        } else if (auto d = parse_duration(e.text)) {
            raw.end_kind = RawTask::End::duration;
            raw.duration = *d;
        } else {
            raw.end_kind = RawTask::End::date;
        }
        ids_[task.id] = chart_.tasks.size();
        chart_.tasks.push_back(std::move(task));
        raw_.push_back(std::move(raw));
        return true;
    }

    bool read_date(const Piece& p, Millis& out, ParseError& error) {
        auto d = parse_date(p.text, chart_.date_format);
        if (!d)
            return fail(error, p.offset,
                        "\"" + std::string(p.text) + "\" is not a date in the format " +
                            chart_.date_format);
        out = *d;
        return true;
    }

    bool resolve(ParseError& error) {
        // Settings that name days.
        for (const Piece& p : excludes_) {
            std::string lower(p.text);
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            if (lower == "weekends")
                chart_.exclude_weekends = true;
            else if (int d = day_index(lower); d >= 0)
                chart_.excluded_weekdays.push_back(d);
            else {
                Millis t = 0;
                if (!read_date(p, t, error)) return false;
                chart_.excluded_dates.push_back(start_of_day(t));
            }
        }
        for (const Piece& p : includes_) {
            Millis t = 0;
            if (!read_date(p, t, error)) return false;
            included_.push_back(start_of_day(t));
        }
        // Ids must exist before anything is worked out.
        for (const RawTask& r : raw_)
            for (const auto* list : {&r.start_ids, &r.end_ids})
                for (const Piece& id : *list)
                    if (!ids_.count(std::string(id.text)))
                        return fail(error, id.offset,
                                    "no task has the id \"" + std::string(id.text) + "\"");
        if (!raw_.empty() && raw_[0].start_kind == RawTask::Start::previous)
            return fail(error, raw_[0].offset, "the first task needs a start date");

        std::vector<bool> done(raw_.size(), false);
        size_t remaining = raw_.size();
        while (remaining > 0) {
            size_t before = remaining;
            for (size_t i = 0; i < raw_.size(); ++i) {
                if (done[i]) continue;
                int state = work_out(i, done, error);
                if (state < 0) return false;
                if (state > 0) {
                    done[i] = true;
                    --remaining;
                }
            }
            if (remaining == before) {
                size_t first = std::find(done.begin(), done.end(), false) - done.begin();
                return fail(error, raw_[first].offset,
                            "the task waits for itself through its dependencies");
            }
        }
        return true;
    }

    bool excluded_day(Millis day) const {
        if (std::find(included_.begin(), included_.end(), day) != included_.end()) return false;
        return chart_.excluded(day);
    }

    // 1 when task i's times are known now, 0 when it waits for others, -1 on error.
    int work_out(size_t i, const std::vector<bool>& done, ParseError& error) {
        const RawTask& r = raw_[i];
        Task& task = chart_.tasks[i];
        auto index = [&](const Piece& id) { return ids_.at(std::string(id.text)); };
        Millis start = 0;
        switch (r.start_kind) {
        case RawTask::Start::date:
            if (!read_date(r.start, start, error)) return -1;
            break;
        case RawTask::Start::previous:
            if (!done[i - 1]) return 0;
            start = chart_.tasks[i - 1].end;
            break;
        case RawTask::Start::after: {
            bool first = true;
            for (const Piece& id : r.start_ids) {
                size_t k = index(id);
                if (!done[k]) return 0;
                start = first ? chart_.tasks[k].end : std::max(start, chart_.tasks[k].end);
                first = false;
            }
            break;
        }
        }
        Millis end = start;
        switch (r.end_kind) {
        case RawTask::End::date:
            if (!read_date(r.end, end, error)) return -1;
            if (inclusive_end_) end += kDay;
            task.start = start;
            task.end = task.render_end = std::max(start, end);
            return 1;
        case RawTask::End::until: {
            bool first = true;
            for (const Piece& id : r.end_ids) {
                size_t k = index(id);
                if (!done[k]) return 0;
                end = first ? chart_.tasks[k].start : std::min(end, chart_.tasks[k].start);
                first = false;
            }
            task.start = start;
            task.end = task.render_end = std::max(start, end);
            return 1;
        }
        case RawTask::End::duration:
            end = add(start, r.duration);
            break;
        }
        task.start = start;
        task.end = task.render_end = end;
        if (chart_.exclude_weekends || !chart_.excluded_weekdays.empty() ||
            !chart_.excluded_dates.empty()) {
            // Excluded days inside the task push its end out by a day each. The bar stops
            // at the last working day; what waits for the task waits for the pushed end.
            // The walk is bounded so that a chart excluding every day still ends.
            bool previous_excluded = false;
            int steps = 0;
            for (Millis d = start; d <= end && steps < kMaxWalkedDays; d += kDay, ++steps) {
                if (!previous_excluded) task.render_end = end;
                previous_excluded = excluded_day(start_of_day(d));
                if (previous_excluded) end += kDay;
            }
            task.end = end;
        }
        return 1;
    }

    const Source& source_;
    Gantt& chart_;
    std::vector<Piece> excludes_, includes_;
    std::vector<Millis> included_;
    std::vector<RawTask> raw_;
    std::map<std::string, size_t> ids_;
    size_t counter_ = 0;
    bool inclusive_end_ = false;
};

} // namespace

bool Gantt::excluded(Millis day) const {
    int wd = weekday(day);
    if (exclude_weekends && (wd == weekend_first || wd == (weekend_first + 1) % 7)) return true;
    if (std::find(excluded_weekdays.begin(), excluded_weekdays.end(), wd) !=
        excluded_weekdays.end())
        return true;
    return std::find(excluded_dates.begin(), excluded_dates.end(), start_of_day(day)) !=
           excluded_dates.end();
}

ParseResult parse(const Source& source) {
    ParseResult result;
    auto chart = std::make_unique<Gantt>();
    chart->title = source.title;
    Parser p(source, *chart);
    if (!p.run(result.error)) return result;
    result.diagram = std::move(chart);
    return result;
}

} // namespace mermaid::gantt
