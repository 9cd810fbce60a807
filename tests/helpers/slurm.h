// The single-node Slurm cluster that the test command starts for the tests of runs on Slurm
// (scripts/slurm-cluster.sh, a fixture of the suite): where its configuration lies, or why
// there is none here. Tests that need it skip, saying why, when it is not up.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "helpers/support.h"

namespace tav_test {

struct SlurmCluster {
    bool up = false;
    std::string why_not;  // when not up
    std::string conf;     // SLURM_CONF
    std::string bin;      // the folder of sbatch and the others
};

inline SlurmCluster slurm_cluster() {
    SlurmCluster cluster;
    const char* dir = std::getenv("TAV_SLURM_CLUSTER_DIR");
    if (dir == nullptr || *dir == '\0') {
        cluster.why_not = "TAV_SLURM_CLUSTER_DIR is not set (run the tests through ctest)";
        return cluster;
    }
    std::ifstream env(std::string(dir) + "/cluster.env");
    std::string line;
    while (std::getline(env, line)) {
        if (line.rfind("SLURM_CONF=", 0) == 0) cluster.conf = line.substr(11);
        if (line.rfind("TAV_SLURM_BIN=", 0) == 0) cluster.bin = line.substr(14);
    }
    cluster.up = !cluster.conf.empty() && !cluster.bin.empty();
    if (!cluster.up) {
        cluster.why_not = read_bytes(std::string(dir) + "/unavailable");
        if (cluster.why_not.empty()) cluster.why_not = "the single-node Slurm cluster is not up";
    }
    return cluster;
}

// Runs a Slurm command of the test's cluster (through the shell), its standard output.
inline std::string slurm_output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

}  // namespace tav_test

// Skips the test, saying why, when the cluster is not up; otherwise points the Slurm
// commands at it.
#define TAV_NEED_SLURM()                                                      \
    do {                                                                      \
        const tav_test::SlurmCluster tav_cluster = tav_test::slurm_cluster(); \
        if (!tav_cluster.up) GTEST_SKIP() << tav_cluster.why_not;             \
        setenv("SLURM_CONF", tav_cluster.conf.c_str(), 1);                    \
    } while (false)
