// Files and folders for tests: a whole file read or written in one call, a
// scratch folder that goes away with its test, and the game's pictures
// copied into one.
//
//   vomba::testing::Scratch dir("hiscore");   // /tmp/vomba-hiscore-XXXXXX
//   dir.enter();                               // the current folder until it goes
//   put(dir / "VMB.DAT", "5000   A\r\n");
//   EXPECT_EQ(slurp(dir / "VMB.DAT"), ...);
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace vomba::testing {

namespace fs = std::filesystem;

// The bytes of a file; empty when it cannot be read.
inline std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the file with these bytes.
inline void put(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// The rest of an open file, which is then closed.
inline std::string read_all(std::FILE* f)
{
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    std::fclose(f);
    return s;
}

// Text split at line feeds (a carriage return stays on its line).
inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// How many lines of `text` start with `what`.
inline int count_lines(const std::string& text, const std::string& what)
{
    int n = 0;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) n += l.rfind(what, 0) == 0;
    return n;
}

// A new empty folder /tmp/vomba-NAME-XXXXXX that the caller owns.
inline fs::path new_folder(const std::string& name)
{
    std::string tmpl = "/tmp/vomba-" + name + "-XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a folder like " + tmpl);
    return tmpl;
}

// Copies the regular files of `from` into `to`; with an extension, only the
// files that end in it, in either case.
inline void copy_files(const fs::path& from, const fs::path& to, const std::string& extension = "")
{
    auto upper = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
        return s;
    };
    for (const auto& e : fs::directory_iterator(from)) {
        if (!e.is_regular_file()) continue;
        if (!extension.empty() && upper(e.path().extension().string()) != upper(extension)) continue;
        fs::copy_file(e.path(), to / e.path().filename());
    }
}

// A folder of the test's own, removed with all it holds when this goes;
// enter() makes it (or a folder inside it) the current folder until then.
class Scratch {
public:
    explicit Scratch(const std::string& name) : dir_(new_folder(name)) {}
    ~Scratch()
    {
        if (!old_cwd_.empty()) {
            std::error_code e;
            fs::current_path(old_cwd_, e);
        }
        if (!keep_) {
            std::error_code e;
            fs::remove_all(dir_, e);
        }
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const fs::path& path() const { return dir_; }
    operator const fs::path&() const { return dir_; }
    fs::path operator/(const fs::path& p) const { return dir_ / p; }
    std::string string() const { return dir_.string(); }

    void enter(const fs::path& sub = {})
    {
        if (old_cwd_.empty()) old_cwd_ = fs::current_path();
        fs::create_directories(dir_ / sub);
        fs::current_path(dir_ / sub);
    }
    // Left behind for a look after a failure.
    void keep() { keep_ = true; }

private:
    fs::path dir_;
    fs::path old_cwd_;
    bool keep_ = false;
};

} // namespace vomba::testing
