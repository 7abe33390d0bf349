// Finding the ball on the screen and learning the shapes of the ball and
// the paddle from the frames in which both are seen clearly.
#pragma once

#include "scene.h"
#include "shapes.h"

namespace autopilot {

// Finds the ball in the frame just read: near where it was, else anywhere.
void find_ball(Scene& scene, const Shapes& shapes, int paddle, SeenBall& ball);

// Counts the cells of the ball and of the paddle (drawn at `paddle`, < 0
// when not known) that stand out from the scene behind them.
void learn_shapes(Scene& scene, const SeenBall& ball, int paddle, Shapes& shapes);

} // namespace autopilot
