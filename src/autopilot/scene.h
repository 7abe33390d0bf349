// Reading the screen: the shown frame and what changed in it,
// and the scene behind the ball (what each pixel showed when it was last
// uncovered), with what the autopilot has learned of bricks and background.
#pragma once

#include <array>
#include <bitset>
#include <climits>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "playfield.h"

namespace autopilot {

// A set of 24-bit colours, a bit each.
struct ColourSet {
    std::vector<std::uint64_t> words = std::vector<std::uint64_t>((1u << 24) / 64);
    bool any = false;
    void add(Colour c)
    {
        words[c >> 6] |= std::uint64_t{1} << (c & 63);
        any = true;
    }
    bool has(Colour c) const { return (words[c >> 6] >> (c & 63)) & 1; }
};

// A frame as the autopilot keeps it: palette indices, and the colours
// they stood for when it was shown.
struct Picture {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kPixels);
    std::array<Colour, 256> colours{};
    Colour at(int q) const { return colours[pixels[q]]; }
};

// The ball as followed on the screen.
struct SeenBall {
    bool found = false;
    int x = 0, y = 0;     // top-left corner
    int dx = 0, dy = 0;   // the last move
    bool steady = false;  // the last move was one a flying ball makes
    int frames = 0;       // frames it has been followed
    bool falling_low = false;  // last seen just above the paddle, going down
    int lost = 0;              // balls lost in this game

    // Whether (px, py) is within `margin` of the ball found.
    bool covers(int px, int py, int margin) const
    {
        return found && px >= x - margin && px < x + kBall + margin && py >= y - margin && py < y + kBall + margin;
    }
    // Following starts over.
    void lose_sight()
    {
        found = false;
        steady = false;
        frames = 0;
    }
};

// Whether (x, y) is on the paddle drawn at `paddle` (< 0: not known).
constexpr bool on_paddle(int x, int y, int paddle)
{
    return y >= kPaddleY && y < kPaddleY + kPaddleH && paddle >= 0 && x >= paddle && x < paddle + kPaddleW;
}

// What the scene knows of one pixel, in one record: a look at a pixel
// reads one place.
struct Spot {
    // What it showed when last uncovered, and the play background where it
    // has been seen for sure (kept for the run); each with whether it is known.
    Colour behind = 0, background = 0;
    // The frame of its last change, and of the one before.
    int changed = INT_MIN, changed_before = INT_MIN;
    std::uint8_t behind_known = 0, background_known = 0;
    // At the level's first frame: unknown, background or brick.
    enum : std::uint8_t { kUnknown, kBackground, kBrick };
    std::uint8_t start_kind = kUnknown;
};

class Scene {
public:
    // A pixel that changed and then held this many frames is background.
    static constexpr int kSettle = 20;

    // Takes in the next frame shown; true when everything in it is new
    // (the first frame, or a new palette). Only the rows in `changed` are
    // looked at, when given: every row that changed must be among them.
    bool read(const vpc::Frame& frame, const std::bitset<kHeight>* changed = nullptr);
    // Frames read.
    int frame() const { return frame_; }
    // The level-name sign or the score changed in the frame just read.
    bool sign_changed() const { return sign_changed_; }
    bool score_changed() const { return score_changed_; }
    // The frame just read.
    const Picture& shown() const { return shown_; }
    Colour colour(int q) const { return shown_.at(q); }

    // The first frame of a game: nothing of it is known but what earlier
    // games taught about the background.
    void start_game(int paddle);
    // The first frame of a following level.
    void start_level(const SeenBall& ball);
    // Brings the scene up to date with the frame just read.
    void update(bool everything, const SeenBall& ball, int paddle);

    // Changed since the level began, and not long ago.
    bool changed_lately(int q) const { return lately(spots[q].changed); }
    // Changed lately also the time before.
    bool changed_lately_before(int q) const
    {
        return lately(spots[q].changed_before);
    }
    bool is_brick(int q) const
    {
        const Spot& s = spots[q];
        if (!s.behind_known) return false;
        if (lately(s.changed)) return true;
        if (s.background_known) return s.behind != s.background;
        if (s.start_kind == Spot::kBrick) return true;
        if (s.start_kind == Spot::kBackground) return false;
        return brick_colours.has(s.behind) && !background_colours.has(s.behind) && !ball_colours.has(s.behind);
    }

    // The bricks of the field, but where the ball is.
    void map_bricks(BrickMap& bricks, const SeenBall& ball) const;
    // The same, only near the ball: what the tests of its last pass need.
    void map_bricks_near(BrickMap& bricks, const SeenBall& ball) const;
    // Bricks standing, counted from the patches they make.
    int count_bricks(BrickMap& bricks, const SeenBall& ball) const;

    std::vector<Spot> spots = std::vector<Spot>(kPixels);
    ColourSet brick_colours, background_colours, ball_colours;

private:
    // A change in frame t was since the level began, and not long ago.
    bool lately(int t) const { return t >= level_frame0_ && frame_ - t < kSettle; }
    void look_at(int x, int y, const SeenBall& ball, int paddle) { look_at(x, y, at(x, y), ball, paddle); }
    void look_at(int x, int y, int q, const SeenBall& ball, int paddle);
    void look_at(int x0, int y0, int x1, int y1, const SeenBall& ball, int paddle);

    // The frame just read, kept up to date row by row where it changed;
    // the palette it came with, to tell when all its colours change.
    Picture shown_;
    std::uint8_t rgb_[768] = {};
    bool have_frame_ = false;
    // Of the watched area, in the frame just read: the first changed_count_.
    std::vector<int> changed_pixels_ = std::vector<int>((kSceneX1 - kSceneX0 + 1) * (kSceneY1 - kSceneY0 + 1));
    int changed_count_ = 0;
    bool sign_changed_ = false;
    bool score_changed_ = false;
    int frame_ = 0;

    std::deque<std::pair<int, int>> settling_;  // pixel, frame of its change
    int level_frame0_ = 0;

    // What was hidden in the frame before and needs a look now.
    bool band_hidden_ = true;
    int last_ball_x_ = -100, last_ball_y_ = -100, last_paddle_ = -1;
};

} // namespace autopilot
