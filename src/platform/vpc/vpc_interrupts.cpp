// Interrupt vectors and their wrappers, the interrupt controller, and the
// software interrupts: 10h to the video BIOS, 33h to the mouse driver.
#include "vpc_interrupts.h"

#include <string>

#include "vpc_machine.h"

namespace vpc {
namespace {

constexpr unsigned short kCodeSelector = 0x00A7;

std::string describe(const _go32_dpmi_seginfo& d)
{
    auto& s = st();
    if (d.pm_offset == bios_address()) return "bios";
    if (auto w = s.wrappers.find(d.pm_offset); w != s.wrappers.end())
        return format("wrapper %lu", w->second->number);
    return format("offset=%lx", d.pm_offset);
}

} // namespace

Interrupts::Interrupts()
{
    vectors[9].pm_offset = bios_address();
    vectors[9].pm_selector = _my_cs();
}

Handler wrapped_handler(unsigned long at)
{
    auto& wrappers = st().wrappers;
    auto w = wrappers.find(at);
    return w != wrappers.end() ? w->second->handler : nullptr;
}

void pic_command(unsigned char value)
{
    if (value == 0x20) {
        ++st().interrupts.eoi;
        log_line("eoi");
    }
}

} // namespace vpc

using vpc::st;

int int86(int intno, REGS* in, REGS* out)
{
    REGS r = in ? *in : REGS{};
    if (intno == 0x10) {
        vpc::video_bios(r);
    } else if (intno == 0x33) {
        REGS before = r;
        vpc::mouse_driver(r);
        // The game reads the mouse every frame: the line is made only for a log.
        if (vpc::st().backend->logging())
            vpc::log_line(vpc::format("int33 ax=%04x bx=%04x cx=%04x dx=%04x -> ax=%04x bx=%04x cx=%04x dx=%04x",
                                      before.ax, before.bx, before.cx, before.dx, r.ax, r.bx, r.cx, r.dx));
        vpc::tell_mouse_wanted();
    } else {
        vpc::log_line(vpc::format("int%02x ax=%04x ignored", intno, r.ax));
    }
    if (out) *out = r;
    return r.ax;
}

int _go32_dpmi_get_protected_mode_interrupt_vector(int vector, _go32_dpmi_seginfo* info)
{
    if (vector < 0 || vector > 255 || !info) return -1;
    *info = st().interrupts.vectors[vector];
    return 0;
}

int _go32_dpmi_set_protected_mode_interrupt_vector(int vector, _go32_dpmi_seginfo* info)
{
    if (vector < 0 || vector > 255 || !info) return -1;
    st().interrupts.vectors[vector] = *info;
    vpc::log_line(vpc::format("vector %d set %s", vector, vpc::describe(*info).c_str()));
    return 0;
}

int _go32_dpmi_allocate_iret_wrapper(_go32_dpmi_seginfo* info)
{
    auto& s = st();
    if (!info || info->pm_offset == 0) return -1;
    void (*handler)();
    if (auto w = s.wrappers.find(info->pm_offset); w != s.wrappers.end()) handler = w->second->handler;
    else handler = reinterpret_cast<void (*)()>(info->pm_offset);
    // Wrappers live as long as the process, so an old descriptor never
    // names something else.
    auto* w = new vpc::Wrapper{handler, ++s.interrupts.wrapper_count};
    unsigned long at = reinterpret_cast<unsigned long>(w);
    s.wrappers[at] = w;
    info->pm_offset = at;
    return 0;
}

unsigned short _my_cs() { return vpc::kCodeSelector; }
