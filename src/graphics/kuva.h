// The working frame, the font sheet buffer, the game palette, PCX loading,
// the retrace wait and the full-screen copy.
#pragma once

extern unsigned char* kakpus;   // 320 x 200 working frame, reserved by main
extern unsigned char* kirjpus;  // font sheet, 1600-pixel rows, reserved by main
extern unsigned char paletti[768];  // 256 x (r, g, b), 0 to 63
// 1 while a missing file's message waits for its key: a window closed then
// ends the run as that error does.
extern int virheodotus;

// Decodes a PCX picture into the first bytes of a 64000-byte buffer, row
// after row at the picture's own width; ends the program if the file is missing.
void lataapcx(const char* tiednimi, unsigned char* puskuri);
// Sets the display mode through the video BIOS: 0x13 graphics, 3 text (a
// message before a fatal end, the banner at the end).
void tila(unsigned short moodi);
// Reads the 768-byte palette at the end of a PCX file, each byte / 4.
void lataapaletti(const char* tiedostonimi, unsigned char* paletti);
// Writes all 256 colours to the colour registers.
void aseta_paletti(const unsigned char* paletti);
// Returns at the start of the next vertical retrace.
void odota();
// The full-screen copy: all 64000 bytes of kakpus to video memory.
void nayta();
