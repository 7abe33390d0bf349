// The PC's own screen for console text: the 80 x 25 cells of text mode 3,
// the BIOS teletype that writes them, the same teletype on the 320 x 200
// graphics screen with the 8 x 8 font, and the glyph tables of both fonts.
// Nothing here knows a backend: a window, a PNG writer or a canvas turns
// the cells into pixels with render_text().
#pragma once

#include <cstdint>
#include <string_view>

// Latin-1 glyph tables made from the console fonts at build time: one byte
// a row, the leftmost pixel in bit 7.
extern const unsigned char kFont8x16[256][16];
extern const unsigned char kFont8x8[256][8];

namespace vpc {

constexpr int kTextCols = 80;
constexpr int kTextRows = 25;
constexpr int kTextCellH = 16;
// Cells 9 pixels wide, as a VGA card shows mode 3: 720 x 400.
constexpr int kTextCellW = 9;
constexpr int kTextWidth = kTextCols * kTextCellW;
constexpr int kTextHeight = kTextRows * kTextCellH;

// Grey on black: what a mode set fills the screen with.
constexpr std::uint8_t kTextAttr = 0x07;

struct TextCell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = kTextAttr;  // low nibble foreground, bits 4-6 background
    bool operator==(const TextCell&) const = default;
};

class TextScreen {
public:
    // Blank cells and the cursor at the top left, as a mode set leaves them.
    void clear();

    // Console text as the C library hands it to the screen: each LF goes
    // out as CR LF (a text stream), every other byte as it is.
    void write(std::string_view text);
    // One byte through the BIOS teletype: CR to column 0, LF one row down,
    // BS one column back, BEL nothing; any other byte is a glyph at the
    // cursor, which then moves on, to the next row after the last column.
    // Moving down from the last row scrolls the screen up one row.
    void put(std::uint8_t byte);

    const TextCell& at(int row, int col) const { return cells_[row][col]; }
    int cursor_row() const { return row_; }
    int cursor_col() const { return col_; }

private:
    void line_feed();

    TextCell cells_[kTextRows][kTextCols];
    int row_ = 0, col_ = 0;
};

// The screen as pixels, kTextWidth x kTextHeight or 640 x 400 with
// `cell_w` 8: each a palette index 0-15 (the attribute's colour) into
// `out`, row after row. The ninth column of a 9-wide cell is background:
// the font's line-drawing codes are not Latin-1's letters.
void render_text(const TextScreen& screen, int cell_w, std::uint8_t* out);
// The same as 8-bit RGB through the first 16 colours of `rgb` (3 bytes each).
void render_text_rgb(const TextScreen& screen, int cell_w, const std::uint8_t* rgb, std::uint8_t* out);

// The teletype on the 320 x 200 graphics screen: 40 x 25 cells of 8 x 8,
// glyph pixels in `colour` over what is there, the same control bytes,
// scrolling the pixels up 8 rows (the new rows colour 0). LF goes out as
// CR LF as in write().
struct GraphicsCursor {
    int row = 0, col = 0;
};
void write_graphics(std::uint8_t* vram, GraphicsCursor& cursor, std::string_view text, std::uint8_t colour);

} // namespace vpc
