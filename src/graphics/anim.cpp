// Sprites: frames cut from a sheet, drawn into kakpus with save-under, and
// pixel-exact collision at the next positions.
#include "anim.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kuva.h"
#include "dos.h"

namespace {

constexpr int LEVEYS = 320;
constexpr int KORKEUS = 200;

// Gives back every block the record holds, so that a record filled again
// and again (the score digits, each line of text) costs nothing extra.
void vapauta(ANIM& s) {
    for (unsigned char*& k : s.kehys) {
        if (k) dos_free(k);
        k = nullptr;
    }
    if (s.tausta) dos_free(s.tausta);
    s.tausta = nullptr;
    s.bittikartta = nullptr;
}

unsigned char* varaa(std::size_t koko) {
    auto* lohko = static_cast<unsigned char*>(dos_malloc(koko));
    if (!lohko) {
        cprintf("Virhe: Ei tarpeeksi muistia puskureille!");
        dos_exit(1);
    }
    return lohko;
}

// The part of the sprite that lies on the working frame, as ranges of its
// own rows and columns. Callers keep their sprites on the frame, so this is
// the whole sprite; one that strays is cut at the edges rather than written
// outside the buffer.
struct Ala {
    int y0, y1, x0, x1;
};

Ala ruudulla(const ANIM& s) {
    return {s.y < 0 ? -s.y : 0, s.y + s.ykoko > KORKEUS ? KORKEUS - s.y : s.ykoko,
            s.x < 0 ? -s.x : 0, s.x + s.xkoko > LEVEYS ? LEVEYS - s.x : s.xkoko};
}

// Whole words of pixels at a time, without a branch on every pixel: a
// byte of the mask is 0xFF where the sprite's pixel shows (is not colour
// 0), else 0. The blocks never overlap kakpus, so the order is free.
template <class T>
T lue(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void kirjoita(unsigned char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

template <class T>
T peite(T pikselit) {
    constexpr T ALA = static_cast<T>(static_cast<T>(~T{0}) / 0xFF * 0x7F);
    // The top bit of a byte is set where the byte is not zero.
    const T ylin = static_cast<T>((((pikselit & ALA) + ALA) | pikselit) & ~ALA);
    return static_cast<T>((ylin >> 7) * 0xFF);
}

// Eight or sixteen pixels as the compiler's own vectors of bytes: it finds
// the mask with one comparison, where a plain word needs the arithmetic above.
typedef unsigned char Tavut8 __attribute__((vector_size(8)));
typedef unsigned char Tavut16 __attribute__((vector_size(16)));

template <>
Tavut8 peite(Tavut8 pikselit) {
    return reinterpret_cast<Tavut8>(pikselit != 0);
}

template <>
Tavut16 peite(Tavut16 pikselit) {
    return reinterpret_cast<Tavut16>(pikselit != 0);
}

// Calls rivit(T{}) with the widest word a row of `leveys` pixels allows,
// once for the whole sprite.
template <class F>
void sanoin(int leveys, F rivit) {
    if (leveys >= 16)
        rivit(Tavut16{});
    else if (leveys >= 8)
        rivit(Tavut8{});
    else if (leveys >= 4)
        rivit(std::uint32_t{});
    else if (leveys >= 2)
        rivit(std::uint16_t{});
    else if (leveys == 1)
        rivit(std::uint8_t{});
}

// Goes over the columns x0 to x1 - 1 of a row in words of T: osa(xx) reads
// what the word at xx needs and gives back what writes it. The last word
// is moved back to end at x1, over the one before; it is read before
// anything is written, so that the pixels two words share come out the
// same from either.
template <class T, class F>
void sanoittain(int x0, int x1, F osa) {
    constexpr int N = sizeof(T);
    auto viimeinen = osa(x1 - N);
    for (int xx = x0; xx + N < x1; xx += N) osa(xx)();
    viimeinen();
}

// What the rows need, read once: for all the compiler knows, a byte
// written to the screen could change the record or kakpus itself.
struct Paikka {
    unsigned char* ruutu;
    unsigned char* tausta;
    const unsigned char* kuva;
    int x, y, xkoko;
};

Paikka paikka(const ANIM& s) { return {kakpus, s.tausta, s.bittikartta, s.x, s.y, s.xkoko}; }

}  // namespace

ANIM::ANIM()
    : kehys{}, nytkehys(0), kehykset(0), bittikartta(nullptr), tausta(nullptr), x(0), y(0),
      xkoko(0), ykoko(0), xnopeus(0), ynopeus(0) {}

ANIM::~ANIM() { vapauta(*this); }

void alataa(ANIM& s, int x, int y, int xnopeus, int ynopeus, int xkoko, int ykoko,
            const unsigned char* bittikarttapuskuri, int puskurix, int puskuriy,
            int puskurixs, int kehykset, int kehys) {
    vapauta(s);
    aaseta(s, x, y);
    aasetanopeus(s, xnopeus, ynopeus);
    s.xkoko = xkoko;
    s.ykoko = ykoko;
    // The record has room for 64 frames; keep the frame counts inside it.
    if (kehykset > 64) kehykset = 64;
    if (kehykset < 1) kehykset = 1;
    if (kehys < 0 || kehys >= kehykset) kehys = 0;
    s.nytkehys = kehys;
    s.kehykset = kehykset;

    std::size_t koko = xkoko > 0 && ykoko > 0 ? static_cast<std::size_t>(xkoko) * ykoko : 1;
    for (int n = 0; n < kehykset; n++) s.kehys[n] = varaa(koko);
    s.tausta = varaa(koko);
    s.bittikartta = s.kehys[s.nytkehys];

    // Frame n stands at column puskurix + n * (xkoko + 1): one sheet column
    // is skipped after each frame.
    for (int n = 0; n < kehykset; n++) {
        unsigned char* kohde = s.kehys[n];
        for (int yy = 0; yy < ykoko; yy++) {
            const unsigned char* rivi = bittikarttapuskuri +
                                        static_cast<long>(puskuriy + yy) * puskurixs + puskurix +
                                        n * (xkoko + 1);
            for (int xx = 0; xx < xkoko; xx++) kohde[yy * xkoko + xx] = rivi[xx];
        }
    }
}

void apiirra(ANIM& s) {
    const Ala a = ruudulla(s);
    const Paikka p = paikka(s);
    sanoin(a.x1 - a.x0, [&](auto sana) {
        using T = decltype(sana);
        for (int yy = a.y0; yy < a.y1; yy++) {
            unsigned char* ruutu = p.ruutu + (p.y + yy) * LEVEYS + p.x;
            unsigned char* tausta = p.tausta + yy * p.xkoko;
            const unsigned char* rivi = p.kuva + yy * p.xkoko;
            sanoittain<T>(a.x0, a.x1, [&](int xx) {
                const T kuva = lue<T>(rivi + xx), alla = lue<T>(ruutu + xx), m = peite(kuva);
                const T talteen = static_cast<T>((lue<T>(tausta + xx) & ~m) | (alla & m));
                const T uusi = static_cast<T>((alla & ~m) | kuva);
                return [=] {
                    kirjoita(tausta + xx, talteen);
                    kirjoita(ruutu + xx, uusi);
                };
            });
        }
    });
}

void apiilota(ANIM& s) {
    const Ala a = ruudulla(s);
    const Paikka p = paikka(s);
    sanoin(a.x1 - a.x0, [&](auto sana) {
        using T = decltype(sana);
        for (int yy = a.y0; yy < a.y1; yy++) {
            unsigned char* ruutu = p.ruutu + (p.y + yy) * LEVEYS + p.x;
            const unsigned char* tausta = p.tausta + yy * p.xkoko;
            const unsigned char* rivi = p.kuva + yy * p.xkoko;
            sanoittain<T>(a.x0, a.x1, [&](int xx) {
                const T m = peite(lue<T>(rivi + xx));
                const T uusi = static_cast<T>((lue<T>(ruutu + xx) & ~m) | (lue<T>(tausta + xx) & m));
                return [=] { kirjoita(ruutu + xx, uusi); };
            });
        }
    });
}

void asiirra(ANIM& s) {
    s.x += s.xnopeus;
    s.y += s.ynopeus;
}

void aaseta(ANIM& s, int x, int y) {
    s.x = x;
    s.y = y;
}

void aasetanopeus(ANIM& s, int xnopeus, int ynopeus) {
    s.xnopeus = xnopeus;
    s.ynopeus = ynopeus;
}

void aanimoi(ANIM& s) {
    s.nytkehys++;
    if (s.nytkehys >= s.kehykset) s.nytkehys = 0;
    s.bittikartta = s.kehys[s.nytkehys];
}

int atormaako(const ANIM& a, const ANIM& b) {
    int xmatka = (a.x + a.xnopeus) - (b.x + b.xnopeus);
    int ymatka = (a.y + a.ynopeus) - (b.y + b.ynopeus);

    // Settles only a sprite a that lies far enough right of or below b.
    if (xmatka > a.xkoko && xmatka > b.xkoko) return 0;
    if (ymatka > a.ykoko && ymatka > b.ykoko) return 0;

    for (int xx = 0; xx < a.xkoko; xx++) {
        for (int yy = 0; yy < a.ykoko; yy++) {
            int bx = xx + xmatka;
            int by = yy + ymatka;
            if (bx >= 0 && bx < b.xkoko && by >= 0 && by < b.ykoko &&
                a.bittikartta[yy * a.xkoko + xx] != 0 && b.bittikartta[by * b.xkoko + bx] != 0)
                return 1;
        }
    }
    return 0;
}
