// The text screen and the teletype (see textscreen.h).
#include "textscreen.h"

#include <algorithm>
#include <cstring>

namespace vpc {

namespace {

// One cursor rule for both screens. Returns true when the write needs the
// screen scrolled up one row (the cursor is already on the last row).
template <int Cols, int Rows>
struct Teletype {
    // Before a glyph is placed at (row, col): nothing. After it: advance.
    static bool advance(int& row, int& col)
    {
        if (++col < Cols) return false;
        col = 0;
        return down(row);
    }
    static bool down(int& row)
    {
        if (row + 1 < Rows) {
            ++row;
            return false;
        }
        return true;
    }
};

using Text = Teletype<kTextCols, kTextRows>;
constexpr int kGraphicsCols = 40, kGraphicsRows = 25, kGraphicsWidth = 320, kGraphicsHeight = 200;
using Graphics = Teletype<kGraphicsCols, kGraphicsRows>;

// The DOS console's expansion of a tab: spaces to the next multiple of 8.
template <typename Put>
void console_bytes(std::string_view text, int& col, Put put)
{
    for (char c : text) {
        auto b = static_cast<std::uint8_t>(c);
        if (b == '\n') {
            put('\r');
            put('\n');
        } else if (b == '\t') {
            do put(' ');
            while (col % 8 != 0);
        } else {
            put(b);
        }
    }
}

} // namespace

void TextScreen::clear()
{
    for (auto& row : cells_)
        for (auto& c : row) c = TextCell{};
    row_ = col_ = 0;
}

void TextScreen::line_feed()
{
    if (!Text::down(row_)) return;
    std::memmove(&cells_[0], &cells_[1], sizeof cells_[0] * (kTextRows - 1));
    for (auto& c : cells_[kTextRows - 1]) c = TextCell{};
}

void TextScreen::put(std::uint8_t byte)
{
    switch (byte) {
    case '\r': col_ = 0; return;
    case '\n': line_feed(); return;
    case '\b': if (col_ > 0) --col_; return;
    case '\a': return;
    default: break;
    }
    // The teletype keeps the cell's colour.
    cells_[row_][col_].ch = byte;
    if (++col_ < kTextCols) return;
    col_ = 0;
    line_feed();
}

void TextScreen::write(std::string_view text)
{
    console_bytes(text, col_, [this](std::uint8_t b) { put(b); });
}

void render_text(const TextScreen& screen, int cell_w, std::uint8_t* out)
{
    cell_w = cell_w == 8 ? 8 : 9;
    const int width = kTextCols * cell_w;
    for (int r = 0; r < kTextRows; ++r) {
        for (int c = 0; c < kTextCols; ++c) {
            const TextCell& cell = screen.at(r, c);
            std::uint8_t fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 0x07;
            const unsigned char* glyph = kFont8x16[cell.ch];
            std::uint8_t* p = out + (r * kTextCellH) * width + c * cell_w;
            for (int y = 0; y < kTextCellH; ++y, p += width) {
                unsigned bits = glyph[y];
                for (int x = 0; x < 8; ++x) p[x] = (bits & (0x80u >> x)) ? fg : bg;
                if (cell_w == 9) p[8] = bg;
            }
        }
    }
}

void render_text_rgb(const TextScreen& screen, int cell_w, const std::uint8_t* rgb, std::uint8_t* out)
{
    cell_w = cell_w == 8 ? 8 : 9;
    const int pixels = kTextCols * cell_w * kTextHeight;
    // The indices first, then widened in place from the end backwards.
    render_text(screen, cell_w, out);
    for (int i = pixels - 1; i >= 0; --i) {
        const std::uint8_t* c = rgb + 3 * out[i];
        out[3 * i] = c[0];
        out[3 * i + 1] = c[1];
        out[3 * i + 2] = c[2];
    }
}

void write_graphics(std::uint8_t* vram, GraphicsCursor& cursor, std::string_view text, std::uint8_t colour)
{
    auto scroll = [vram] {
        std::memmove(vram, vram + 8 * kGraphicsWidth, kGraphicsWidth * (kGraphicsHeight - 8));
        std::memset(vram + kGraphicsWidth * (kGraphicsHeight - 8), 0, 8 * kGraphicsWidth);
    };
    auto put = [&](std::uint8_t b) {
        switch (b) {
        case '\r': cursor.col = 0; return;
        case '\n': if (Graphics::down(cursor.row)) scroll(); return;
        case '\b': if (cursor.col > 0) --cursor.col; return;
        case '\a': return;
        default: break;
        }
        std::uint8_t* p = vram + cursor.row * 8 * kGraphicsWidth + cursor.col * 8;
        for (int y = 0; y < 8; ++y, p += kGraphicsWidth) {
            unsigned bits = kFont8x8[b][y];
            for (int x = 0; x < 8; ++x)
                if (bits & (0x80u >> x)) p[x] = colour;
        }
        if (Graphics::advance(cursor.row, cursor.col)) scroll();
    };
    // Stay on the grid whatever the caller kept.
    cursor.row = std::clamp(cursor.row, 0, kGraphicsRows - 1);
    cursor.col = std::clamp(cursor.col, 0, kGraphicsCols - 1);
    console_bytes(text, cursor.col, put);
}

} // namespace vpc
