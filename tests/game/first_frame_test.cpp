// The first frame of every level, written as a PNG for looking at, and
// checked: every sprite that nothing covers shows all its opaque pixels.
#include <filesystem>
#include <memory>
#include <string>

#include "taso.h"
#include "headless.h"
#include "level_fixture.h"

namespace {

using leveltest::LevelTest;

bool peittyy(const ANIM& a, const ANIM& b) {
    return a.x < b.x + b.xkoko && b.x < a.x + a.xkoko && a.y < b.y + b.ykoko && b.y < a.y + a.ykoko;
}

TEST_F(LevelTest, FirstFrameOfEveryLevel) {
    const std::string kansio = std::string(VOMBA_BINARY_DIR) + "/shots/game";
    std::filesystem::create_directories(kansio);
    for (int k = 1; k <= 10; k++) {
        SCOPED_TRACE("level " + std::to_string(k));
        start_game(leveltest::real_pictures());
        fake_pc.frames.clear();
        pisteet = 1230;
        auto t = std::make_unique<Taso>();
        run_game([&] {
            // As the program does at start: the font sheet's palette.
            lataapaletti("VOMBAKIRJA.PCX", paletti);
            aseta_paletti(paletti);
            ASSERT_TRUE(rakennataso(*t, k));
            aloitaelama(*t);
            // Step 8 moves the paddle back; what was drawn is what counts.
            pelaaruutu(*t);
        });
        ASSERT_EQ(fake_pc.frames.size(), 1u);
        const vpc::Frame& f = fake_pc.frames[0];
        EXPECT_TRUE(vpc::write_png(f, kansio + "/taso" + std::to_string(k) + ".png"));

        // The bricks have not moved; the ball has, so take it back a step.
        aaseta(t->ani[0], t->ani[0].x - t->ani[0].xnopeus, t->ani[0].y - t->ani[0].ynopeus);
        t->ani[0].nytkehys = 0;
        t->ani[0].bittikartta = t->ani[0].kehys[0];
        for (int l = 2; l < t->palam; l++) t->ani[l].bittikartta = t->ani[l].kehys[l % t->ani[l].kehykset];
        // A level 9 brick may have been hit, and the digits cut again.
        for (int i = 0; i < 4; i++) t->pist[i].bittikartta = t->pist[i].kehys["1230"[i] - 21];
        std::vector<const ANIM*> piirretyt;
        for (int l = 0; l < t->palam; l++) piirretyt.push_back(&t->ani[l]);
        if (elamat == 3) piirretyt.push_back(&t->varasto[1]);
        piirretyt.push_back(&t->varasto[0]);
        piirretyt.push_back(&t->varasto[2]);
        for (int i = 0; i < 4; i++) piirretyt.push_back(&t->pist[i]);
        int tarkistettu = 0;
        for (std::size_t i = 0; i < piirretyt.size(); i++) {
            const ANIM& s = *piirretyt[i];
            bool peitetty = false;
            for (std::size_t j = i + 1; j < piirretyt.size(); j++) peitetty = peitetty || peittyy(s, *piirretyt[j]);
            if (peitetty) continue;
            tarkistettu++;
            for (int yy = 0; yy < s.ykoko; yy++)
                for (int xx = 0; xx < s.xkoko; xx++) {
                    unsigned char v = s.bittikartta[yy * s.xkoko + xx];
                    if (v != 0) {
                        ASSERT_EQ(f.pixels[(s.y + yy) * 320 + s.x + xx], v) << "sprite " << i << " at " << xx << "," << yy;
                    }
                }
        }
        EXPECT_GT(tarkistettu, k == 9 ? 20 : t->palam);
    }
}

}  // namespace
