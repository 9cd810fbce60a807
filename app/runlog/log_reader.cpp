#include "app/runlog/log_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/platform.h"

namespace tav::runlog {

namespace {

// The fields of a log line: up to twelve, and whether there were more.
struct Fields {
    static constexpr std::size_t kMost = 12;
    std::array<std::string_view, kMost> field;
    std::size_t count = 0;  // kMost + 1 when the line has more fields
    std::string_view operator[](std::size_t i) const { return field[i]; }
};

Fields split_tabs(std::string_view line) {
    Fields f;
    for (;;) {
        if (f.count == Fields::kMost) {
            ++f.count;
            return f;
        }
        const std::size_t tab = line.find('\t');
        f.field[f.count++] = line.substr(0, tab);
        if (tab == std::string_view::npos) return f;
        line.remove_prefix(tab + 1);
    }
}

bool parse_int(std::string_view text, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && ptr == end && !text.empty();
}

// Empty text: no value; anything else must be a number.
bool parse_optional_int(std::string_view text, std::optional<int>& value) {
    if (text.empty()) return true;
    int number = 0;
    if (!parse_int(text, number)) return false;
    value = number;
    return true;
}

QString qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QDateTime parse_time(std::string_view text) {
    return QDateTime::fromString(qstring(text), Qt::ISODateWithMs);
}

bool is_launch_layout(const Fields& f) { return f.count == 10 || f.count == 12; }

// The Result column, or for the lines of older logs what their status fields say.
std::optional<LaunchResult> launch_result(const Fields& f) {
    if (f.count == 12) return result_from_word(f[10]);
    if (f[4].empty()) return LaunchResult::Refused;
    if (!f[7].empty() && f[7] != "0") return LaunchResult::Signalled;
    if (f[6].empty()) return LaunchResult::Unknown;
    return f[6] == "0" ? LaunchResult::ExitZero : LaunchResult::ExitOther;
}

std::optional<LaunchLine> parse_launch(const Fields& f) {
    // Ten fields as older logs have them, or twelve with Result and Output.
    if (!is_launch_layout(f)) return std::nullopt;
    LaunchLine line;
    std::optional<int> pid;
    // A Slurm task's PID is the array job and the task number, "12345_7".
    std::string_view pid_text = f[4];
    const std::size_t underscore = pid_text.find('_');
    if (underscore != std::string_view::npos) {
        int task = 0;
        if (!parse_int(pid_text.substr(underscore + 1), task)) return std::nullopt;
        line.array_task = task;
        pid_text = pid_text.substr(0, underscore);
    }
    if (!parse_int(f[0], line.seq) || !parse_int(f[1], line.data_set) ||
        !parse_int(f[5], line.launch) || !parse_optional_int(pid_text, pid) ||
        !parse_optional_int(f[6], line.exit_status) || !parse_optional_int(f[7], line.signal))
        return std::nullopt;
    line.pid = pid.value_or(0);
    line.start = parse_time(f[2]);
    if (!f[3].empty()) {
        bool ok = false;
        const double seconds = qstring(f[3]).toDouble(&ok);
        if (!ok) return std::nullopt;
        line.runtime = seconds;
    }
    line.file = qstring(f[8]);
    line.command = qstring(f[9]);
    if (f.count == 12) {
        const std::optional<LaunchResult> result = launch_result(f);
        if (!result) return std::nullopt;
        line.timed_out = *result == LaunchResult::TimedOut;
        line.output = qstring(f[11]);
    }
    return line;
}

// What a "# run" line names.
struct RunLine {
    int data_set = 0;
    std::string_view title, start, resume_of;
};

RunLine parse_run_line(const Fields& f) {
    RunLine run;
    if (f.count > 1) parse_int(f[1], run.data_set);
    if (f.count > 2) run.title = f[2];
    if (f.count > 3) run.start = f[3];
    if (f.count > 4 && f[4].size() > kResumeMark.size() && f[4].starts_with(kResumeMark) &&
        f[4][kResumeMark.size()] == ' ')
        run.resume_of = f[4].substr(kResumeMark.size() + 1);
    return run;
}

// Calls on_run(line, fields) for each "# run" line, on_end(fields) for each "# end" line and
// on_launch(line) for every other line but the header and empty ones. A last line without its
// line break is torn and left out.
template <typename OnRun, typename OnEnd, typename OnLaunch>
void for_each_line(std::string_view text, OnRun on_run, OnEnd on_end, OnLaunch on_launch) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const void* found = std::memchr(text.data() + pos, '\n', text.size() - pos);
        if (found == nullptr) break;
        const std::size_t end =
            static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line == kHeaderLine || line == kOlderHeaderLine) continue;
        if (line[0] == '#') {
            const Fields f = split_tabs(line);
            if (f[0] == kRunMark) {
                on_run(line, f);
                continue;
            }
            if (f[0] == kEndMark) {
                on_end(f);
                continue;
            }
        }
        on_launch(line);
    }
}

// The log files at path, oldest first: the older files that exist, then path itself, at
// most bound bytes of each. Each ends at its last whole line, so a torn end never swallows
// the next file's first line.
std::string read_log_files(const std::string& path, uint64_t bound = kDefaultSizeLimit) {
    std::vector<std::string> names;
    std::error_code ec;
    for (int n = 1; std::filesystem::exists(path + "." + std::to_string(n), ec); ++n)
        names.push_back(path + "." + std::to_string(n));
    std::reverse(names.begin(), names.end());
    names.push_back(path);
    std::string text;
    for (const std::string& name : names) {
        const std::size_t before = text.size();
        text += read_log_text(name, bound);
        if (text.size() > before && text.back() != '\n') {
            const std::size_t last = text.rfind('\n');
            text.resize(last == std::string::npos || last < before ? before : last + 1);
        }
    }
    return text;
}

}  // namespace

std::vector<LogRun> parse_runs(std::string_view text) {
    std::vector<LogRun> runs;                    // in the order their first line came
    std::map<std::string, std::size_t> by_line;  // "# run" line -> its run
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t current = kNone;  // the run of the lines that follow
    auto run_for = [&](std::string_view run_line, const Fields& f) {
        auto [it, added] = by_line.try_emplace(std::string(run_line), runs.size());
        if (added) {
            const RunLine named = parse_run_line(f);
            LogRun run;
            run.data_set = named.data_set;
            run.title = qstring(named.title);
            run.start_field = named.start;
            run.start = parse_time(named.start);
            run.resume_of = named.resume_of;
            runs.push_back(std::move(run));
        }
        return it->second;
    };

    for_each_line(
        text, [&](std::string_view line, const Fields& f) { current = run_for(line, f); },
        [&](const Fields& f) {
            if (current != kNone && f.count > 1) runs[current].outcome = outcome_from_word(f[1]);
            current = kNone;
        },
        [&](std::string_view line) {
            std::optional<LaunchLine> launch = parse_launch(split_tabs(line));
            if (!launch) return;
            // Lines that no "# run" line names (a file cut by hand) form a run of their own.
            if (current == kNone) current = run_for("", Fields{});
            runs[current].rows.push_back({std::move(*launch), std::string(line)});
        });
    for (LogRun& run : runs)
        std::stable_sort(run.rows.begin(), run.rows.end(), [](const LogRow& a, const LogRow& b) {
            return a.launch.seq < b.launch.seq;
        });
    std::reverse(runs.begin(), runs.end());
    return runs;
}

std::string read_log_text(const std::string& path, uint64_t bound) {
    platform::File file;
    if (!platform::open_regular_file(path, file)) return {};
    platform::File::Status st;
    if (!file.status(st)) return {};
    // A file that grew past the bound (by hand, or another program's) gives its newest part,
    // from the first line that begins inside it.
    const uint64_t length = std::min(st.bytes, bound);
    const uint64_t from = st.bytes - length;
    std::string text(static_cast<std::size_t>(length), '\0');
    const long n = file.read_at(from, text.data(), text.size());
    if (n < 0) return {};
    text.resize(static_cast<std::size_t>(n));
    if (from > 0) {
        char before = 0;
        if (file.read_at(from - 1, &before, 1) != 1) return {};
        if (before != '\n') {
            const std::size_t newline = text.find('\n');
            text.erase(0, newline == std::string::npos ? text.size() : newline + 1);
        }
    }
    return text;
}

std::vector<LogRun> read_runs(const std::string& path, uint64_t size_limit) {
    return parse_runs(read_log_files(path, size_limit));
}

RunCounts counts_of(const LogRun& run) {
    RunCounts counts;
    for (const LogRow& row : run.rows) {
        switch (result_of(row.launch)) {
            case LaunchResult::Refused:
                counts.add_refused();
                break;
            case LaunchResult::Unknown:
                counts.add_started();
                break;
            case LaunchResult::ExitZero:
                counts.add_started();
                counts.add_ended(true);
                break;
            case LaunchResult::ExitOther:
            case LaunchResult::Signalled:
            case LaunchResult::TimedOut:
                counts.add_started();
                counts.add_ended(false);
                break;
        }
    }
    counts.no_file_found = run.outcome == Outcome::NoFile;
    return counts;
}

bool ResumeBase::succeeded_before(const QString& file) const {
    return succeeded.count(clean_field(file)) > 0;
}

std::optional<ResumeBase> find_resume_base(std::string_view text, int data_set) {
    ResumeBase base;
    bool found = false;
    // Full runs of the data set seen so far: a repeated "# run" line of an older one (after
    // another run's lines) is none of the newest run's.
    std::unordered_set<std::string> full_runs;
    bool in_base = false;  // the lines that follow belong to the newest full run or a resume of it
    for_each_line(
        text,
        [&](std::string_view, const Fields& f) {
            const RunLine run = parse_run_line(f);
            in_base = false;
            if (run.data_set != data_set || run.start.empty()) return;
            if (run.resume_of.empty()) {
                if (!full_runs.insert(std::string(run.start)).second) {
                    in_base = run.start == base.full_run_start;  // the newest one goes on
                    return;
                }
                base.full_run_start = run.start;
                base.succeeded.clear();
                found = in_base = true;
            } else {
                in_base = found && run.resume_of == base.full_run_start;
            }
        },
        [&](const Fields&) { in_base = false; },
        [&](std::string_view line) {
            if (!in_base) return;
            const Fields f = split_tabs(line);
            int line_data_set = 0;
            if (!is_launch_layout(f) || !parse_int(f[1], line_data_set) ||
                line_data_set != data_set || f[8].empty())
                return;
            if (launch_result(f) == LaunchResult::ExitZero) base.succeeded.emplace(f[8]);
        });
    if (!found) return std::nullopt;
    return base;
}

std::optional<ResumeBase> read_resume_base(const std::string& path, int data_set) {
    return find_resume_base(read_log_files(path), data_set);
}

}  // namespace tav::runlog
