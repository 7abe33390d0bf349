// One level in play: the state that kentta's three stages pass on, the
// level build and the play loop, split so that a single frame can be run.
#pragma once

#include "anim.h"

struct Taso {
    int k = 0;            // level number
    ANIM ani[60];         // 0 ball, 1 paddle, 2 .. palam - 1 bricks
    int naky[60] = {};    // 1 = in play
    int palam = 0;        // one past the last brick slot
    int paloja = 0;       // bricks still standing
    ANIM varasto[3];      // 0, 1 life icons, 2 level-name sign
    int x = 0, y = 0;     // placement cursor of a layout walk
    int sat = 0, sat2 = 0;
    int l = 0;            // slot of the brick being built
    int pysayta = 0;      // 1 once the ball is lost or the player gives up
    char pis[6] = {};     // the score as last built, five digits at most
    ANIM pist[5];         // the score digits on screen
    int frame = 0;        // glyph of the digit being cut
};

// What one frame of play ended in.
enum {
    RUUTU_JATKUU = 0,   // the ball is in play
    RUUTU_PYSAYTETTY,   // ball lost, or Esc with the mouse: this life is over
    RUUTU_TASO_LAPI,    // the last brick fell: pallo and pisteet are set
    RUUTU_PELI_LOPPUI,  // Esc with the keyboard: straight to the game end
};

// Clears the stop flag, seeds the generator, clears naky and builds level k
// (bricks, sign, paddle, life icons, the font sheet into kirjpus). False,
// with nothing built, for k outside 1 to 10.
bool rakennataso(Taso& t, int k);

// The start of a life: key table, the ball at pallo, the play background,
// pysayta 0, the score digits.
void aloitaelama(Taso& t);
// Cuts the score digits from kirjpus for the present pisteet.
void rakennanumerot(Taso& t);
// One game frame, from drawing to reading the player's input.
int pelaaruutu(Taso& t);
// Plays life after life; 1 when the level was cleared, 0 when the game is
// over (no lives left, or Esc).
int pelaa(Taso& t);
