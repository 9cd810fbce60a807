#include "app/runlog/run_log.h"

#include "app/core/output.h"

#include <errno.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <utility>

namespace tav::runlog {

namespace {

constexpr std::array<std::pair<Outcome, std::string_view>, 4> kOutcomeWords{{
    {Outcome::Done, "done"},
    {Outcome::Stopped, "stopped"},
    {Outcome::Failed, "failed"},
    {Outcome::NoFile, "nofile"},
}};

constexpr std::array<std::pair<LaunchResult, std::string_view>, 6> kResultWords{{
    {LaunchResult::ExitZero, "ok"},
    {LaunchResult::ExitOther, "exit"},
    {LaunchResult::Signalled, "signal"},
    {LaunchResult::TimedOut, "timeout"},
    {LaunchResult::Refused, "refused"},
    {LaunchResult::Unknown, "running"},
}};

void add_field(std::string& line, const std::string& field) {
    line += '\t';
    line += field;
}

std::string number(int value) { return std::to_string(value); }

std::string optional_number(const std::optional<int>& value) {
    return value ? number(*value) : std::string();
}

// How long an append waits for another writer's lock: a holder that keeps it longer (a
// stopped TAV, another user who may read the file) must not stop the run.
constexpr int kLockWaitMs = 2000;
// The first fields of every layout's header.
constexpr std::string_view kHeaderStart = "Seq\tDataSet\t";

}  // namespace

std::string_view outcome_word(Outcome outcome) {
    for (const auto& [value, word] : kOutcomeWords)
        if (value == outcome) return word;
    return "failed";
}

std::optional<Outcome> outcome_from_word(std::string_view word) {
    for (const auto& [value, text] : kOutcomeWords)
        if (text == word) return value;
    return std::nullopt;
}

LaunchResult result_of(const LaunchLine& line) {
    if (line.pid == 0) return LaunchResult::Refused;
    const bool ended = line.exit_status || (line.signal && *line.signal != 0);
    if (line.timed_out && ended) return LaunchResult::TimedOut;
    if (line.signal && *line.signal != 0) return LaunchResult::Signalled;
    if (!line.exit_status) return LaunchResult::Unknown;
    return *line.exit_status == 0 ? LaunchResult::ExitZero : LaunchResult::ExitOther;
}

bool is_failure(LaunchResult result) {
    return result == LaunchResult::Refused || result == LaunchResult::ExitOther ||
           result == LaunchResult::Signalled || result == LaunchResult::TimedOut;
}

std::string_view result_word(LaunchResult result) {
    for (const auto& [value, word] : kResultWords)
        if (value == result) return word;
    return "running";
}

std::optional<LaunchResult> result_from_word(std::string_view word) {
    for (const auto& [value, text] : kResultWords)
        if (text == word) return value;
    return std::nullopt;
}

QString iso_time(const QDateTime& time) { return QString::fromLatin1(iso_time_text(time)); }

std::string iso_time_text(const QDateTime& time) {
    if (!time.isValid()) return {};
    // The local calendar time of one second is kept: a line per launch would otherwise pay
    // a time-zone conversion each (the log's largest cost per line).
    thread_local time_t cached_second = -1;
    thread_local char cached[24] = {};
    thread_local char cached_offset[8] = {};
    const qint64 ms = time.toMSecsSinceEpoch();
    const time_t second = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    if (second != cached_second) {
        struct tm local {};
        if (localtime_r(&second, &local) == nullptr) return {};
        std::strftime(cached, sizeof cached, "%Y-%m-%dT%H:%M:%S", &local);
        // The offset from UTC, so that lines from machines in other zones (or written across
        // a change of the clocks) can be ordered.
        const long offset = local.tm_gmtoff;
        const long minutes = (offset < 0 ? -offset : offset) / 60;
        std::snprintf(cached_offset, sizeof cached_offset, "%c%02ld:%02ld", offset < 0 ? '-' : '+',
                      minutes / 60 % 100, minutes % 60);
        cached_second = second;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%s.%03d%s", cached, static_cast<int>(ms - second * 1000),
                  cached_offset);
    return text;
}

std::string clean_field(const QString& text) {
    std::string utf8 = text.toUtf8().toStdString();
    for (char& c : utf8)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return utf8;
}

std::string format_launch(const LaunchLine& line) {
    std::string text = number(line.seq);
    add_field(text, number(line.data_set));
    add_field(text, iso_time_text(line.start));
    add_field(text, line.runtime ? QString::number(*line.runtime, 'f', 3).toStdString() : "");
    if (line.pid == 0)
        add_field(text, "");
    else if (line.array_task)
        add_field(text, number(line.pid) + "_" + number(*line.array_task));
    else
        add_field(text, number(line.pid));
    add_field(text, number(line.launch));
    add_field(text, optional_number(line.exit_status));
    add_field(text, optional_number(line.signal));
    add_field(text, clean_field(line.file));
    add_field(text, clean_field(line.command));
    add_field(text, std::string(result_word(result_of(line))));
    add_field(text, clean_field(line.output));
    return text;
}

std::string format_run_line(int data_set, const QString& title, const QDateTime& start,
                            std::string_view resume_of, bool watch) {
    std::string text(kRunMark);
    add_field(text, number(data_set));
    add_field(text, clean_field(title));
    add_field(text, iso_time_text(start));
    if (!resume_of.empty())
        add_field(text, std::string(kResumeMark) + ' ' + std::string(resume_of));
    if (watch) add_field(text, std::string(kWatchField));
    return text;
}

std::string format_excluded_line(std::string_view reason_word, std::string_view host_path) {
    std::string text(kExcludedMark);
    add_field(text, std::string(reason_word));
    // Escaped, so a line break or a tab of the name cannot break the line or its fields.
    add_field(text, shown_escaped(host_path));
    return text;
}

std::string format_end_line(Outcome outcome, const RunCounts& counts) {
    std::string text(kEndMark);
    add_field(text, std::string(outcome_word(outcome)));
    for (int value :
         {counts.started, counts.refused, counts.exit_zero, counts.exit_other, counts.running()})
        add_field(text, number(value));
    return text;
}

bool is_header_line(std::string_view line) {
    return line.substr(0, kHeaderStart.size()) == kHeaderStart;
}

LogFile::LogFile(std::string path, uint64_t size_limit, int older_files)
    : path_(std::move(path)),
      size_limit_(size_limit),
      older_files_(older_files < 1 ? 1 : older_files) {}

LogFile::~LogFile() = default;

// A file that is not empty is a log only when its first line is a header; a torn last line
// of a log (a writer killed in the middle of its write) is cut off, so the next line starts
// on a line of its own. Anything else is never cut, nor written.
bool LogFile::holds_a_log(uint64_t size) {
    platform::File::Status st;
    if (!file_.status(st)) return false;
    if (size > 0 && !(checked_ == st.id)) {
        std::string first(std::min<uint64_t>(size, 256), '\0');
        const long n = file_.read_at(0, first.data(), first.size());
        if (n < 0) {
            why_not_ = path_ + ": cannot be read";
            return false;
        }
        first.resize(static_cast<std::size_t>(n));
        if (!is_header_line(first.substr(0, first.find('\n')))) {
            why_not_ = path_ + ": is no run log (its first line is no header)";
            return false;
        }
        checked_ = st.id;
    }
    if (size == 0) return true;
    char last = 0;
    if (file_.read_at(size - 1, &last, 1) != 1) {
        why_not_ = path_ + ": cannot be read";
        return false;
    }
    if (last == '\n') return true;
    std::array<char, 4096> chunk{};
    uint64_t end = size;
    while (end > 0) {
        const uint64_t begin = end > chunk.size() ? end - chunk.size() : 0;
        const auto length = static_cast<std::size_t>(end - begin);
        if (file_.read_at(begin, chunk.data(), length) != static_cast<long>(length)) {
            why_not_ = path_ + ": cannot be read";
            return false;
        }
        for (std::size_t i = length; i > 0; --i)
            if (chunk[i - 1] == '\n') return file_.truncate_to(begin + i);
        end = begin;
    }
    why_not_ = path_ + ": is no run log (its header has no line end)";
    return false;
}

// The older files move one place down (the oldest is dropped) and the file becomes the
// newest of them; done under the file's lock, so no other writer rotates meanwhile.
bool LogFile::rotate() {
    for (int n = older_files_; n > 1; --n)
        if (!platform::rename_host(older_path(n - 1), older_path(n)) && errno != ENOENT)
            return false;
    return platform::rename_host(path_, older_path(1));
}

LogFile::Step LogFile::append_locked(std::string_view lines, std::string_view run_line,
                                     bool closes_run) {
    platform::File::Status st;
    // Another writer may have rotated the file or someone removed or replaced it since it
    // was opened. While the name still holds the open file, its status is that file's: one
    // call gives both the check and the size under the lock.
    if (!platform::name_status(path_, st) || !(st.id == open_id_) || !st.regular || st.links != 1)
        return Step::Again;
    // A file that ends where this writer's last block ended was checked then and ends whole:
    // the header check and the torn-tail look (three system calls a line) are not needed.
    const bool ends_as_written = st.id == written_id_ && st.bytes == written_end_;
    if (!ends_as_written && (!holds_a_log(st.bytes) || !file_.status(st))) return Step::Failed;
    const uint64_t start = st.bytes;  // after a torn tail was cut

    const std::string header = std::string(kHeaderLine) + '\n';
    const bool new_file = start == 0;
    const bool ends_in_run =
        !new_file && st.id == written_id_ && start == written_end_ && open_run_ == run_line;
    std::string block;
    if (new_file) block = header;
    if (!ends_in_run) {
        block += run_line;
        block += '\n';
    }
    block += lines;
    // The file becomes the older one when this block would take it to the limit, unless it
    // holds nothing but a header (a block larger than the limit then goes in alone).
    if (!new_file && start + block.size() >= size_limit_ && start > header.size()) {
        if (!rotate()) {
            why_not_ = path_ + ": cannot be renamed to " + older_path(1);
            return Step::Failed;
        }
        return Step::Again;
    }
    if (!file_.write_all(block.data(), block.size())) {
        // No part of a line stays behind; should even that fail, the next append cuts it.
        file_.truncate_to(start);
        why_not_ = path_ + ": cannot be written";
        return Step::Failed;
    }
    if (new_file) ++files_started_;
    written_id_ = st.id;
    written_end_ = start + block.size();
    open_run_ = closes_run ? std::string() : std::string(run_line);
    return Step::Written;
}

bool LogFile::append(std::string_view lines, std::string_view run_line, bool closes_run) {
    // A rotation by another writer, or a file replaced meanwhile, needs the file opened
    // anew; that is others' progress, so it is tried again until the wait's end.
    const double until = platform::monotonic_seconds() + kLockWaitMs / 1000.0;
    for (;;) {
        if (!file_.is_open()) {
            if (!platform::open_own_file(path_, platform::OwnContent::Append, file_, why_not_))
                break;
            if (!file_.identity(open_id_)) {
                why_not_ = path_ + ": cannot be read";
                file_ = platform::File();
                break;
            }
        }
        const double left_ms = (until - platform::monotonic_seconds()) * 1000.0;
        if (!file_.lock(left_ms > 0 ? static_cast<int>(left_ms) : 0)) {
            why_not_ = path_ + ": another writer keeps it locked";
            file_ = platform::File();
            break;
        }
        const Step step = append_locked(lines, run_line, closes_run);
        file_.unlock();
        if (step == Step::Written) return true;
        file_ = platform::File();
        if (step == Step::Failed) break;
        if (platform::monotonic_seconds() >= until) {
            why_not_ = path_ + ": keeps being replaced";
            break;
        }
    }
    open_run_.clear();
    return false;
}

RunLogger::RunLogger(LogFile& file, int data_set, const QString& title, const QDateTime& start,
                     std::string_view resume_of, bool watch)
    : file_(file),
      data_set_(data_set),
      run_line_(format_run_line(data_set, title, start, resume_of, watch)) {}

void RunLogger::write(const std::string& lines, bool closes_run) {
    if (!file_.append(lines, run_line_, closes_run)) failed_ = true;
}

void RunLogger::begin() { write({}, false); }

void RunLogger::excluded(std::string_view reason_word, std::string_view host_path) {
    write(format_excluded_line(reason_word, host_path) + '\n', false);
}

void RunLogger::launch(const LaunchLine& line) { write(format_launch(line) + '\n', false); }

void RunLogger::note(std::string_view mark, const QStringList& fields) {
    std::string text(mark);
    for (const QString& field : fields) add_field(text, clean_field(field));
    write(text + '\n', false);
}

void RunLogger::end(Outcome outcome, const RunCounts& counts) {
    write(format_end_line(outcome, counts) + '\n', true);
}

bool RunLogger::failure_to_report() {
    if (!failed_ || reported_) return false;
    reported_ = true;
    return true;
}

}  // namespace tav::runlog
