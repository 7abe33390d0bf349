// Numbers as the options, the environment and scripts take them, read one
// way everywhere: decimal digits, a minus sign in front only where the
// range has negative numbers, and for a fraction one point between digits.
// Nothing else counts: no empty text, no spaces, no "+", no "0x2", no "1e1",
// no "2." or ".5", no "inf". A number outside [lo, hi] is refused as well.
#pragma once

#include <charconv>
#include <cstdlib>
#include <string>
#include <concepts>
#include <string_view>
#include <system_error>

namespace vpc {

namespace number_detail {

constexpr bool digit(char c) { return c >= '0' && c <= '9'; }

// Digits, with a minus in front when `minus`, and a point between digits when
// `point`.
constexpr bool well_formed(std::string_view s, bool minus, bool point)
{
    if (minus && !s.empty() && s[0] == '-') s.remove_prefix(1);
    std::size_t i = 0;
    while (i < s.size() && digit(s[i])) ++i;
    if (i == 0) return false;
    if (i == s.size()) return true;
    if (!point || s[i] != '.') return false;
    std::size_t j = ++i;
    while (j < s.size() && digit(s[j])) ++j;
    return j > i && j == s.size();
}

} // namespace number_detail

// The whole of `text` as a whole number in [lo, hi]; `out` is set only then.
template <std::integral T>
bool parse_number(std::string_view text, T lo, T hi, T& out)
{
    if (!number_detail::well_formed(text, lo < 0, false)) return false;
    T v{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// The whole of `text` as a number in [lo, hi], with a fraction or without.
inline bool parse_number(std::string_view text, double lo, double hi, double& out)
{
    if (!number_detail::well_formed(text, lo < 0, true)) return false;
    double v = 0;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || end != text.data() + text.size() || !(v >= lo && v <= hi)) return false;
#else
    // A library without from_chars for fractions (the browser build's):
    // the text is plain digits and a point by now, which strtod reads the
    // same way in the C locale's numbers the programs keep.
    std::string copy(text);
    char* end = nullptr;
    v = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !(v >= lo && v <= hi)) return false;
#endif
    out = v;
    return true;
}

} // namespace vpc
