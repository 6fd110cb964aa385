// Every picture of the game: tile sheet, rover, shots, aliens, effects, rocks, status
// bar pieces, prompts, full-screen pictures and the bitmap font. One palette (warm
// sand, dusk sky, a teal-and-white rover, violet and green aliens) ties them together.
#include "media/make_media.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "media/media_canvas.h"

namespace {

constexpr double kPi = 3.14159265358979;

// Palette.
const Rgba kSand = rgb(226, 172, 104), kSandLight = rgb(246, 208, 146), kSandDark = rgb(186, 128, 72);
const Rgba kDirt = rgb(146, 92, 56), kDirtDark = rgb(112, 66, 42);
const Rgba kInk = rgb(34, 20, 24);
const Rgba kGold = rgb(255, 206, 92);

// top, mid and horizon are the sky gradient's stops; far fills the distant sand, and far_dark
// gives its specks and, darkened, the mesas of desert_scene.
struct SkyPalette {
    Rgba top, mid, horizon, far, far_dark;
};
// Used for the first stage's sky tiles and the title picture.
const SkyPalette kDusk{rgb(44, 32, 86), rgb(142, 66, 112), rgb(248, 146, 82), rgb(206, 122, 76), rgb(168, 92, 66)};
// Used for the second stage's sky tiles, 5 to 8.
const SkyPalette kNight{rgb(12, 14, 42), rgb(44, 40, 96), rgb(128, 86, 130), rgb(132, 88, 98), rgb(100, 66, 82)};

// A tiny ordered dither keeps one-tile gradients from banding.
double dither(int x, int y) {
    // The 16 levels become offsets of about -0.006 to +0.005 in mix position. The pattern repeats
    // every 4 pixels, and 32 is a multiple of 4, so it runs on unbroken from tile to tile.
    static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (m[y & 3][x & 3] / 16.0 - 0.5) / 255.0 * 3;
}

// Row 0 is centred on a and row 31 on b, so a tile that ends in a colour joins one that starts
// with it. Equal colours give a flat tile.
void gradient_tile(Canvas& c, int ox, int oy, Rgba a, Rgba b) {
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) c.set(ox + x, oy + y, mix(a, b, std::clamp(y / 31.0 + dither(x, y), 0.0, 1.0)));
}

// The dunes' body colour by day, which the middle layer lays behind the ground
// rows of the first stage (see the dune tiles below).
const Rgba kDuneBodyDay = rgb(190, 123, 75);

// Ground is drawn see-through over the dunes' solid body, which the middle
// layer keeps behind the ground rows in both stages: `k` is the colour wanted
// over the day body, returned as the translucent colour that gives it. Over the
// moonlit body of the second stage the same tile then reads as night sand, so
// one ground set serves both stages whose tile numbers the game fixes.
Rgba over_dunes(Rgba k, double alpha) {
    // Solves want = alpha * k + (1 - alpha) * body for k. Sand's green 172 over body 123 at alpha
    // 0.45 needs (172 - 67.65) / 0.45, about 232. Sand's red 226 over 190 would need 270, so it is
    // held at 255 and shows as about 219.
    auto unblend = [&](int want, int body) {
        return std::clamp(int(std::lround((want - (1 - alpha) * body) / alpha)), 0, 255);
    };
    return rgb(unblend(k.r, kDuneBodyDay.r), unblend(k.g, kDuneBodyDay.g), unblend(k.b, kDuneBodyDay.b),
               int(std::lround(alpha * 255)));
}
// Stored as alpha 115 of 255. A lower value lets more of the dune body through, but then
// over_dunes has to clamp more colours.
constexpr double kGroundAlpha = 0.45;

// Sand below a surface line `depth_at(x)` pixels down the tile; transparent above.
void sand_tile(Canvas& c, int ox, int oy, const std::function<int(int)>& depth_at, int seed) {
    for (int x = 0; x < 32; ++x) {
        // A depth of 32 leaves the column empty; the hazard tiles use this to open their pits.
        int d = depth_at(x);
        for (int y = d; y < 32; ++y) {
            double n = noise2(x, y, seed);
            // The sand darkens with depth, to 0.775 of the way at row 31 of a full column. A dark
            // speck adds 0.35, which can pass 1; mix then goes a little beyond kSandDark and to_u8
            // keeps it in range.
            Rgba k = mix(kSand, kSandDark, std::min(1.0, (y - d) / 40.0) + (n < 0.08 ? 0.35 : 0));
            // Two light rows mark the surface and a third, half as light, softens the step into
            // the body.
            if (y - d < 2) k = kSandLight;
            else if (y - d == 2) k = mix(kSandLight, kSand, 0.5);
            // Uses set so that the translucent colour lands in the sheet as it is; the mixing with
            // the dunes happens when the tile is drawn over them.
            c.set(ox + x, oy + y, over_dunes(k, kGroundAlpha));
        }
    }
}

void dirt_tile(Canvas& c, int ox, int oy, int seed) {
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            double n = noise2(x, y, seed);
            // Rows 3, 14 and 25 form darker bands. A speck on a band adds up to 1.0, which is
            // exactly kDirtDark.
            Rgba k = mix(kDirt, kDirtDark, (y % 11 == 3 ? 0.6 : 0.0) + (n < 0.12 ? 0.4 : 0.0));
            c.set(ox + x, oy + y, over_dunes(k, kGroundAlpha));
        }
}

// The top-left corner of a tile, numbered from 1, on the sheet of 8 tiles a row.
std::pair<int, int> tile_at(int tile) { return {((tile - 1) % 8) * 32, ((tile - 1) / 8) * 32}; }

void draw_sky_tiles(Canvas& sheet) {
    // 1-4 dusk sky and far sand, 5-8 the same by night: opaque, since the
    // play screen is never cleared.
    for (int s = 0; s < 2; ++s) {
        const SkyPalette& p = s == 0 ? kDusk : kNight;
        auto [ax, ay] = tile_at(1 + 4 * s);
        // The flat tile can be stacked for the upper sky. The next two run from top to mid and
        // from mid to horizon, so the rows laid out by plan_stage read as one gradient.
        gradient_tile(sheet, ax, ay, p.top, p.top);
        for (int i = 0; i < 3; ++i) {  // a few stars
            // The noise is below 1, so positions run from 1 to 30 and stars stay off the tile's
            // border. Fixed seeds put them in the same spots on every run.
            int sx = int(noise2(i, s, 7) * 30) + 1, sy = int(noise2(i, s, 8) * 30) + 1;
            sheet.set(ax + sx, ay + sy, s ? rgb(230, 230, 255) : rgb(190, 150, 200));
        }
        auto [bx, by] = tile_at(2 + 4 * s);
        gradient_tile(sheet, bx, by, p.top, p.mid);
        auto [cx, cy] = tile_at(3 + 4 * s);
        gradient_tile(sheet, cx, cy, p.mid, p.horizon);
        auto [dx, dy] = tile_at(4 + 4 * s);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                Rgba k = p.far;  // flat, so stacked rows show no seams
                // About one pixel in twenty is slightly darker. The second test uses another seed,
                // so its specks fall independently, on pixels the first one left alone.
                if (noise2(x, y, 30 + s) < 0.05) k = shade(k, 0.94);
                else if (noise2(x, y, 40 + s) < 0.03) k = p.far_dark;
                sheet.set(dx + x, dy + y, k);
            }
    }
}

void draw_dune_tiles(Canvas& sheet) {
    // 9-12 mid-distance dunes: rise, crest, fall, body (transparent above); 33-36
    // the same dunes by moonlight for the second stage.
    for (int night = 0; night < 2; ++night) {
        // The day colour is tied to the ground tiles: shade(dune, 0.96) comes to 190, 123, 75,
        // which is kDuneBodyDay. If one changes, the other must follow, or over_dunes works
        // against the wrong background.
        const Rgba dune = night ? rgb(120, 84, 96) : rgb(198, 128, 78);
        const Rgba dune_lit = night ? rgb(150, 112, 128) : rgb(228, 158, 96);
        const Rgba crest = night ? rgb(190, 170, 200) : kSandLight;
        const int first = night ? 33 : 9;
        // top gives the first sand row for each column. The body fades to shade(dune, 0.96) in row
        // 31, the base colour of the body tile, so the join to the row below does not show.
        auto dune_tile = [&](int tile, const std::function<double(int)>& top, bool lit_left) {
            auto [ox, oy] = tile_at(tile);
            for (int x = 0; x < 32; ++x) {
                int t = int(std::lround(top(x)));
                for (int y = std::max(0, t); y < 32; ++y) {
                    Rgba k = mix(lit_left ? dune_lit : dune, shade(dune, 0.96), y / 31.0);
                    // Only the surface pixel gets the crest light, half mixed in.
                    if (y == t) k = mix(k, crest, 0.5);
                    sheet.set(ox + x, oy + y, k);
                }
            }
        };
        // The rise climbs from row 31 to row 4, the crest arcs from 4 up to 2 and back to 4, and
        // the fall drops from 4 to 31. Because they all meet at row 4, crest tiles can be repeated
        // or left out between the other two.
        dune_tile(first, [](int x) { return 31 - 27 * std::sin((x / 31.0) * kPi / 2); }, true);
        dune_tile(first + 1, [](int x) { return 4 - 2 * std::sin(x / 31.0 * kPi); }, true);
        dune_tile(first + 2, [](int x) { return 4 + 27 * (1 - std::cos((x / 31.0) * kPi / 2)); }, false);
        // the dunes' body, flat so stacked rows show no seams
        auto [ox, oy] = tile_at(first + 3);
        // The noise varies the shade only slightly, so the tile stays close to the flat colour
        // that the translucent ground is worked out against.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                sheet.set(ox + x, oy + y, noise2(x, y, 12) < 0.05 ? shade(dune, 0.92) : shade(dune, 0.96));
    }
}

void draw_ground_tiles(Canvas& sheet) {
    // 13-16 ground: the surface lies the table's depth below the tile top.
    sand_tile(sheet, tile_at(13).first, tile_at(13).second, [](int x) { return x < 8 ? 0 : 2; }, 13);
    // The reverse of tile 13: the first 8 columns lie at depth 2 and the rest at 0.
    sand_tile(sheet, tile_at(14).first, tile_at(14).second, [](int x) { return x < 8 ? 2 : 0; }, 14);
    sand_tile(sheet, tile_at(15).first, tile_at(15).second, [](int) { return 4; }, 15);
    sand_tile(sheet, tile_at(16).first, tile_at(16).second, [](int) { return 6; }, 16);
    sand_tile(sheet, tile_at(17).first, tile_at(17).second, [](int) { return 0; }, 17);
}

// 18-20: hazards broken into the sand.
void draw_hazard_tiles(Canvas& sheet) {
    {  // 18 crater: a dark pit broken into the sand (drawn apart, so nothing spills)
        Canvas t(32, 32);
        // Columns 3 to 28 get depth 32 and stay empty, leaving a rim of sand 3 columns wide on
        // each side for the pit to sit between.
        sand_tile(t, 0, 0, [](int x) { return x < 3 || x > 28 ? 2 : 32; }, 18);
        // The centre is at row 1 with a vertical radius of 29, so only the lower half shows, as a
        // bowl reaching down to about row 30.
        t.fill_ellipse(16, 1, 15, 29, rgb(52, 28, 24));
        t.fill_ellipse(16, 1, 11, 24, rgb(22, 10, 12));
        t.line(1, 2, 5, 6, 2, kSandDark);
        t.line(30, 2, 26, 6, 2, kSandDark);
        sheet.blit(t, tile_at(18).first, tile_at(18).second);
    }
    {  // 19 crystal spikes
        Canvas t(32, 32);
        sand_tile(t, 0, 0, [](int) { return 20; }, 19);
        for (int i = 0; i < 4; ++i) {
            // Spikes start at columns 2, 10, 18 and 26, with tips alternating between rows 1 and
            // 6. The last would reach column 33; the separate canvas cuts it at 32, so it cannot
            // spill into tile 20. The bases at row 22 overlap the sand, which starts at row 20.
            double bx = 2 + i * 8;
            t.fill_polygon({{bx, 22.0}, {bx + 3.5, 1.0 + (i % 2) * 5}, {bx + 7, 22.0}}, rgb(224, 64, 96));
            t.line(bx + 3.5, 3 + (i % 2) * 5, bx + 3.5, 16, 1.2, rgb(255, 180, 200));
        }
        sheet.blit(t, tile_at(19).first, tile_at(19).second);
    }
    {  // 20 acid pool
        Canvas t(32, 32);
        // The same open middle as the crater, with rims only 2 columns wide.
        sand_tile(t, 0, 0, [](int x) { return x < 2 || x > 29 ? 2 : 32; }, 20);
        t.fill_ellipse(16, 1, 15, 29, rgb(70, 40, 30));
        // The smaller green ellipse inside the brown one leaves a band of about 2 pixels at the
        // sides and 4 at the bottom as the pool's bank.
        t.fill_ellipse(16, 1, 13, 25, rgb(90, 220, 70));
        t.fill_rect(3, 5, 26, 2, rgb(190, 255, 140));
        t.fill_ellipse(10, 14, 2, 2, rgb(200, 255, 160));
        t.fill_ellipse(21, 19, 1.5, 1.5, rgb(200, 255, 160));
        sheet.blit(t, tile_at(20).first, tile_at(20).second);
    }
}

void draw_beacon_tiles(Canvas& sheet) {
    for (int s = 0; s < 2; ++s) {  // 25/26 beacon in the dirt: off, on
        auto [ox, oy] = tile_at(25 + s);
        // Both states use the same seed, so the dirt around the beacon stays identical when it
        // changes from off to on.
        dirt_tile(sheet, ox, oy, 25);
        sheet.fill_rect(ox + 8, oy + 6, 16, 18, rgb(70, 74, 86));
        sheet.fill_rect(ox + 9, oy + 7, 14, 16, rgb(120, 126, 140));
        Rgba lamp = s ? rgb(90, 255, 120) : rgb(150, 30, 30);
        // The translucent glow comes before the lamp, so that the lamp keeps its full colour on
        // top of it.
        if (s) sheet.fill_ellipse(ox + 16, oy + 15, 10, 10, rgb(90, 255, 120, 90));
        sheet.fill_ellipse(ox + 16, oy + 15, 5, 5, lamp);
        sheet.fill_ellipse(ox + 14.5, oy + 13.5, 1.6, 1.6, rgb(255, 255, 255, 180));
    }
    dirt_tile(sheet, tile_at(27).first, tile_at(27).second, 27);
}

// 28-32: scenery standing on the ground.
void draw_scenery_tiles(Canvas& sheet) {
    {  // 28 cactus
        auto [ox, oy] = tile_at(28);
        Rgba g = rgb(72, 132, 70), gd = rgb(44, 96, 50);
        // The stem ends at row 31, the tile's last, so the plant meets the ground below without a
        // gap. These shapes go straight onto the sheet and must stay within their own 32 pixels.
        sheet.fill_rect(ox + 13, oy + 4, 6, 28, g);
        sheet.fill_rect(ox + 13, oy + 4, 2, 28, gd);
        sheet.fill_rect(ox + 5, oy + 12, 4, 10, g);
        sheet.fill_rect(ox + 5, oy + 20, 10, 4, g);
        sheet.fill_rect(ox + 23, oy + 8, 4, 10, g);
        sheet.fill_rect(ox + 17, oy + 16, 10, 4, g);
        sheet.fill_ellipse(ox + 16, oy + 4, 3, 2, rgb(255, 120, 160));
    }
    {  // 29 rock spire
        auto [ox, oy] = tile_at(29);
        sheet.fill_polygon({{ox + 6.0, oy + 32.0}, {ox + 11.0, oy + 6.0}, {ox + 18.0, oy + 2.0}, {ox + 23.0, oy + 10.0},
                            {ox + 27.0, oy + 32.0}},
                           rgb(150, 84, 62));
        sheet.line(ox + 12, oy + 12, ox + 20, oy + 14, 1, rgb(120, 64, 50));
        sheet.line(ox + 10, oy + 22, ox + 24, oy + 24, 1, rgb(120, 64, 50));
    }
    {  // 30 bleached bones
        auto [ox, oy] = tile_at(30);
        sheet.line(ox + 4, oy + 28, ox + 28, oy + 24, 3, rgb(240, 230, 210));
        // Four ribs with feet 5 pixels apart, each leaning 2 pixels to the right.
        for (int i = 0; i < 4; ++i) sheet.line(ox + 8 + i * 5, oy + 27, ox + 10 + i * 5, oy + 18, 2, rgb(232, 222, 200));
        sheet.fill_ellipse(ox + 27, oy + 22, 4, 3.5, rgb(240, 230, 210));
    }
    {  // 31 wrecked probe
        auto [ox, oy] = tile_at(31);
        sheet.fill_polygon({{ox + 4.0, oy + 30.0}, {ox + 10.0, oy + 16.0}, {ox + 24.0, oy + 18.0}, {ox + 28.0, oy + 30.0}},
                           rgb(110, 116, 130));
        sheet.line(ox + 16, oy + 18, ox + 22, oy + 4, 1.5, rgb(160, 164, 176));
        sheet.fill_ellipse(ox + 22, oy + 4, 2, 2, rgb(255, 80, 60));
    }
    {  // 32 small dune grass
        auto [ox, oy] = tile_at(32);
        // The blades start 3 pixels apart but their tips are 5 apart, from column 4 to 29, so they
        // fan out. Tip rows cycle through 16, 19 and 22.
        for (int i = 0; i < 6; ++i)
            sheet.line(ox + 8 + i * 3, oy + 31, ox + 4 + i * 5, oy + 16 + (i % 3) * 3, 1.3, rgb(150, 140, 70));
    }
}

void make_tiles(const std::string& dir) {
    Canvas sheet(256, 160);  // 40 tiles: 5 rows of 8
    // The canvas starts transparent and no two of these functions draw the same tile number, so
    // tiles that none of them touches stay clear.
    draw_sky_tiles(sheet);
    draw_dune_tiles(sheet);
    draw_ground_tiles(sheet);
    draw_hazard_tiles(sheet);
    // 21-24 stay transparent: rock markers show as the rock sprites.
    draw_beacon_tiles(sheet);
    draw_scenery_tiles(sheet);
    write_png(dir + "/tiles/TileImages32x32.png", sheet);
}

// The rover body, 64x32: up gun at (+7..+18, top), forward gun muzzle at the right
// near (+60, +26), chassis resting on the wheels drawn 31 px below its top.
void draw_rover_body(Canvas& c, int ox, int oy, double s) {
    // X and Y turn rover units into canvas pixels, so one set of measurements serves both sizes:
    // at scale 2, X(46) lies 92 pixels from ox. Parts are drawn from back to front, and the
    // chassis covers the lower half of the dome.
    auto X = [&](double v) { return ox + v * s; };
    auto Y = [&](double v) { return oy + v * s; };
    const Rgba hull = rgb(228, 232, 240), stripe = rgb(40, 170, 190), under = rgb(64, 66, 82);
    // up turret
    c.fill_rect(int(X(11)), int(Y(0)), int(4 * s), int(9 * s), rgb(90, 96, 110));
    c.fill_rect(int(X(8)), int(Y(7)), int(10 * s), int(8 * s), rgb(150, 156, 170));
    // forward gun
    c.fill_rect(int(X(46)), int(Y(23)), int(18 * s), int(5 * s), rgb(90, 96, 110));
    // The muzzle covers columns 60 to 63 at scale 1, ending exactly at the right edge of the
    // 64-pixel picture.
    c.fill_rect(int(X(60)), int(Y(22)), int(4 * s), int(7 * s), rgb(60, 64, 76));
    // cabin dome
    c.fill_ellipse(X(30), Y(16), 15 * s, 13 * s, rgb(60, 70, 90));
    // Two units smaller than the dark ellipse beneath, which leaves a frame around the glass.
    c.fill_ellipse(X(30), Y(16), 13 * s, 11 * s, rgb(110, 206, 236));
    c.fill_ellipse(X(25), Y(11), 4 * s, 3 * s, rgb(220, 250, 255, 200));
    // antenna
    c.line(X(46), Y(15), X(52), Y(2), 1.2 * s, rgb(120, 124, 136));
    c.fill_ellipse(X(52), Y(2), 1.8 * s, 1.8 * s, rgb(255, 70, 60));
    // chassis
    c.fill_polygon({{X(2), Y(18)}, {X(58), Y(16)}, {X(62), Y(21)}, {X(60), Y(29)}, {X(4), Y(29)}, {X(1), Y(24)}}, hull);
    c.fill_rect(int(X(3)), int(Y(21)), int(57 * s), int(3 * s), stripe);
    c.fill_rect(int(X(4)), int(Y(27)), int(56 * s), int(2 * s), under);
    // suspension struts down to the axles
    for (int i = 0; i < 3; ++i) c.line(X(11 + 20 * i), Y(28), X(11 + 20 * i), Y(31.5), 2.2 * s, under);
}

// The rover at twice its size with its three wheels, for the title and won pictures.
void draw_big_rover(Canvas& c, int x, int y) {
    // Twice 64 by 32, the size that make_rover uses for the sprite.
    Canvas big(128, 64);
    draw_rover_body(big, 0, 0, 2.0);
    c.blit(big, x, y);
    for (int i = 0; i < 3; ++i) {
        // Wheel centres at 22, 62 and 102 are the strut positions 11, 31 and 51 doubled. With
        // radius 17 around y + 80 the tops reach y + 63, just touching the 64-pixel body.
        c.fill_ellipse(x + 22 + 40 * i, y + 80, 17, 17, rgb(36, 34, 40));
        c.fill_ellipse(x + 22 + 40 * i, y + 80, 9, 9, rgb(176, 182, 194));
    }
}

void make_rover(const std::string& dir) {
    Canvas body(64, 32);
    draw_rover_body(body, 0, 0, 1.0);
    write_png(dir + "/sprites/playerframe.png", body);

    Canvas wheel(18, 18);
    wheel.fill_ellipse(9, 9, 8.8, 8.8, rgb(36, 34, 40));
    for (int i = 0; i < 12; ++i) {  // tread
        // Steps of 30 degrees set twelve knobs around the rim; at radius 7.6 plus 1.2 they end
        // level with the tyre's 8.8.
        double a = i * kPi / 6;
        wheel.fill_ellipse(9 + 7.6 * std::cos(a), 9 + 7.6 * std::sin(a), 1.2, 1.2, rgb(70, 66, 72));
    }
    wheel.fill_ellipse(9, 9, 5.2, 5.2, rgb(176, 182, 194));
    for (int i = 0; i < 3; ++i) {
        // Spokes stand 120 degrees apart, starting at 0.
        double a = i * 2 * kPi / 3;
        wheel.line(9, 9, 9 + 4.8 * std::cos(a), 9 + 4.8 * std::sin(a), 1.4, rgb(80, 84, 96));
    }
    // The coloured dot sits at 60 degrees, midway between two spokes. It is the one mark not
    // repeated around the wheel, so turns of a third, which would otherwise look alike, can be
    // told apart.
    wheel.fill_ellipse(9 + 4 * std::cos(kPi / 3), 9 + 4 * std::sin(kPi / 3), 1.3, 1.3, rgb(40, 170, 190));
    wheel.fill_ellipse(9, 9, 1.6, 1.6, rgb(60, 60, 70));
    write_png(dir + "/sprites/playerwheel.png", wheel);

    Canvas icon(32, 24);  // status bar life: the rover in small
    icon.fill_ellipse(16, 10, 7, 6, rgb(110, 206, 236));
    icon.fill_polygon({{2.0, 11.0}, {29.0, 10.0}, {31.0, 13.0}, {30.0, 17.0}, {2.0, 17.0}}, rgb(228, 232, 240));
    icon.fill_rect(2, 13, 28, 2, rgb(40, 170, 190));
    for (int i = 0; i < 3; ++i) {
        // Wheels at columns 6, 16 and 26 end at row 23.5, just inside the 24-row icon.
        icon.fill_ellipse(6 + 10 * i, 19.5, 4, 4, rgb(36, 34, 40));
        icon.fill_ellipse(6 + 10 * i, 19.5, 1.6, 1.6, rgb(176, 182, 194));
    }
    write_png(dir + "/statusbar/lifeicon.png", icon);
}

void make_shots(const std::string& dir) {
    // Three frames of 12 by 12 side by side.
    Canvas m(36, 12);
    // 0 muzzle flash
    m.fill_ellipse(6, 6, 5.5, 5.5, rgb(255, 160, 40, 160));
    // Four long points alternate with four short ones near the centre, giving a star that fills
    // its frame.
    m.fill_polygon({{6.0, 0.0}, {7.5, 4.5}, {12.0, 6.0}, {7.5, 7.5}, {6.0, 12.0}, {4.5, 7.5}, {0.0, 6.0}, {4.5, 4.5}},
                   rgb(255, 230, 120));
    m.fill_ellipse(6, 6, 2, 2, rgb(255, 255, 240));
    // 1 forward bolt pointing right
    m.fill_ellipse(12 + 6.5, 6, 5.5, 2.6, rgb(255, 140, 40, 200));
    m.fill_polygon({{13.0, 4.5}, {21.0, 4.5}, {24.0, 6.0}, {21.0, 7.5}, {13.0, 7.5}}, rgb(255, 226, 110));
    m.fill_rect(16, 5, 6, 2, rgb(255, 255, 235));
    // 2 up bolt pointing up (box +3,+2 6x8)
    m.fill_ellipse(24 + 6, 6.5, 2.8, 5, rgb(255, 140, 40, 200));
    m.fill_polygon({{28.5, 11.0}, {28.5, 3.5}, {30.0, 1.0}, {31.5, 3.5}, {31.5, 11.0}}, rgb(255, 226, 110));
    m.fill_rect(29, 3, 2, 6, rgb(255, 255, 235));
    write_png(dir + "/sprites/playermissiles.png", m);

    Canvas a(24, 12);  // alien shots: 0 flash, 1 falling drop, 2 = 0
    // Frames are 8 pixels wide. The first and last are the same flash, so one pass draws both and
    // the middle is left for the drop.
    for (int f : {0, 2}) {
        int ox = f * 8;
        a.fill_ellipse(ox + 4, 6, 3.8, 3.8, rgb(120, 255, 120, 150));
        a.fill_ellipse(ox + 4, 6, 2, 2, rgb(230, 255, 220));
    }
    // The faint trail narrows to a tip at the bottom and keeps to columns 8 to 15, the middle
    // frame.
    a.fill_polygon({{9.5, 0.0}, {14.5, 0.0}, {15.5, 7.0}, {12.0, 11.5}, {8.5, 7.0}}, rgb(110, 240, 90, 120));
    a.fill_ellipse(12, 7.5, 3.2, 3.8, rgb(130, 255, 100));
    a.fill_ellipse(12, 8, 1.5, 1.8, rgb(240, 255, 230));
    write_png(dir + "/sprites/alienmissiles.png", a);

    Canvas p(32, 8);  // sparks fading
    for (int f = 0; f < 4; ++f) {
        // k runs 1, 0.75, 0.5, 0.25. The outer radius shrinks from 4.0 to 1.3 while the colour
        // goes from pale yellow towards red.
        double k = 1.0 - f * 0.25;
        p.fill_ellipse(f * 8 + 4, 4, 3.6 * k + 0.4, 3.6 * k + 0.4, mix(rgb(255, 90, 30), rgb(255, 230, 140), k));
        // The white core fades in alpha as well, through 255, 191, 127 and 63.
        p.fill_ellipse(f * 8 + 4, 4, 1.5 * k + 0.3, 1.5 * k + 0.3, rgb(255, 255, 230, int(255 * k)));
    }
    write_png(dir + "/sprites/fireparticles.png", p);
}

// ox and oy are the corner of a 64 by 64 cell and phase is the frame, 0 to 2. Each part covers
// those drawn before it, so the rim hides the lower dome.
void draw_saucer(Canvas& c, int ox, int oy, int phase) {
    // type 0: a violet saucer with a red eye; its rim lights run round by frame.
    c.fill_ellipse(ox + 32, oy + 24, 14, 14, rgb(60, 30, 80));
    c.fill_ellipse(ox + 32, oy + 24, 12, 12, rgb(176, 90, 220));
    c.fill_ellipse(ox + 32, oy + 25, 6, 5, rgb(255, 250, 240));
    // The pupil moves 2 pixels left, to the middle, then 2 pixels right over the three frames.
    c.fill_ellipse(ox + 32 + (phase - 1) * 2, oy + 25, 3, 3.5, rgb(220, 20, 40));
    c.fill_ellipse(ox + 32, oy + 36, 30, 10, rgb(46, 40, 60));
    c.fill_ellipse(ox + 32, oy + 35, 29, 8.5, rgb(120, 116, 140));
    c.fill_ellipse(ox + 32, oy + 33, 26, 4, rgb(170, 166, 190));
    for (int i = 0; i < 6; ++i) {
        double lx = ox + 8 + i * 9.6;
        // Two of the six lamps are lit in each frame: 0 and 3, then 2 and 5, then 1 and 4. The
        // next step would be 0 and 3 again, so the light runs on smoothly when the frames loop.
        bool on = (i + phase) % 3 == 0;
        c.fill_ellipse(lx, oy + 38, 2.6, 2.2, on ? rgb(255, 240, 90) : rgb(120, 60, 40));
    }
    // emitter pod at the bottom centre, where its shots drop from
    c.fill_polygon({{ox + 24.0, oy + 44.0}, {ox + 40.0, oy + 44.0}, {ox + 35.0, oy + 54.0}, {ox + 29.0, oy + 54.0}},
                   rgb(80, 70, 100));
    // The pod glows fully in the middle frame and at alpha 170 in the other two.
    c.fill_ellipse(ox + 32, oy + 55, 4, 3, rgb(120, 255, 120, phase == 1 ? 255 : 170));
    for (int i = 0; i < 3; ++i)  // tentacles swaying
        c.line(ox + 20 + i * 12, oy + 44, ox + 18 + i * 12 + (phase - 1) * 3, oy + 60, 2, rgb(140, 60, 170));
}

void draw_bug(Canvas& c, int ox, int oy, int phase) {
    // type 1: a green armoured flyer; the wings beat by frame.
    double lift = (phase - 1) * 9.0;
    // side mirrors each wing about column 32. With lift at -9, 0 and 9 the wing tip stands at row
    // 21, 12 and 3, while the rear corner follows by 0.4 of that, so the wing tilts as it beats.
    for (int side = -1; side <= 1; side += 2) {
        c.fill_polygon({{ox + 32.0 + side * 10, oy + 26.0},
                        {ox + 32.0 + side * 31, oy + 12.0 - lift},
                        {ox + 32.0 + side * 27, oy + 30.0 - lift * 0.4}},
                       rgb(170, 240, 200, 170));
        c.line(ox + 32 + side * 10, oy + 26, ox + 32 + side * 31, oy + 12 - lift, 1.2, rgb(90, 150, 120));
    }
    c.fill_ellipse(ox + 32, oy + 32, 16, 20, rgb(30, 70, 40));
    c.fill_ellipse(ox + 32, oy + 31, 14, 18, rgb(70, 170, 80));
    for (int i = 0; i < 3; ++i) c.fill_rect(ox + 20, oy + 30 + i * 6, 24, 2, rgb(40, 110, 50));
    for (int side = -1; side <= 1; side += 2) {
        c.fill_ellipse(ox + 32 + side * 6, oy + 20, 4, 4.5, rgb(255, 40, 40));
        // The offset of -1 is not multiplied by side, so the glint falls on the left of both eyes,
        // as from one light.
        c.fill_ellipse(ox + 32 + side * 6 - 1, oy + 19, 1.3, 1.3, rgb(255, 220, 200));
        // The two tail points are 3 pixels shorter in the last frame.
        c.fill_polygon({{ox + 32.0 + side * 3, oy + 46.0}, {ox + 32.0 + side * 9, oy + 48.0},
                        {ox + 32.0 + side * 2, oy + 58.0 - (phase == 2 ? 3 : 0)}},
                       rgb(230, 220, 120));
    }
    c.fill_ellipse(ox + 32, oy + 10, 3, 6, rgb(70, 170, 80));
}

void make_aliens(const std::string& dir) {
    // Room for four 64-pixel frames in each of two rows. Three are drawn per row, and the last
    // column stays transparent.
    Canvas sheet(256, 128);
    for (int f = 0; f < 3; ++f) draw_saucer(sheet, f * 64, 0, f);
    for (int f = 0; f < 3; ++f) draw_bug(sheet, f * 64, 64, f);
    write_png(dir + "/sprites/aliens.png", sheet);
}

void make_explosion(const std::string& dir) {
    Canvas e(128, 32);
    const double r[4] = {7, 11, 14, 15};
    for (int f = 0; f < 4; ++f) {
        double cx = f * 32 + 16;
        if (f < 3) {
            // Three discs, each smaller and hotter than the one beneath. The third frame turns red
            // and its core shrinks from 0.45 to 0.3 of the radius, so the blast seems to cool.
            e.fill_ellipse(cx, 16, r[f], r[f], f == 2 ? rgb(200, 60, 30) : rgb(255, 130, 40));
            e.fill_ellipse(cx, 16, r[f] * 0.7, r[f] * 0.7, rgb(255, 190, 70));
            e.fill_ellipse(cx, 16, r[f] * (f == 2 ? 0.3 : 0.45), r[f] * (f == 2 ? 0.3 : 0.45), rgb(255, 250, 210));
            for (int i = 0; i < 7; ++i) {
                // Adding f turns the ring of seven sparks a little from frame to frame. At the
                // largest radius, 14, a spark reaches 14 * 0.8 + 3 = 14.2 from the centre, which
                // stays within the 32-pixel frame.
                double a = i * 0.9 + f;
                e.fill_ellipse(cx + std::cos(a) * r[f] * 0.8, 16 + std::sin(a) * r[f] * 0.8, 3, 3, rgb(255, 100, 30, 200));
            }
        } else {
            for (int i = 0; i < 6; ++i) {
                // Steps of 1.05 radians are close to 60 degrees, so six puffs close the ring.
                // Being translucent, they look denser where they overlap.
                double a = i * 1.05;
                e.fill_ellipse(cx + std::cos(a) * 7, 16 + std::sin(a) * 7, 7, 7, rgb(90, 84, 86, 170));
            }
            e.fill_ellipse(cx, 16, 6, 6, rgb(120, 110, 110, 190));
        }
    }
    write_png(dir + "/sprites/explosion.png", e);
}

void make_rocks(const std::string& dir) {
    Canvas r(96, 32);
    const Rgba stone = rgb(150, 96, 72), stone_lit = rgb(190, 132, 96), stone_dark = rgb(96, 58, 48);
    // pts is taken by value because it is shifted to the frame's place on the sheet before
    // drawing.
    auto rock = [&](int ox, std::vector<std::pair<double, double>> pts) {
        for (auto& p : pts) p.first += ox;
        r.fill_polygon(pts, stone_dark);
        std::vector<std::pair<double, double>> inner;
        // Each point moves 1.2 pixels towards the middle column and 1.2 down, so the dark shape
        // beneath shows as an edge at the sides and top. At the foot 31.9 becomes 33.1, past the
        // canvas, so the base gets no dark line.
        for (auto& p : pts) inner.push_back({p.first + (p.first < ox + 16 ? 1.2 : -1.2), p.second + 1.2});
        r.fill_polygon(inner, stone);
    };
    // 0 boulder (cols 2-29, rows 2-31)
    rock(0, {{2, 31.9}, {3, 14}, {9, 4}, {18, 2}, {26, 7}, {29.9, 18}, {29, 31.9}});
    r.fill_ellipse(12, 10, 5, 3, stone_lit);
    r.line(15, 14, 20, 24, 1.2, stone_dark);
    // 1 tall rock (cols 8-23, rows 8-31)
    rock(32, {{8, 31.9}, {10, 14}, {15, 8}, {21, 12}, {23.9, 31.9}});
    r.fill_ellipse(32 + 13, 15, 2.5, 4, stone_lit);
    // 2 small rock (cols 8-23, rows 16-31)
    rock(64, {{8, 31.9}, {10, 20}, {16, 16}, {22, 19}, {23.9, 31.9}});
    r.fill_ellipse(64 + 14, 21, 3, 2, stone_lit);
    write_png(dir + "/sprites/rocks.png", r);
}

void make_status(const std::string& dir) {
    Canvas d(200, 24);
    // Each digit has a 20-pixel cell. A glyph is 15 wide at scale 3 and the outline adds 1 on each
    // side, so starting at column 3 it fills columns 2 to 18 and never touches its neighbour.
    for (int i = 0; i < 10; ++i) d.text(std::to_string(i), i * 20 + 3, 3, 3, kGold, kInk);
    write_png(dir + "/statusbar/digits.png", d);

    Canvas s(248, 24);
    for (int i = 0; i < 2; ++i) {
        std::string t = "STAGE " + std::to_string(i + 1);
        // Each name is centred in a 124-pixel cell: seven characters take 7 * 17 - 2 = 117, which
        // leaves 3 on the left. The gap passed to text_width must match the one given to text, or
        // the centring is off.
        s.text(t, i * 124 + (124 - text_width(t, 3, 2)) / 2, 3, 3, rgb(250, 240, 220), kInk, 2);
    }
    write_png(dir + "/statusbar/stagenames.png", s);
}

void make_prompts(const std::string& dir) {
    Canvas go(312, 68);  // frame 1 first: bright; frame 0 dim
    for (int f = 0; f < 2; ++f) {
        int ox = f * 156, alpha = f ? 255 : 90;
        // Letters and outline share the same alpha, so the dim frame is the bright one faded as a
        // whole.
        Rgba col = rgb(kGold.r, kGold.g, kGold.b, alpha), out = rgb(kInk.r, kInk.g, kInk.b, alpha);
        // The two words are centred separately: GET is 66 wide and starts at 45, READY is 112 wide
        // and starts at 22.
        go.text("GET", ox + (156 - text_width("GET", 4, 3)) / 2, 4, 4, col, out, 3);
        go.text("READY", ox + (156 - text_width("READY", 4, 3)) / 2, 38, 4, col, out, 3);
    }
    write_png(dir + "/sprites/textGo.png", go);

    Canvas play(256, 64);
    // Frames of 128 by 64 have the size of the box that make_screens keeps as plain sand on the
    // title picture.
    for (int f = 0; f < 2; ++f) {
        int ox = f * 128, alpha = f ? 255 : 80;
        Rgba col = rgb(255, 244, 226, alpha), out = rgb(kInk.r, kInk.g, kInk.b, alpha);
        play.text("PRESS", ox + (128 - text_width("PRESS", 3, 2)) / 2, 10, 3, col, out, 2);
        play.text("FIRE", ox + (128 - text_width("FIRE", 3, 2)) / 2, 36, 3, col, out, 2);
    }
    write_png(dir + "/sprites/textPlay.png", play);
}

// A full-screen desert scene shared by the title, lost and won pictures.
Canvas desert_scene(const SkyPalette& p, double sun_y, Rgba sun, bool stars = true) {
    Canvas c(640, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            double t = y / 300.0;
            // The sky reaches mid at row 150 and horizon at row 300, then stays there; row 75 is
            // halfway from top to mid.
            Rgba k = t < 0.5 ? mix(p.top, p.mid, t * 2) : mix(p.mid, p.horizon, std::min(1.0, (t - 0.5) * 2));
            k = mix(k, k, 0);
            c.set(x, y, mix(k, k, dither(x, y)));
            // The threshold picks about one pixel in 830, some 170 stars over the 220 rows where
            // they are allowed, well above the dunes.
            if (stars && noise2(x, y, 3) < 0.0012 && y < 220) c.set(x, y, rgb(255, 240, 230));
        }
    // The wide disc at alpha 60 goes first, as a halo around the solid sun.
    c.fill_ellipse(320, sun_y, 70, 70, rgb(sun.r, sun.g, sun.b, 60));
    c.fill_ellipse(320, sun_y, 52, 52, sun);
    c.fill_ellipse(520, 70, 16, 16, rgb(240, 230, 250));
    // A sky-coloured disc, 6 to the right and 4 up, covers most of the moon and leaves a crescent.
    c.fill_ellipse(526, 66, 14, 14, mix(p.top, p.mid, 0.2));
    // distant mesas, then dune bands towards the viewer
    c.fill_polygon({{0, 300}, {40, 300}, {60, 250}, {150, 246}, {170, 300}, {430, 300}, {450, 262}, {520, 258},
                    {540, 300}, {640, 300}, {640, 330}, {0, 330}},
                   shade(p.far_dark, 0.8));
    for (int band = 0; band < 3; ++band) {
        // The outline starts at the bottom left, follows the wave to the right and closes at the
        // bottom right, so the whole area below the wave is filled.
        std::vector<std::pair<double, double>> pts{{0, 480}};
        // Bands begin around rows 300, 348 and 396 and are drawn from far to near, each covering
        // the lower part of the one before. The waves grow shorter as the divisor goes 90, 70, 50,
        // and band * 1.7 keeps the crests from lining up.
        double base = 300 + band * 48;
        for (int x = 0; x <= 640; x += 8)
            pts.push_back({double(x), base + 14 * std::sin(x / (90.0 - band * 20) + band * 1.7)});
        pts.push_back({640, 480});
        // The mix runs 0, 0.5, 1, so the nearest band is kSand in each picture, whatever the
        // palette.
        Rgba k = mix(p.far, kSand, band / 2.0);
        c.fill_polygon(pts, k);
    }
    return c;
}

void make_screens(const std::string& dir) {
    {
        Canvas t = desert_scene(kDusk, 300, rgb(255, 196, 96));
        // keep the prompt box (256..383, 392..455) plain sand
        t.fill_rect(0, 392, 640, 88, kSand);
        for (int x = 0; x < 640; ++x) t.set(x, 391, kSandLight);
        // The drop shadow is the same word 4 pixels right and down, translucent and without
        // outline. It must come before the gold letters, which then cover it.
        t.text("DUNEWALKER", (640 - text_width("DUNEWALKER", 7, 3)) / 2 + 4, 84, 7, rgb(60, 20, 30, 160), Rgba{}, 3);
        t.text("DUNEWALKER", (640 - text_width("DUNEWALKER", 7, 3)) / 2, 80, 7, kGold, kInk, 3);
        t.text("A ROVER ACROSS THE RED DUNES", (640 - text_width("A ROVER ACROSS THE RED DUNES", 2)) / 2, 136, 2,
               rgb(255, 236, 220), kInk);
        // The wheels reach row 300 + 80 + 17 = 397, just past the edge of the sand at 392, so the
        // rover stands on it.
        draw_big_rover(t, 440, 300);
        std::string keys = "ARROWS MOVE  X JUMP  C FIRE  P PAUSE  ESC QUIT";
        // Row 462 lies below the prompt box, which ends at 455.
        t.text(keys, (640 - text_width(keys, 2)) / 2, 462, 2, rgb(90, 50, 30));
        write_png(dir + "/sprites/title.png", t);
    }
    {
        // The values follow the field order top, mid, horizon, far, far_dark, as in the next
        // palette below.
        SkyPalette red{rgb(30, 8, 16), rgb(90, 20, 30), rgb(170, 60, 40), rgb(120, 60, 50), rgb(80, 36, 36)};
        // With its centre at row 330 the sun is mostly hidden, since the dunes drawn over it begin
        // around row 300.
        Canvas l = desert_scene(red, 330, rgb(200, 70, 40));
        l.text("GAME OVER", (640 - text_width("GAME OVER", 8, 4)) / 2, 150, 8, rgb(255, 90, 70), kInk, 4);
        l.text("THE DUNES WIN THIS TIME", (640 - text_width("THE DUNES WIN THIS TIME", 2)) / 2, 220, 2,
               rgb(255, 220, 200), kInk);
        write_png(dir + "/sprites/gamelost.png", l);
    }
    {
        SkyPalette dawn{rgb(70, 120, 200), rgb(160, 170, 220), rgb(255, 210, 150), rgb(230, 170, 110), rgb(200, 130, 90)};
        // Stars are turned off for the bright morning sky.
        Canvas w = desert_scene(dawn, 260, rgb(255, 240, 170), false);
        w.text("YOU MADE IT", (640 - text_width("YOU MADE IT", 7, 3)) / 2, 120, 7, kGold, kInk, 3);
        w.text("BOTH STAGES CROSSED", (640 - text_width("BOTH STAGES CROSSED", 3)) / 2, 186, 3, rgb(255, 250, 240), kInk);
        // The big rover is 128 wide, so starting at column 256 puts it in the middle of the 640.
        draw_big_rover(w, 256, 340);
        write_png(dir + "/sprites/gamewon.png", w);
    }
}

void make_font(const std::string& dir) {
    // 16 x 8 cells of 16 x 16, ASCII, glyph g in cell (g % 16, g / 16).
    Canvas f(256, 128);
    // Cells 0 to 32 stay blank, the space among them. Code 65 goes to column 1, row 4, so its
    // glyph starts at (19, 66). At scale 2 it is 10 by 12 with a 1-pixel outline, which stays
    // inside the cell.
    for (int g = 33; g < 128; ++g)
        f.text(std::string(1, char(g)), (g % 16) * 16 + 3, (g / 16) * 16 + 2, 2, rgb(255, 255, 255), rgb(30, 20, 10));
    write_png(dir + "/fonts/font2.png", f);
}

}  // namespace

// The calls share no canvas, so their order does not matter. A picture that cannot be written ends
// the program inside write_png, and those after it are not made.
void make_pictures(const std::string& media_dir) {
    make_tiles(media_dir);
    make_rover(media_dir);
    make_shots(media_dir);
    make_aliens(media_dir);
    make_explosion(media_dir);
    make_rocks(media_dir);
    make_status(media_dir);
    make_prompts(media_dir);
    make_screens(media_dir);
    make_font(media_dir);
}
