// The five records of "VMB.DAT" as the game-end stage reads and writes them.
#pragma once

#include <cstdio>

struct TULOS {
    int pisteet;
    char nimi[11];  // up to 10 characters
};

// The most bytes one reading of the table takes from the file: five
// records need far less, and no size of file may cost time or memory.
constexpr long TAULURAJA = 4096;

// Reads one line into rivi, at most koko - 1 bytes with its line feed if
// that fits; the rest of a longer line is skipped. Takes at most
// `jaljella` bytes from the file and counts them off; when none are left
// the file reads as ended. 0 at the end of the file.
int luerivi(std::FILE* tied, char* rivi, int koko, long& jaljella);
// One record from a line (line feed optional): a line without a score
// gives 0 and an empty name; a name is cut at 10 characters.
TULOS tulkitse(const char* rivi);
// Five records; lines that are missing read as 0 with an empty name.
void luetaulu(std::FILE* tied, TULOS taulu[5]);
// The place (1 to 5) a score takes in the table, 0 when it does not qualify.
int sijoitus(const TULOS taulu[5], int pisteet);
// Exactly five lines, the new record at place `sija` (0: none).
void kirjoitataulu(std::FILE* tied, const TULOS taulu[5], int sija, int pisteet,
                   const char* nimi);
