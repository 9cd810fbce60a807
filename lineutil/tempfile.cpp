// Temporary file names and the current directory.
#include <cerrno>
#include <cstring>
#include <string>

#include "engine/trace/trace.h"
#include "lineutil/lineutil.h"

namespace veda1 {

namespace {

constexpr char kMakeTempPath[] = "A0003:0052";
constexpr char kMakeTempNameIn[] = "A0003:0050";
constexpr char kGetCurrentDirectory[] = "A0003:0047";
constexpr char kChangeDirectory[] = "A0003:0046";
constexpr char kEnterDirectory[] = "A0003:0044";

// Copies text with its zero into a path buffer; false (nothing written) when it does not fit.
bool copy_path(std::string_view text, char* buffer) {
    if (text.size() > platform::kMaxPath) return false;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return true;
}

// The drive and directory part of changing the directory. The host has no drives, so only the
// directory is entered.
int enter_directory(std::string_view directory) {
    trace_entry(kEnterDirectory);
    // The root keeps its separator.
    if (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
    // A path that does not fit a path buffer cannot be entered; it is never cut.
    if (directory.size() > platform::kMaxPath || !platform::change_directory(directory)) {
        trace_failure(kEnterDirectory, 2);
        return -1;
    }
    return 0;
}

enum class Creation { Created, AllExist, Failed };

// Creates the first candidate TMXAA.AAA, TMXAA.AAB, ... (last letter fastest) that does not
// exist yet in the current directory; name receives it. Exclusive creation, so nobody can put
// a file or a link in its place between the test and the use.
Creation create_first_free(char (&name)[10]) {
    std::memcpy(name, "TMXXXXXXX", sizeof name);
    constexpr int kLetterPlaces[] = {3, 4, 6, 7, 8};
    constexpr long kCandidates = 26L * 26 * 26 * 26 * 26;
    name[5] = '.';
    for (long candidate = 0; candidate < kCandidates; ++candidate) {
        long rest = candidate;
        for (int place = 4; place >= 0; --place) {
            name[kLetterPlaces[place]] = static_cast<char>('A' + rest % 26);
            rest /= 26;
        }
        platform::File file;
        errno = 0;
        if (file.open(name, platform::File::Mode::CreateNew)) {
            file.close();
            return Creation::Created;
        }
        uint8_t attribute;
        // Any failure other than an existing name would repeat for every candidate.
        if (errno != EEXIST && !platform::get_attributes(name, attribute)) return Creation::Failed;
    }
    return Creation::AllExist;
}

}  // namespace

int get_current_directory(char* buffer) {
    trace_entry(kGetCurrentDirectory);
    std::string directory;
    if (!platform::current_directory(directory) || !copy_path(directory, buffer)) {
        trace_failure(kGetCurrentDirectory, 1);
        return -1;
    }
    return 0;
}

int change_directory(std::string_view path) {
    trace_entry(kChangeDirectory);
    // Too long to hold: refused as a directory that cannot be entered.
    if (path.size() > platform::kMaxPath) return enter_directory(path);
    // A drive letter names a drive that does not exist here: no absolute form.
    std::string absolute;
    if (!platform::absolute_path(path, absolute, platform::kMaxPath)) {
        trace_failure(kChangeDirectory, 1);
        return -1;
    }
    return enter_directory(absolute);
}

int make_temp_name_in(std::string_view directory, char* buffer) {
    trace_entry(kMakeTempNameIn);
    char saved[kPathBufferSize];
    if (get_current_directory(saved) != 0) {
        trace_failure(kMakeTempNameIn, 1);
        return -1;
    }

    int result = 0;
    bool created = false;
    if (change_directory(directory) != 0) {
        trace_failure(kMakeTempNameIn, 2);
        result = -1;
    } else {
        char name[10];
        const Creation creation = create_first_free(name);
        std::string absolute;
        if (creation == Creation::AllExist) {
            trace_failure(kMakeTempNameIn, 3);
            result = -1;
        } else if (creation == Creation::Failed) {
            trace_failure(kMakeTempNameIn, 6);
            result = -1;
        } else if (!platform::absolute_path(name, absolute, platform::kMaxPath) ||
                   !copy_path(absolute, buffer)) {
            platform::remove_file(name);
            trace_failure(kMakeTempNameIn, 4);
            result = -1;
        } else {
            created = true;
        }
    }

    // Every way out after saving the directory comes back to it.
    if (change_directory(saved) != 0) {
        trace_failure(kMakeTempNameIn, 5);
        if (created) platform::remove_file(buffer);
        result = -1;
    }
    return result;
}

int make_temp_path(char* buffer) {
    trace_entry(kMakeTempPath);
    std::string value;
    char directory[kPathBufferSize];
    std::string_view chosen;
    if (platform::get_environment("TMP", value) || platform::get_environment("TEMP", value)) {
        // A value too long for the buffer goes on uncopied and is refused on entering.
        chosen =
            copy_path(value, directory) ? std::string_view(directory) : std::string_view(value);
    } else {
        if (get_current_directory(buffer) != 0) {
            trace_failure(kMakeTempPath, 1);
            return -1;
        }
        copy_path(buffer, directory);
        chosen = directory;
    }
    if (make_temp_name_in(chosen, buffer) != 0) {
        trace_failure(kMakeTempPath, 2);
        return -1;
    }
    return 0;
}

}  // namespace veda1
