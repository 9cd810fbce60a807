// The command line that the engine assembles, split again as the platform's program start
// splits it: the target path and each linked name arrive as exactly one argument, equal to
// the name (with "./" in front of a relative one that begins with '-'). Driven through the
// real job run over a directory that holds one file of the fuzzed name; the launch callback
// answers 0 in phase 1, so nothing is started.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/job/job.h"
#include "helpers/job_block.h"
#include "platform/platform.h"

namespace {

const std::string& work_dir() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/fuzz_cmdline_XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        return std::string(pattern);
    }();
    return dir;
}

int g_calls = 0;

std::string as_argument(const char* name) {
    return name[0] == '-' ? std::string("./") + name : std::string(name);
}

int16_t on_launch(uint16_t, void* job_address, void* phase, void*, void*, uint32_t, uint32_t) {
    if (*static_cast<uint16_t*>(phase) != 1) std::abort();  // nothing may be launched
    ++g_calls;
    const auto& job = *static_cast<const veda1::Job*>(job_address);
    std::vector<std::string> expected{"-a"};
    if (job.linked_name_1[0] != 0) expected.push_back(as_argument(job.linked_name_1));
    expected.push_back("mid");
    expected.push_back(as_argument(job.target_path));
    if (job.linked_name_2[0] != 0) expected.push_back(as_argument(job.linked_name_2));
    expected.push_back("end");
    if (platform::split_arguments(job.command_line) != expected) std::abort();
    // The second pattern takes every component from the file: the target path again.
    if (std::string(job.linked_name_2) != job.target_path) std::abort();
    return 0;
}

int16_t on_entry(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t) { return 1; }
int16_t on_error(uint16_t, void*, void*, void*, void*, uint32_t, uint32_t) { return -1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Input: the file name (code page 932), then after a zero byte the linked-name pattern.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = input.find('\0');
    const std::string name = input.substr(0, zero);
    const std::string pattern = zero == std::string::npos ? "*.BAK" : input.substr(zero + 1);
    if (pattern.find('\0') != std::string::npos || name.empty() || name.size() > 200) return 0;
    if (name == "." || name == ".." || name.find('/') != std::string::npos) return 0;
    std::string host_name;
    if (!platform::cp932_to_utf8(name, host_name)) return 0;
    // A '\' that is not the trail byte of a double-byte character is a separator here.
    std::string round_trip;
    if (!platform::utf8_to_cp932(host_name, round_trip) || round_trip != name) return 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (platform::is_lead_byte(static_cast<unsigned char>(name[i])))
            ++i;
        else if (name[i] == '\\')
            return 0;
    }

    const std::string file = work_dir() + "/" + host_name;
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return 0;  // a name the host refuses
    close(fd);

    tav_test::JobBlock job;
    job.target_group = work_dir() + "/*.*";
    job.slots = {"-a", pattern, "mid", "", "*:*\\*.*", "end"};
    job.fields.launch_callback = on_launch;
    job.fields.entry_callback = on_entry;
    job.fields.error_callback = on_error;
    JobParams& params = job.params();

    g_calls = 0;
    const uint8_t result = veda1::run_job(params);
    unlink(file.c_str());
    // The target path always fits; the launch is asked for unless the linked name cannot.
    const std::string target = work_dir() + "/" + name;
    if (target.size() + pattern.size() + 5 <= platform::kMaxPath && g_calls != 1) std::abort();
    if (g_calls == 1 && result != 0) std::abort();
    if (g_calls > 1) std::abort();
    return 0;
}
