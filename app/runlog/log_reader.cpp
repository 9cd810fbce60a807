#include "app/runlog/log_reader.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "platform/platform.h"

namespace tav::runlog {

namespace {

std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> fields;
    while (true) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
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

std::optional<LaunchLine> parse_launch(std::string_view text) {
    const std::vector<std::string_view> f = split_tabs(text);
    // Ten fields as older logs have them, or twelve with Result and Output.
    if (f.size() != 10 && f.size() != 12) return std::nullopt;
    LaunchLine line;
    std::optional<int> pid;
    if (!parse_int(f[0], line.seq) || !parse_int(f[1], line.data_set) ||
        !parse_int(f[5], line.launch) || !parse_optional_int(f[4], pid) ||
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
    if (f.size() == 12) {
        const std::optional<LaunchResult> result = result_from_word(f[10]);
        if (!result) return std::nullopt;
        line.timed_out = *result == LaunchResult::TimedOut;
        line.output = qstring(f[11]);
    }
    return line;
}

}  // namespace

std::vector<LogRun> parse_runs(std::string_view text) {
    std::vector<LogRun> runs;                    // in the order their first line came
    std::map<std::string, std::size_t> by_line;  // "# run" line -> its run
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t current = kNone;  // the run of the lines that follow
    auto run_for = [&](std::string_view run_line, const std::vector<std::string_view>& f) {
        auto [it, added] = by_line.try_emplace(std::string(run_line), runs.size());
        if (added) {
            LogRun run;
            if (f.size() > 1) parse_int(f[1], run.data_set);
            if (f.size() > 2) run.title = qstring(f[2]);
            if (f.size() > 3) run.start = parse_time(f[3]);
            runs.push_back(std::move(run));
        }
        return it->second;
    };

    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) break;  // a torn last line
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line == kHeaderLine || line == kOlderHeaderLine || line.empty()) continue;
        const std::vector<std::string_view> f = split_tabs(line);
        if (f[0] == kRunMark) {
            current = run_for(line, f);
        } else if (f[0] == kEndMark) {
            if (current != kNone && f.size() > 1) runs[current].outcome = outcome_from_word(f[1]);
            current = kNone;
        } else if (std::optional<LaunchLine> launch = parse_launch(line)) {
            // Lines that no "# run" line names (a file cut by hand) form a run of their own.
            if (current == kNone) current = run_for("", {});
            runs[current].rows.push_back({std::move(*launch), std::string(line)});
        }
    }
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

std::vector<LogRun> read_runs(const std::string& path, uint64_t size_limit, int older_files) {
    std::string text;
    for (int n = older_files; n >= 0; --n) {
        std::string content =
            read_log_text(n == 0 ? path : path + "." + std::to_string(n), size_limit);
        // A torn last line of an older file must not swallow the first line of the newer.
        if (!content.empty() && content.back() != '\n') content.erase(content.rfind('\n') + 1);
        text += content;
    }
    return parse_runs(text);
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

}  // namespace tav::runlog
