// Placeholder until the virtual PC lands.
#include "platform/dos.h"
#include "platform/vpc.h"
#include <cstdarg>
#include <cstdlib>
unsigned char inportb(unsigned short) { return 0; }
void outportb(unsigned short, unsigned char) {}
int int86(int, REGS*, REGS* out) { return out->ax; }
void _dosmemputl(const void*, int, unsigned long) {}
int _go32_dpmi_get_protected_mode_interrupt_vector(int, _go32_dpmi_seginfo*) { return 0; }
int _go32_dpmi_set_protected_mode_interrupt_vector(int, _go32_dpmi_seginfo*) { return 0; }
int _go32_dpmi_allocate_iret_wrapper(_go32_dpmi_seginfo*) { return 0; }
unsigned short _my_cs() { return 0; }
int getch() { return 27; }
int cprintf(const char* f, ...) { va_list a; va_start(a, f); int n = std::vprintf(f, a); va_end(a); return n; }
std::FILE* dos_fopen(const char* n, const char* m) { return std::fopen(n, m); }
void* dos_malloc(std::size_t b) { return std::malloc(b); }
void dos_free(void* p) { std::free(p); }
std::time_t dos_time() { return 0; }
void dos_exit(int s) { throw vpc::ProcessExit{s}; }
void dos_set_teardown_hook(void (*)()) {}
void dos_set_close_handler(void (*)()) {}
namespace vpc {
Machine& Machine::get() { static Machine m; return m; }
void Machine::reset(Backend*, std::uint64_t) {}
int Machine::run(const std::function<int()>& e) { try { return e(); } catch (ProcessExit& x) { return x.status; } }
}
