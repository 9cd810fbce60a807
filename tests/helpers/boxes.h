// The first lines of message texts: the end-of-run messages carry the run's counts on a
// second line, which the tests of the run's flow do not look at.
#pragma once

#include <string>
#include <vector>

namespace tav_test {

inline std::string first_line(const std::string& text) { return text.substr(0, text.find("\r\n")); }

inline std::vector<std::string> first_lines(const std::vector<std::string>& texts) {
    std::vector<std::string> lines;
    for (const std::string& t : texts) lines.push_back(first_line(t));
    return lines;
}

}  // namespace tav_test
