// Placeholder until the headless backend lands.
namespace vpc { void headless_placeholder() {} }
