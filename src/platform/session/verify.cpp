/*
 * Checks a replay in two independent ways: picture hashes compared as frames are shown, and the
 * high-score table's text compared before and after. The table functions share one line splitter,
 * which drops line ends and empty lines, so neither counts as a difference.
 */
#include "verify.h"

#include <algorithm>
#include <charconv>

namespace vpc {

void FrameChecker::frame_shown(std::uint64_t number, const Frame& frame)
{
    if (next_ >= checks_.size() || checks_[next_].frame != number) return;
    // Hashing costs as much as showing a frame: only the checked ones.
    bool equal = frame_check(frame) == checks_[next_].hash;
    // Advances after a difference too, so compared() counts on while first_bad_ and last_good_
    // stay fixed.
    ++next_;
    if (first_bad_) return;
    if (equal) last_good_ = number;
    else first_bad_ = number;
}

namespace {

std::vector<std::string> table_lines(const std::string& table)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < table.size()) {
        std::size_t end = table.find('\n', pos);
        if (end == std::string::npos) end = table.size();
        std::string l = table.substr(pos, end - pos);
        pos = end + 1;
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (!l.empty()) out.push_back(l);
    }
    return out;
}

bool score_of(const std::string& line, long& score)
{
    std::size_t n = line.find(' ');
    if (n == std::string::npos) n = line.size();
    auto [p, ec] = std::from_chars(line.data(), line.data() + n, score);
    // The whole first word must be a number: "1200 ANN" gives 1200, "12x ANN" is refused.
    return ec == std::errc() && p == line.data() + n;
}

} // namespace

std::vector<std::string> new_table_lines(const std::string& before, const std::string& after)
{
    std::vector<std::string> old = table_lines(before), out;
    for (const std::string& l : table_lines(after)) {
        auto it = std::find(old.begin(), old.end(), l);
        // An old line matches only once: with "500 BOB" once in before and twice in after, the
        // second is new.
        if (it != old.end()) old.erase(it);
        else out.push_back(l);
    }
    return out;
}

bool lowest_score(const std::string& table, long& score)
{
    bool any = false;
    for (const std::string& l : table_lines(table)) {
        long s = 0;
        if (!score_of(l, s)) continue;
        if (!any || s < score) score = s;
        any = true;
    }
    return any;
}

} // namespace vpc
