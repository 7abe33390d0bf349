// Sprites: frames cut from a sheet, drawn into kakpus with save-under.
#pragma once

struct ANIM {
    unsigned char* kehys[64];    // frame bitmaps, 0 to kehykset - 1 in use
    int nytkehys;                // current frame
    int kehykset;                // number of frames
    unsigned char* bittikartta;  // == kehys[nytkehys]
    unsigned char* tausta;       // background save area
    int x, y;
    int xkoko, ykoko;
    int xnopeus, ynopeus;

    ANIM();
    ~ANIM();  // gives the blocks back
    ANIM(const ANIM&) = delete;
    ANIM& operator=(const ANIM&) = delete;
};

void alataa(ANIM& s, int x, int y, int xnopeus, int ynopeus, int xkoko, int ykoko,
            const unsigned char* bittikarttapuskuri, int puskurix, int puskuriy,
            int puskurixs, int kehykset, int kehys);
void apiirra(ANIM& s);
void apiilota(ANIM& s);
void asiirra(ANIM& s);
void aaseta(ANIM& s, int x, int y);
void aasetanopeus(ANIM& s, int xnopeus, int ynopeus);
void aanimoi(ANIM& s);
int atormaako(const ANIM& a, const ANIM& b);
