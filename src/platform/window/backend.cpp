// Placeholder until the window backend lands.
namespace vpc { void window_placeholder() {} }
