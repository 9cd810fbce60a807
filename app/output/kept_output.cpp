/*
 * Keeps the output of a run's programs in files: a folder per run below the log folder, and in it
 * a file per launch, named by its sequence number. Constructing a RunOutput first trims older run
 * folders to the total bound, then makes the new folder; open_launch creates the files in it, and
 * finish_file later cuts one to a limit by its path. An empty folder_ means that nothing is kept,
 * and the path and launch methods then return empty results. The first reason for a failure stays
 * in why_not_, and failure_to_report announces it once.
 */
#include "app/output/kept_output.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/core/settings.h"
#include "platform/platform.h"

namespace tav::output {

namespace fs = std::filesystem;

namespace {

// A folder of the user's own, made when missing; false with the reason in why.
bool own_folder(const std::string& path, std::string& why) {
    const platform::FolderProblem problem = platform::make_own_folder(path, false);
    if (problem == platform::FolderProblem::None) return true;
    why = path + ": " + platform::folder_problem_text(problem);
    return false;
}

// Bytes of the regular files directly inside folder; links are never followed.
uint64_t folder_bytes(const fs::path& folder) {
    uint64_t bytes = 0;
    std::error_code ec;
    // An entry whose type or size cannot be read counts as nothing; the increment resets ec, so
    // the walk goes on after it.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        if (!ec && fs::is_regular_file(st)) {
            const auto size = it->file_size(ec);
            if (!ec) bytes += size;
        }
    }
    return bytes;
}

// Removes the oldest run folders until the rest fits in total bytes.
void keep_newest_runs(const std::string& out_folder, uint64_t total) {
    // Name and size of each run folder; links and plain files in out_folder are left out. With a
    // total of 10 and sizes 6, 5 and 3 from oldest to newest, the sum 14 is too much, the 6 goes,
    // and 8 fits.
    std::vector<std::pair<std::string, uint64_t>> runs;
    uint64_t all = 0;
    std::error_code ec;
    for (fs::directory_iterator it(out_folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!fs::is_directory(it->symlink_status(ec)) || ec) continue;
        const uint64_t bytes = folder_bytes(it->path());
        runs.emplace_back(it->path().filename().string(), bytes);
        all += bytes;
    }
    std::sort(runs.begin(), runs.end());  // the names sort as the runs started
    for (const auto& [name, bytes] : runs) {
        if (all <= total) break;
        const std::string path = out_folder + "/" + name;
        // Only a folder of our own is removed, and remove_all never follows a link.
        if (platform::check_own_folder(path, false) != platform::FolderProblem::None) continue;
        fs::remove_all(path, ec);
        // Only a removal that succeeded lowers the sum; after a failed one the loop goes on to the
        // next newer folder.
        if (!ec) all -= bytes;
    }
}

// Date and time come first and in fixed width, which the sort in keep_newest_runs relies on. Two
// runs of one data set within a second get the same name; the constructor tells them apart.
std::string run_folder_name(int data_set, const QDateTime& start) {
    return start.toLocalTime().toString("yyyyMMdd-HHmmss").toStdString() + "-" +
           std::to_string(data_set);
}

}  // namespace

// A setting of zero or less leaves the default of Bounds. The cast comes before the
// multiplication, so that 4096 megabytes, for example, do not overflow a 32-bit int.
Bounds bounds_from_settings(const AppSettings& s) {
    Bounds bounds;
    if (s.output_file_kilobytes > 0)
        bounds.file = static_cast<uint64_t>(s.output_file_kilobytes) * 1024;
    if (s.output_total_megabytes > 0)
        bounds.total = static_cast<uint64_t>(s.output_total_megabytes) * 1024 * 1024;
    return bounds;
}

std::string dropped_line(uint64_t dropped, uint64_t limit) {
    return "[TAV: " + std::to_string(dropped) + " bytes past the limit of " +
           std::to_string(limit) + " bytes were dropped]\n";
}

std::string launch_file_name(int seq) {
    char name[32];
    std::snprintf(name, sizeof name, "%0*d%s", kLaunchNameDigits, seq, kLaunchNameSuffix);
    return name;
}

RunOutput::RunOutput(const std::string& log_folder, int data_set, const QDateTime& start,
                     Bounds bounds)
    : bounds_(bounds) {
    const std::string out = log_folder + "/" + kFolderName;
    std::string why;
    if (!own_folder(out, why)) {
        why_not_ = why;
        return;
    }
    // Done before this run's folder exists, so the new folder is neither counted nor removed.
    keep_newest_runs(out, bounds_.total);
    const std::string base = run_folder_name(data_set, start);
    // Tries base, then base-2 up to base-99. symlink_status makes even a dangling link count as a
    // taken name.
    for (int n = 1; n < 100; ++n) {
        const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        const std::string path = out + "/" + name;
        std::error_code ec;
        if (fs::exists(fs::symlink_status(path, ec))) continue;  // an earlier run of the second
        if (!own_folder(path, why)) {
            why_not_ = why;
            return;
        }
        folder_ = path;
        relative_folder_ = QString::fromLatin1(kFolderName) + "/" + QString::fromStdString(name);
        return;
    }
    why_not_ = out + ": no name is free for the run's folder";
}

RunOutput::Launch RunOutput::open_launch(int seq) {
    Launch launch;
    if (folder_.empty()) return launch;
    launch.host_path = host_path(seq);
    launch.fd = platform::create_private_file(launch.host_path);
    if (launch.fd < 0) {
        if (why_not_.empty()) why_not_ = launch.host_path + ": cannot be made";
        launch.host_path.clear();
        return launch;
    }
    launch.relative = relative_path(seq);
    return launch;
}

std::string RunOutput::host_path(int seq) const {
    return folder_.empty() ? std::string() : folder_ + "/" + launch_file_name(seq);
}

QString RunOutput::relative_path(int seq) const {
    return folder_.empty() ? QString()
                           : relative_folder_ + "/" + QString::fromStdString(launch_file_name(seq));
}

// Stops the keeping of output: with folder_ cleared, later launches get no file. fs::remove
// deletes only an empty folder, so one that already holds files stays on disk.
void RunOutput::give_up(std::string why) {
    std::error_code ec;
    if (!folder_.empty()) fs::remove(folder_, ec);  // made for the run, still empty
    folder_.clear();
    if (why_not_.empty()) why_not_ = std::move(why);
}

void RunOutput::close_launch(Launch& launch) {
    if (launch.fd >= 0) platform::close_descriptor(launch.fd);
    // Makes a second call for the same launch harmless.
    launch.fd = -1;
}

// Cuts the file to limit bytes and appends a line with the number dropped: 1500 bytes with a limit
// of 1000 keep the first 1000 and report 500. That line puts the file over limit again, so a
// second call would cut it off and count it as dropped.
void RunOutput::finish_file(const std::string& host_path, uint64_t limit) {
    // One look at the size for the usual file within its bound; opened only to cut it.
    std::error_code ec;
    // On an error file_size returns the largest value, which passes the comparison; the test of ec
    // after it catches that case.
    if (host_path.empty() || fs::file_size(host_path, ec) <= limit || ec) return;
    platform::File file;
    uint64_t size = 0;
    if (!file.open(host_path, platform::File::Mode::ReadWrite) || !file.size(size) || size <= limit)
        return;
    // The notice must start on its own line, so a newline goes before it unless the last kept byte
    // is one. With a limit of 0, or when that byte cannot be read, none is added.
    char last = '\n';
    if (limit > 0 && file.read_at(limit - 1, &last, 1) != 1) last = '\n';
    std::string tail = last == '\n' ? std::string() : std::string("\n");
    tail += dropped_line(size - limit, limit);
    if (file.truncate_to(limit) && file.seek(limit)) file.write_all(tail.data(), tail.size());
}

bool RunOutput::failure_to_report() {
    if (why_not_.empty() || reported_) return false;
    reported_ = true;
    return true;
}

// Reads at most max_bytes from the start; whole tells whether that covered the size found on
// opening. A part that could not be opened or read is returned as it was constructed.
FilePart read_part(const std::string& host_path, uint64_t max_bytes) {
    FilePart part;
    platform::File file;
    if (!platform::open_regular_file(host_path, file)) return part;
    uint64_t size = 0;
    file.size(size);
    std::string bytes(static_cast<std::size_t>(std::min(size, max_bytes)), '\0');
    const long n = file.read_at(0, bytes.data(), bytes.size());
    if (n < 0) return part;
    bytes.resize(static_cast<std::size_t>(n));
    part.readable = true;
    part.whole = size <= max_bytes;
    // A character split by the cut at max_bytes is no longer valid UTF-8 and decodes to a
    // replacement character.
    part.text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return part;
}

}  // namespace tav::output
