#include "app/runlog/run_log.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

void add_field(std::string& line, const std::string& field) {
    line += '\t';
    line += field;
}

std::string number(int value) { return std::to_string(value); }

std::string optional_number(const std::optional<int>& value) {
    return value ? number(*value) : std::string();
}

bool file_size(int fd, uint64_t& size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

// Cuts a torn last line (one without its line break) that an interrupted writer left, so
// the next line starts on a line of its own.
bool cut_torn_tail(int fd, uint64_t& size) {
    if (size == 0) return true;
    char last = 0;
    if (::pread(fd, &last, 1, static_cast<off_t>(size - 1)) != 1) return false;
    if (last == '\n') return true;
    std::array<char, 4096> chunk{};
    uint64_t end = size;
    while (end > 0) {
        const uint64_t begin = end > chunk.size() ? end - chunk.size() : 0;
        const auto length = static_cast<std::size_t>(end - begin);
        if (::pread(fd, chunk.data(), length, static_cast<off_t>(begin)) !=
            static_cast<ssize_t>(length))
            return false;
        for (std::size_t i = length; i > 0; --i) {
            if (chunk[i - 1] == '\n') {
                size = begin + i;
                return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
            }
        }
        end = begin;
    }
    size = 0;
    return ::ftruncate(fd, 0) == 0;
}

// Writes all of text at the end; on a failure the file is cut back to size, so no part of
// a line stays behind.
bool write_whole(int fd, std::string_view text, uint64_t size) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
                // Nothing more can be done; the reader skips a torn line.
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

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

QString iso_time(const QDateTime& time) { return QString::fromLatin1(iso_time_text(time)); }

std::string iso_time_text(const QDateTime& time) {
    if (!time.isValid()) return {};
    // The local calendar time of one second is kept: a line per launch would otherwise pay
    // a time-zone conversion each (the log's largest cost per line).
    thread_local time_t cached_second = -1;
    thread_local char cached[24] = {};
    const qint64 ms = time.toMSecsSinceEpoch();
    const time_t second = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    if (second != cached_second) {
        struct tm local {};
        if (localtime_r(&second, &local) == nullptr) return {};
        std::strftime(cached, sizeof cached, "%Y-%m-%dT%H:%M:%S", &local);
        cached_second = second;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%s.%03d", cached, static_cast<int>(ms - second * 1000));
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
    return text;
}

std::string format_run_line(int data_set, const QString& title, const QDateTime& start) {
    std::string text(kRunMark);
    add_field(text, number(data_set));
    add_field(text, clean_field(title));
    add_field(text, iso_time_text(start));
    return text;
}

std::string format_slurm_line(const QString& message) {
    std::string text(kSlurmMark);
    add_field(text, clean_field(message));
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

LogFile::LogFile(std::string path, uint64_t size_limit)
    : path_(std::move(path)), size_limit_(size_limit) {}

LogFile::~LogFile() { close_file(); }

void LogFile::close_file() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool LogFile::ensure_open() {
    if (fd_ >= 0) {
        // Still the file the name names, unless someone removed it meanwhile.
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && st.st_nlink > 0) return true;
        close_file();
    }
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) return false;
    if (!file_size(fd_, size_) || !cut_torn_tail(fd_, size_)) {
        close_file();
        return false;
    }
    return true;
}

bool LogFile::append(std::string_view lines, std::string_view run_line, bool closes_run) {
    if (!ensure_open()) {
        open_run_.clear();
        return false;
    }
    const std::string header = std::string(kHeaderLine) + '\n';
    auto block_for = [&](bool new_file) {
        std::string block;
        if (new_file) block = header;
        if (new_file || open_run_ != run_line) {
            block += run_line;
            block += '\n';
        }
        block += lines;
        return block;
    };
    bool new_file = size_ == 0;
    std::string block = block_for(new_file);
    // The file becomes the older one when this block would take it to the limit, unless it
    // holds nothing but a header (a block larger than the limit then goes in alone).
    if (!new_file && size_ + block.size() >= size_limit_ && size_ > header.size()) {
        close_file();
        if (::rename(path_.c_str(), older_path().c_str()) != 0 || !ensure_open()) {
            open_run_.clear();
            return false;
        }
        new_file = size_ == 0;
        block = block_for(new_file);
    }
    if (!write_whole(fd_, block, size_)) {
        open_run_.clear();
        close_file();
        return false;
    }
    size_ += block.size();
    if (new_file) ++files_started_;
    open_run_ = closes_run ? std::string() : std::string(run_line);
    return true;
}

RunLogger::RunLogger(LogFile& file, int data_set, const QString& title, const QDateTime& start)
    : file_(file), data_set_(data_set), run_line_(format_run_line(data_set, title, start)) {}

void RunLogger::write(const std::string& lines, bool closes_run) {
    if (!file_.append(lines, run_line_, closes_run)) failed_ = true;
}

void RunLogger::begin() { write({}, false); }

void RunLogger::launch(const LaunchLine& line) { write(format_launch(line) + '\n', false); }

void RunLogger::slurm_message(const QString& message) {
    write(format_slurm_line(message) + '\n', false);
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
