// The window's log (VOMBA_LOG): a line a call, written through at once so
// that a test or a player reading it meanwhile sees what happened so far.
#pragma once

#include <cstdio>
#include <string>

namespace vpc {

class WindowLog {
public:
    // Opens the file VOMBA_LOG names, if it names one.
    WindowLog();
    ~WindowLog();
    WindowLog(const WindowLog&) = delete;
    WindowLog& operator=(const WindowLog&) = delete;

    void operator()(const std::string& line);
    bool on() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
};

} // namespace vpc
