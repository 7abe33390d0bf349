// Text with the bitmap font "VOMBAKIRJA.PCX": 64 glyphs of 12 x 25.
#pragma once

// Glyph frame of a character: letters 0 to 25, digits 27 to 36, else 26.
int merkkikehys(char c);
// Draws mjono into kakpus with its first glyph's top-left at (x, y).
void tulosta(const char* mjono, int y, int x);
