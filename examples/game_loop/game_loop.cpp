// A 2D game loop on the runtime: a ship that the arrow keys move, a beep on
// Space, looping music and a line of text, one frame per pass of the loop.
// The beep and the music are WAV files the program writes at start-up into
// the temporary folder and removes at its end, so nothing but the executable
// is needed. Run it with
//   build/examples/game_loop/game_loop [--verbose]
// Esc ends it with a summary of where the ship is and what the screen shows
// there; --verbose also prints every move, which is what its check reads.
// Any other argument is refused with a usage line and status 2.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/music.h"
#include "audio/sound_manager.h"
#include "core/program_end.h"
#include "core/rt_array.h"
#include "core/rt_string.h"
#include "frame/command_line_split.h"
#include "frame/program_hooks.h"
#include "frame/runtime_state.h"
#include "frame/show_screen.h"
#include "gfx2d/gfx_commands.h"
#include "input/input_devices.h"

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int SHIP = 1, SHIP_SIZE = 16, SPEED = 2;  // sprite slot, pixels, pixels a frame
constexpr int BEEP = 1;                             // sound slot
// Colours as the screen takes and gives them: 0xBBGGRR.
constexpr uint32_t SKY = 0x302010, HULL = 0x20C0FF, RIM = 0x106080;

bool verbose = false;  // --verbose: print every move

// A mono 16-bit WAV at 22050 Hz: one sine note after another (frequencies in
// Hz), each fading out over its length so that notes do not click.
void write_notes(const std::string& path, const std::vector<double>& notes, double seconds, double loudness) {
    const int rate = 22050, per_note = int(rate * seconds);
    std::vector<int16_t> samples;
    for (double hz : notes)
        for (int i = 0; i < per_note; ++i) {
            const double fade = 1.0 - double(i) / per_note;
            samples.push_back(int16_t(32767 * loudness * fade * std::sin(2 * M_PI * hz * i / rate)));
        }
    const uint32_t bytes = uint32_t(samples.size() * 2);
    std::ofstream out(path, std::ios::binary);
    auto put = [&](uint32_t value, int size) {  // WAV numbers are little-endian
        for (int i = 0; i < size; ++i) out.put(char(value >> (8 * i)));
    };
    out << "RIFF";
    put(36 + bytes, 4);
    out << "WAVEfmt ";
    put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
    out << "data";
    put(bytes, 4);
    for (int16_t s : samples) put(uint16_t(s), 2);
}

// The ship: a square hull with a darker rim, made from pixels in code. A
// sprite pixel is the screen colour with alpha in the high byte.
void make_ship() {
    RtArray<int32_t> pixels;
    array_dim_int_exact(&pixels, SHIP_SIZE * SHIP_SIZE);
    for (int y = 0; y < SHIP_SIZE; ++y)
        for (int x = 0; x < SHIP_SIZE; ++x) {
            const bool rim = x == 0 || y == 0 || x == SHIP_SIZE - 1 || y == SHIP_SIZE - 1;
            pixels.data[y * SHIP_SIZE + x] = int32_t(0xFF000000u | (rim ? RIM : HULL));
        }
    gfx_pixels_to_sprite(&pixels, SHIP, SHIP_SIZE, SHIP_SIZE);
}

void draw_frame(int x, int y, int beeps) {
    gfx_clear_screen(SKY);
    gfx_print("arrows move, space beeps, esc ends", 8, 8, 1);
    gfx_print(("beeps: " + std::to_string(beeps)).c_str(), 8, HEIGHT - 20, 1);
    gfx_draw_sprite(SHIP, x, y);
}

}  // namespace

void project_settings() {
    // The command line (our own name first) is read before start-up, so that
    // a wrong one is refused before a window opens.
    const std::vector<std::string> args = command_line_split(command_line_string_get().c_str());
    verbose = args.size() == 2 && args[1] == "--verbose";
    if (args.size() != 1 && !verbose) {
        std::fprintf(stderr, "usage: game_loop [--verbose]\n");
        std::exit(2);
    }
    g_project_settings.screen_width = WIDTH;
    g_project_settings.screen_height = HEIGHT;
    title_string_get() = "Game loop";
}

const NamedSub* program_named_subs() {
    static const NamedSub none[] = {{nullptr, ""}};
    return none;
}

int game_main() {
    // Line by line, so that a script reading our output sees each line at once.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    make_ship();
    const auto folder = std::filesystem::temp_directory_path();
    const std::string beep = (folder / "game_loop_beep.wav").string();
    const std::string tune = (folder / "game_loop_tune.wav").string();
    write_notes(beep, {880}, 0.15, 0.8);
    write_notes(tune, {262, 330, 392, 523, 392, 330}, 0.25, 0.2);  // C E G C' G E, quietly
    const RtString beep_name(beep.c_str()), tune_name(tune.c_str());
    sound_load(&beep_name, BEEP, 2);  // two voices: a second beep may start before the first ends
    music_play(&tune_name, true);     // looped by the runtime at every frame's end
    std::printf("music %s\n", music_is_playing() ? "playing" : "NOT playing");

    // Esc is ours rather than the runtime's, so that the summary is printed first. Keys are
    // asked by name (KEY_ESCAPE, KEY_LEFT, ...: input/key_codes.h, which input_devices.h includes).
    escape_flag_set(0);
    const int start_x = (WIDTH - SHIP_SIZE) / 2, start_y = (HEIGHT - SHIP_SIZE) / 2;
    int x = start_x, y = start_y, beeps = 0;
    bool space_was_down = false;
    while (!key_down_cmd(KEY_ESCAPE)) {
        const int dx = (key_down_cmd(KEY_RIGHT) ? SPEED : 0) - (key_down_cmd(KEY_LEFT) ? SPEED : 0);
        const int dy = (key_down_cmd(KEY_DOWN) ? SPEED : 0) - (key_down_cmd(KEY_UP) ? SPEED : 0);
        const int nx = std::clamp(x + dx, 0, WIDTH - SHIP_SIZE), ny = std::clamp(y + dy, 0, HEIGHT - SHIP_SIZE);
        if (verbose && (nx != x || ny != y)) std::printf("ship %d,%d\n", nx, ny);
        x = nx, y = ny;

        // A key held down is down in every frame: beep only when it goes down.
        const bool space = key_down_cmd(KEY_SPACE) != 0;
        if (space && !space_was_down) {
            const int channel = sound_play(BEEP, 0.0, 1.0);
            ++beeps;
            std::printf("beep %d on channel %d, %s\n", beeps, channel,
                        sound_is_playing(channel) ? "playing" : "NOT playing");
        }
        space_was_down = space;

        draw_frame(x, y, beeps);
        show_screen();  // presents the frame, reads the keys, keeps the music looping
    }

    // What the screen shows where the ship is and where it started.
    draw_frame(x, y, beeps);
    const int half = SHIP_SIZE / 2;
    std::printf("ship at %d,%d shows %06x, its start %d,%d shows %06x, %d beeps\n", x, y,
                unsigned(gfx_get_pixel(x + half, y + half)), start_x, start_y,
                unsigned(gfx_get_pixel(start_x + half, start_y + half)), beeps);
    music_stop();
    std::remove(beep.c_str());
    std::remove(tune.c_str());
    program_end();
}
