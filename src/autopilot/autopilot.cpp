// The autopilot: finds the ball and the bricks on the screen, follows the
// ball's path with the game's own rules and decides in which frame the
// paddle meets it, so that the ball goes where bricks still stand.
#include "autopilot.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ball_finder.h"
#include "contact.h"
#include "flight.h"
#include "menus.h"
#include "scene.h"
#include "shapes.h"
#include "frame_png.h"

namespace autopilot {

namespace {

// Mickeys that surely push the pointer to the left end of its range.
constexpr int kSlam = -400;

} // namespace

long resident_kb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

struct Autopilot::Impl {
    Options opt;

    Scene scene;
    Shapes shapes;
    SeenBall ball;
    BrickMap bricks = BrickMap(kPixels);  // for the planner
    Flight flight{shapes, bricks};
    ContactPlanner planner{flight, shapes, [this] { scene.map_bricks(bricks, ball); }};
    MenuPlayer menus;

    std::uint64_t frames_seen = 0;  // the machine's count at the last frame
    // Frames come two retrace periods apart in play.
    bool have_period = false;
    std::uint64_t last_period = 0;
    // The paddle: the column it is drawn at in this frame (< 0: not known),
    // the one it takes next, and the one it had in the frame before.
    int paddle_now = -1, paddle_next = -1, paddle_before = -1;

    // The game as seen.
    bool in_play = false;
    int level = 0;
    std::uint64_t level_start_ns = 0;
    std::uint64_t game_start_ns = 0;  // of the frame a game may have begun with
    int starts = 0, finished = 0;
    bool gave_up = false;
    vpc::Frame first_frame{};  // the frame a game may have begun with

    explicit Impl(Options o) : opt(std::move(o)), menus(opt.name) {}

    void report_game()
    {
        if (!opt.report_memory) return;
        std::fprintf(opt.out, "vomba-headless: game %d: level %d, %d balls lost, VmRSS %ld kB\n", finished, level,
                     ball.lost, resident_kb());
        std::fflush(opt.out);
    }

    void level_shot(const vpc::Frame& f)
    {
        if (opt.level_shots.empty()) return;
        std::error_code ec;
        std::filesystem::create_directories(opt.level_shots, ec);
        std::string path = opt.level_shots + "/game" + std::to_string(starts) + "-level" + std::to_string(level) + ".png";
        if (!vpc::write_png(f, path)) std::fprintf(opt.out, "vomba-headless: cannot write %s\n", path.c_str());
    }

    void give_up(vpc::Machine& m)
    {
        int left = scene.count_bricks(bricks, ball);
        std::fprintf(opt.out, "vomba-headless: autopilot: level %d not cleared in %llu virtual seconds, %d bricks left\n",
                     level, static_cast<unsigned long long>(opt.level_cap_ns / 1000000000ull), left);
        std::fflush(opt.out);
        gave_up = true;
        m.request_close();
    }

    // Follows the game from its frames: games and levels beginning and
    // ending, the ball, and where the paddle goes next.
    void on_frame(const vpc::Frame& f, vpc::Machine& m)
    {
        if (gave_up) return;
        std::uint64_t now = m.backend()->now_ns();
        // Frames come at the start of a period; round, as period_start rounds down.
        std::uint64_t period = vpc::period_of(now + vpc::period_start(1) / 2);
        // The machine tells which rows may have changed since the frame
        // before, if that was the last one seen here.
        std::uint64_t shown = m.frames_shown();
        bool everything = scene.read(f, shown == frames_seen + 1 ? &m.rows_changed() : nullptr);
        frames_seen = shown;
        bool in_step = have_period && period - last_period == 2;
        bool sign = scene.sign_changed();

        if (in_play && !in_step) {
            // The game-end stage shows its picture at once: the game is over.
            in_play = false;
            ++finished;
            if (ball.falling_low) ++ball.lost;  // the last one has no next life
            ball.falling_low = false;
            menus.game_over();
            report_game();
        }
        int paddle_asked = paddle_next;
        paddle_now = in_step ? paddle_asked : -1;
        if (in_play && scene.score_changed() && !sign) planner.brick_hit();
        if (in_play && sign) {
            ++level;
            level_start_ns = now;
            paddle_now = kPaddleStart;
            scene.start_level(ball);
            planner.drop_plan();
            level_shot(f);
        } else if (!in_play && (!in_step || sign)) {
            paddle_now = kPaddleStart;
            scene.start_game(paddle_now);
            ball.lose_sight();
            planner.drop_plan();
            game_start_ns = now;
            if (!opt.level_shots.empty()) first_frame = f;
        }

        if (in_step || in_play) find_ball(scene, shapes, paddle_now, ball);
        else ball.found = false;
        scene.update(everything, ball, paddle_now);
        learn_shapes(scene, ball, paddle_now, shapes);

        if (!in_play && in_step && ball.found && ball.frames >= 3) {
            in_play = true;
            ++starts;
            level = 1;
            level_start_ns = game_start_ns;
            menus.game_started();
            ball.lost = 0;
            level_shot(first_frame);
        }

        int column = paddle_asked >= 0 ? paddle_asked : kPaddleStart;
        if (ball.found && ball.steady) {
            if (ball.dx < -5) flight.left_speed_capped = false;
            // The tests of the pass just shown, with the paddle it had.
            Ball passed{ball.x, ball.y, ball.dx, ball.dy};
            bool met = false;
            scene.map_bricks_near(bricks, ball);
            flight.tests(passed, paddle_before, 0, &met);
            // After a contact its speed is one of three: keep clear until seen.
            column = met ? planner.away(passed) : planner.steer(passed, scene.frame(), paddle_now);
        }
        m.mouse_motion(kSlam, 0);
        m.mouse_motion((column - kPaddleMin) / 2, 0);
        paddle_before = paddle_now;
        paddle_next = column;

        if (in_play && now - level_start_ns > opt.level_cap_ns) give_up(m);

        have_period = true;
        last_period = period;
    }

    bool on_key_wait(vpc::Machine& m)
    {
        if (gave_up) return false;
        return menus.on_key_wait(m, scene.shown(), starts < opt.games);
    }
};

Autopilot::Autopilot(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}
Autopilot::~Autopilot() = default;
void Autopilot::on_frame(const vpc::Frame& frame, vpc::Machine& machine) { impl_->on_frame(frame, machine); }
bool Autopilot::on_key_wait(vpc::Machine& machine) { return impl_->on_key_wait(machine); }
bool Autopilot::gave_up() const { return impl_->gave_up; }
int Autopilot::games_started() const { return impl_->starts; }
int Autopilot::games_finished() const { return impl_->finished; }

} // namespace autopilot
