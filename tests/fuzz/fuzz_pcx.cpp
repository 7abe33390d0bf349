// Arbitrary bytes as a picture file: the decoder and the palette reader
// must stay inside their buffers whatever the header and the runs say.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz_common.h"
#include "kuva.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::scratch();
    fuzz::write_file("FUZZ.PCX", data, size);
    auto buffer = std::make_unique<unsigned char[]>(64000);
    unsigned char pal[768];
    fuzz::run([&] {
        lataapcx("fuzz.pcx", buffer.get());
        lataapaletti("FUZZ.PCX", pal);
    });
    for (unsigned char c : pal)
        if (c > 63) std::abort();
    return 0;
}
