#include "display/Glyphs.hpp"

#include <array>

namespace tr {
namespace {

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::array<std::string, kGlyphCount> buildTable() {
    std::array<std::string, kGlyphCount> t;
    t.fill(utf8(U'\u2191')); // codes 8, 33 and every code not listed below
    const std::pair<int, std::u32string> codes[] = {
        {0, U"\u23EF"},      {1, U"\u23ED"},       {2, U"\u23EE"},
        {3, U"\u23F9"},      {4, U"\u23ED\u23ED"}, {5, U"\u23EE\u23EE"},
        {6, U"\U0001F500"},  {7, U"\u2716"},       {9, U"\u2193"},
        {34, U"\u2193"},     {10, U"\U0001F4FB"},  {11, U"\U0001F3AE"},
        {13, U"\U0001F4E2"}, {14, U"\U0001F399"},  {15, U"\U0001F4FB\U0001F4F6"},
        {16, U"\U0001F4F6"}, {17, U"\U0001F4F1"},  {18, U"\U0001F4F2"},
        {19, U"\U0001F4E1"}, {20, U"\u25B2"},      {21, U"\u25BC"},
        {22, U"\U0001F50A"}, {23, U"\U0001F508"},  {24, U"\u2302"},
        {25, U"\u23FB"},     {26, U"\u26A1"},      {27, U"\u2B9C"},
        {28, U"\U0001F3E0"}, {29, U"\u25C0"},      {30, U"\u25B6"},
        {31, U"\u2190"},     {32, U"\u2192"},      {35, U"\u2196"},
        {36, U"\u2197"},     {37, U"\u2198"},      {38, U"\u2199"},
        {39, U"\U0001F39A"}, {40, U"\u2699"},      {41, U"\U0001F518"},
        {42, U"\u26ED"},     {43, U"\U0001F4A1"},  {44, U"\U0001F509"},
        {45, U"\U0001F50D"}, {46, U"\U0001F4D6"},  {47, U"\U0001F3A7"},
        {12, U"\U0001F3A7"}, {48, U"\U0001F4DA"},  {49, U"\U0001F3B5"},
        {50, U"\U0001F442"}, {51, U"+"},           {52, U"-"},
        {53, U"\u2139"},     {54, U"\u2753"},      {55, U"\u2934"},
        {56, U"\u2935"},
    };
    for (const auto& [code, text] : codes) {
        std::string s;
        for (char32_t c : text)
            s += utf8(c);
        t[static_cast<size_t>(code)] = s;
    }
    return t;
}

} // namespace

const std::string& glyphText(int code) {
    static const std::array<std::string, kGlyphCount> table = buildTable();
    static const std::string unknown = "?";
    if (code < 0 || code >= kGlyphCount)
        return unknown;
    return table[static_cast<size_t>(code)];
}

} // namespace tr
