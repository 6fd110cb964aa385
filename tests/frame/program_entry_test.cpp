// The whole process road, watched from outside: each test runs this binary
// again as a child (entry program_entry) with a scenario named in the
// environment and its own TMPDIR, then reads the child's exit status, its
// standard streams and its error log.
#include "frame/program_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/sound_manager.h"
#include "core/error.h"
#include "core/program_end.h"
#include "core/rt_string.h"
#include "frame/program_hooks.h"
#include "frame/runtime_startup.h"
#include "frame/runtime_state.h"
#include "frame/show_screen.h"
#include "frame/wait_loops.h"
#include "gfx2d/graphics.h"
#include "gfx2d/sprite_table.h"
#include "input/input_devices.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/window.h"
#include "tests/support/bmp_bytes.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_child.h"

namespace fs = std::filesystem;

// The network-game scenarios of the child (tests/frame/netgame_process_test.cpp).
void run_netgame_scenario(const char* name);

namespace {

// A missing variable gives "" and not a null pointer, so is() can build a std::string from the
// result without a check of its own.
const char* scenario() {
    const char* s = std::getenv("TARMINO_FRAME_SCENARIO");
    return s ? s : "";
}
bool is(const char* name) { return std::string(scenario()) == name; }

// Flushed at once, so a line already said reaches the parent even if the process then ends without
// flushing its stdio buffers.
void say(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// Calls of on_loop so far. The third call passes a default string_view to loop_sub_run_by_name,
// and the loop test expects no "loop 4" after that.
int g_loop_calls = 0;
double on_pause() { say("sub:pause"); return 0; }
double on_resume() { say("sub:resume"); return 0; }
double on_loop() {
    say("loop " + std::to_string(++g_loop_calls));
    if (g_loop_calls == 3) loop_sub_run_by_name(std::string_view{});
    return 0;
}
// Counts silently: a printed line for each message would flood the output. The typing scenario
// compares two readings of it.
int g_messages = 0;
double on_message() {
    ++g_messages;
    return 0;
}
// In quit_ends this asks for the program's end while the end is already under way. The shutdown
// must cope with that nested call and still run its steps once.
double on_quit() {
    say("sub:quit");
    if (is("quit_ends")) program_end();
    return 0;
}

// The table is handed out as a bare pointer without a length, so the {nullptr, nullptr} pair has
// to stay last.
const NamedSub kSubs[] = {
    {on_pause, "TRM_ON_PAUSE"}, {on_resume, "TRM_ON_RESUME"}, {on_quit, "TRM_ON_QUIT"},
    {on_message, "TRM_WIN32_MSG"},
    {nullptr, nullptr}};
const NamedSub kLoopSubs[] = {{on_loop, "TRM_ON_LOOP"}, {nullptr, nullptr}};

// Reads the size from the font's slot in the sprite table, so it shows which picture start-up left
// there: 128x64 when no font file was found.
void say_font() {
    const SpriteEntry& e = g_runtime.graphics->sprites[FONT_SPRITE_BASE];
    say("font=" + std::to_string(e.image_width) + "x" + std::to_string(e.image_height));
}

void say_title() { say("title=" + platform_window_get_title(g_runtime.main_window)); }

// Lets the events of showing the window pass before a test pushes its own.
void settle() {
    // The closing focus gain puts the child in a known focused state, so a focus loss pushed by a
    // scenario afterwards is a real change.
    for (int i = 0; i < 3; ++i) show_screen();
    platform_event_push_focus(g_runtime.main_window, true);
    show_screen();
}

}  // namespace

// The program's hooks, as a game would define them.
void project_settings() {
    if (is("refuse_in_settings")) {
        say("settings see: " + std::string(command_line_string_get().data));
        std::exit(2);
    }
    // The reset comes first because it overwrites the whole record; flags set before it would be
    // lost.
    g_project_settings = ProjectSettings{};
    g_project_settings.debug_mode = is("debug") ? 1 : 0;
    // Mouse mode goes with fullscreen here, so the fullscreen scenario can also report how the
    // mouse was set up: "absolute=0 device=1" is expected.
    if (is("fullscreen")) {
        g_project_settings.fullscreen = 1;
        g_project_settings.mouse_mode = 1;
    }
    string_assign_cstr(&title_string_get(), "Dunewalker");
}

// The loop scenario gets a table with on_loop alone; the others get the event subs and no loop
// sub.
const NamedSub* program_named_subs() { return is("loop") ? kLoopSubs : kSubs; }

// Runs in the child and takes at most one branch, chosen by the scenario's name. The parent sees
// only the lines said here, so their wording must match the tests below. A line placed after a
// call that should end the program is a trap: the test requires it to be missing.
int game_main() {
    say("game_main");
    if (is("frames")) {
        show_screen();
        show_screen();
        // Start-up changes to the executable's folder, so the directory printed here is compared
        // with that folder, not with the one the child was launched from.
        char cwd[1024];
        platform_current_dir_get(cwd, sizeof cwd);
        say(std::string("cwd=") + cwd);
        say(std::string("cmd=") + command_line_string_get().data);
        say(std::string("shown=") + (platform_window_is_shown(g_runtime.main_window) ? "yes" : "no"));
        say_font();
        say(std::string("sound device=") + (sound_manager_get() && sound_manager_get()->device ? "yes" : "no"));
        say("frames done");
    } else if (is("escape")) {
        // Settling first keeps the events of the window's creation apart from the key press, so
        // the end can be put down to the key.
        settle();
        platform_push_key_event(1, true);
        show_screen();
        say("after escape");
    } else if (is("close")) {
        settle();
        platform_event_push_close(g_runtime.main_window);
        show_screen();
        say("after close");
    } else if (is("escape_off")) {
        settle();
        // The flag is cleared before the key is pushed, since it is consulted when the key is
        // handled. Two frames follow, giving the press a second chance to take effect before it
        // counts as ignored.
        escape_flag_set(0);
        platform_push_key_event(1, true);
        show_screen();
        show_screen();
        say("escape ignored");
        // The two presses together make Alt+F4, which must end the program even though the escape
        // flag is still 0.
        platform_push_key_event(56, true, true);
        platform_push_key_event(62, true, true);
        show_screen();
        say("after alt f4");
    } else if (is("pause")) {
        settle();
        // The push only queues the focus change; the show_screen after it handles it. Reading the
        // title before that call would still give the old one.
        platform_event_push_focus(g_runtime.main_window, false);
        show_screen();
        say_title();
        platform_event_push_focus(g_runtime.main_window, true);
        show_screen();
        say_title();
    } else if (is("fullscreen")) {
        WindowHandle w = g_runtime.graphics->window;
        // The test for a nonzero handle matters: if no window existed, all the handles would be 0
        // and would agree. The sound manager is checked for null before its window is read.
        bool agree = w != 0 && g_runtime.main_window == w && g_runtime.input->window == w &&
                     sound_manager_get() && sound_manager_get()->window == w;
        say(std::string("windows agree=") + (agree ? "yes" : "no"));
        say("absolute=" + std::to_string(g_runtime.input->absolute_mouse) +
            " device=" + std::to_string(g_runtime.input->mouse));
        say("fullscreen=" + std::to_string(g_runtime.graphics->fullscreen));
        show_screen();
    } else if (is("typing")) {
        settle();
        WindowHandle w = g_runtime.main_window;
        platform_event_push_key(w, 13, false);
        // The two UTF-8 bytes C3 A9 are U+00E9, 233, which arrives as the signed character 233 -
        // 256 = -23; "a" follows as 97. The literal is split because "a" is a hex digit and would
        // otherwise be read as part of the \xA9 escape.
        platform_event_push_text(w, "\xC3\xA9" "a");
        platform_event_push_key(w, 9, false);
        platform_event_push_key(w, 8, true);
        // Taken after settle() so that earlier messages don't count. Four events are pushed, hence
        // a difference of at least 4; further window events may raise it.
        int before = g_messages;
        show_screen();
        say(std::string("each event offered first: ") + (g_messages - before >= 4 ? "yes" : "no"));
        // The loop below stops at the first 0 popped, so negative characters such as -23 pass
        // through. Key 13 is expected as 10, giving "10,-23,97,9,8," in the order of the pushes.
        std::string typed = "typed=";
        while (int c = input_pop_typed_char(g_runtime.input->typed_chars)) typed += std::to_string(c) + ",";
        say(typed);
        platform_event_push_text(w, "z");
        show_screen();  // queued, then dropped by the wait
        // The text has to be pending before the wait starts, because nothing else in this child
        // would supply a key. Two characters are pushed, and left=0 shows that the second does not
        // stay queued either.
        platform_event_push_text(w, "bc");
        keyboard_wait_key();
        say("waited, left=" + std::to_string(g_runtime.input->typed_chars.count));
    } else if (is("font")) {
        // Said before any frame is shown: the font must be in place as soon as start-up is over.
        say_font();
        show_screen();
    } else if (is("quit_ends")) {
        // The branch itself does nothing special; the case under test is in on_quit, which runs
        // when the program ends after this return.
        show_screen();
    } else if (is("fatal")) {
        error_fatal(ERROR_OUT_OF_BOUNDS);
    } else if (is("debug")) {
        // The debug test looks for these numbers in the log, 120 before 5, each on a line of its
        // own.
        debug_position_set(5, 120);
        error_fatal(ERROR_OUT_OF_BOUNDS);
    }
    // Every branch that returns comes through here, and so do names that no branch above knows,
    // which lets the network tests share this child entry.
    run_netgame_scenario(scenario());
    return 0;
}

TEST_CHILD_ENTRY(program_entry) {
    // Writable arrays, because argv holds char* and not const char*. The second argument contains
    // a space, so the stored command line must read: dunewalker "two words".
    char arg0[] = "dunewalker";
    char arg1[] = "two words";
    char* argv[] = {arg0, arg1, nullptr};
    // Must come before either start below, since start-up derives its working folder and the font
    // search from this path.
    if (const char* exe = std::getenv("TARMINO_FRAME_FAKE_EXE")) runtime_set_exe_path_for_test(exe);
    if (is("embedded")) {
        // A value that start-up must overwrite: the test expects line=0 whether or not the window
        // could be made.
        current_line = 77;
        const int started = runtime_init_embedded(nullptr, 0, 0);
        say("embedded=" + std::to_string(started) + " line=" + std::to_string(current_line));
        // Without a window there is nothing to show a frame in, so a failed start goes straight to
        // program_end().
        if (started) {
            show_screen();
            say("frame shown");
        }
        // Ends the child here; if this returned, program_entry would start the program again and
        // run game_main, which the embedded test forbids.
        program_end();
    }
    program_entry(2, argv);
    return 0;
}

namespace {

struct ChildResult {
    int status = -1;
    std::string out, err, log;
};

// Runs the scenario in a child; `x_size` gives it an X server of that size
// in place of its own offscreen window.
ChildResult run_child(const std::string& name, std::vector<std::pair<std::string, std::string>> env = {},
                      std::pair<int, int> x_size = {0, 0}) {
    // Each run gets a folder of its own as TMPDIR, so its ErrorLog.txt holds the lines of this
    // child alone.
    TempFolder folder("frame_child_" + name + "_");
    const fs::path& dir = folder.path();
    TestChildRun run{"program_entry",
                     {{"TARMINO_FRAME_SCENARIO", name},
                      {"TMPDIR", dir.string()},
                      // A window of its own, off any shared display: another process's
                      // window taking the focus would pause the child (and hang the test).
                      {"SDL_VIDEODRIVER", x_size.first ? "x11" : "offscreen"},
                      {"SDL_AUDIODRIVER", "dummy"}}};
    run.x_width = x_size.first;
    run.x_height = x_size.second;
    // Extra entries go after the defaults, so the last value of a repeated name has to win: the
    // tests with no_such_driver pass SDL_VIDEODRIVER a second time to replace "offscreen".
    for (auto& [k, v] : env) run.env.emplace_back(k, v);
    const ChildOutcome c = run_test_child(run, dir);
    ChildResult r;
    r.status = c.status;
    r.out = c.out;
    r.err = c.err;
    // The log is copied into the result as text, so a caller can examine it after the folder
    // object is gone.
    r.log = read_file(dir / "ErrorLog.txt");
    return r;
}

// Each line appears, in this order, as a whole line of the text.
void expect_lines_in_order(const std::string& text, const std::vector<std::string>& lines) {
    // The position just after the last match. Each search starts there, so a line listed twice
    // must occur twice, while other lines may stand between the expected ones.
    size_t at = 0;
    for (const std::string& line : lines) {
        size_t found = std::string::npos;
        for (size_t p = text.find(line, at); p != std::string::npos; p = text.find(line, p + 1)) {
            // A match inside a longer line is passed over: "timer" is not satisfied by "init
            // gettimer". The last line of the text counts even without a newline.
            bool starts = p == 0 || text[p - 1] == '\n';
            bool ends = p + line.size() == text.size() || text[p + line.size()] == '\n';
            if (starts && ends) {
                found = p;
                break;
            }
        }
        // A failed ASSERT leaves only this helper; the calling test goes on with its remaining
        // checks.
        ASSERT_NE(found, std::string::npos) << "missing or out of order: \"" << line << "\" in:\n" << text;
        at = found + line.size();
    }
}

}  // namespace

TEST(ProcessRoad, StartsRunsFramesAndShutsDownInOrder) {
    ChildResult r = run_child("frames");
    EXPECT_EQ(r.status, 0) << r.err;
    // The child is this same binary, so the parent's own path gives the folder the child should
    // report.
    std::string folder = fs::path(platform_self_exe()).parent_path().string();
    expect_lines_in_order(r.log, {"Start new log...", "timer", "rbow", "rbow init", "Cptn", "Network",
                                  "Input", "Window mode", "Create DXin", "reptr", "getexe", "cd",
                                  "exepath=curdir= " + folder, "varneling...", "init gettimer",
                                  "clear screen", "flip", "mk2D", "finding font...", "Init Finalized",
                                  "Shut down TRM", "trm is shut down"});
    expect_lines_in_order(r.out, {"cwd=" + folder,
                                  "cmd=dunewalker \"two words\"",
                                  "shown=yes", "font=128x64", "sound device=yes", "frames done", "exit"});
}

// The same road on an X server: the window made hidden is shown by the mode
// step, and the software renderer's warning becomes a line instead of a box
// that would wait for a click nobody makes.
TEST(ProcessRoad, OnAnXServerTheWindowIsShownAndTheDriverWarningDoesNotBlock) {
    ChildResult r = run_child("frames", {{"TARMINO_NO_MESSAGE_BOXES", "1"}}, {1024, 768});
    EXPECT_EQ(r.status, 0) << r.err;
    expect_lines_in_order(r.log, {"rbow init", "WIN32 init video", "get accurate timer - 1st call",
                                  "flip - 1st call", "init fbo", "2D VP", "OGRB init [OK]", "Cptn",
                                  "Window mode", "Init Finalized", "Shut down TRM", "trm is shut down"});
    expect_lines_in_order(r.out, {"shown=yes", "frames done", "exit"});
    // Whether the warning appears depends on the machine's OpenGL driver, so it is not required;
    // if it was logged, its text must also be on stderr.
    if (r.log.find("*** OpenGL Software Emulation - update driver!") != std::string::npos) {
        EXPECT_NE(r.err.find("No OpenGL Hardware Drivers"), std::string::npos) << r.err;
    }
}

namespace {
// A white 24-bit picture of w x h: enough for a font picture to load.
void write_bmp(const fs::path& path, int w, int h) {
    BmpLayout layout;
    layout.width = w;
    layout.height = h;
    // BMP rows are padded to a multiple of 4 bytes: a width of 33 takes 99 bytes, and (99 + 3) &
    // ~3 gives 100. Filling with 0xFF makes every pixel white.
    layout.pixel_data.assign(size_t((w * 3 + 3) & ~3) * size_t(h), 0xFF);
    write_file(path, make_bmp(layout));
}
}  // namespace

// Start-up takes the first "smalfont" picture it finds, in its order of
// names, from the executable's folder; without one the built-in font stays
// (see the frames test above).
TEST(ProcessRoad, StartUpLoadsTheFirstSmallFontPictureFromTheExecutablesFolder) {
    TempFolder temp("frame_font_");
    const fs::path& folder = temp.path();
    fs::create_directories(folder / "Media");
    // The two pictures differ in size so that the printed size tells which one was loaded. With
    // both present, the one in Media must win. No executable is written at the fake path; only its
    // folder matters.
    write_bmp(folder / "Media" / "smalfont.bmp", 64, 32);
    write_bmp(folder / "smalfont.bmp", 32, 16);
    ChildResult r = run_child("font", {{"TARMINO_FRAME_FAKE_EXE", (folder / "dunewalker").string()}});
    EXPECT_EQ(r.status, 0) << r.err;
    expect_lines_in_order(r.out, {"font=64x32", "exit"});
    expect_lines_in_order(r.log, {"exepath=curdir= " + folder.string(), "finding font...", "Init Finalized"});
    // With the first choice gone, the same start must fall back to the picture beside the
    // executable, 32x16.
    fs::remove(folder / "Media" / "smalfont.bmp");
    r = run_child("font", {{"TARMINO_FRAME_FAKE_EXE", (folder / "dunewalker").string()}});
    expect_lines_in_order(r.out, {"font=32x16", "exit"});
}

TEST(ProcessRoad, EscapeEndsTheProgramWithStatusZero) {
    ChildResult r = run_child("escape");
    EXPECT_EQ(r.status, 0) << r.err;
    // Its absence proves that show_screen did not return once the key was handled.
    EXPECT_EQ(r.out.find("after escape"), std::string::npos);
    expect_lines_in_order(r.out, {"sub:quit", "exit"});
    expect_lines_in_order(r.log, {"Init Finalized", "Shut down TRM", "trm is shut down"});
}

TEST(ProcessRoad, ClosingTheWindowEndsTheProgramWithStatusZero) {
    ChildResult r = run_child("close");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("after close"), std::string::npos);
    expect_lines_in_order(r.out, {"sub:quit", "exit"});
    expect_lines_in_order(r.log, {"Shut down TRM", "trm is shut down"});
}

TEST(ProcessRoad, WithoutTheEscapeFlagOnlyAltF4Ends) {
    ChildResult r = run_child("escape_off");
    EXPECT_EQ(r.status, 0) << r.err;
    expect_lines_in_order(r.out, {"escape ignored", "exit"});
    EXPECT_EQ(r.out.find("after alt f4"), std::string::npos);
}

TEST(ProcessRoad, FocusLossPausesWithTitleSuffixAndFocusResumes) {
    ChildResult r = run_child("pause");
    EXPECT_EQ(r.status, 0) << r.err;
    // The interleaving is the point: the suffix must be there after the pause sub and gone again
    // after the resume sub.
    expect_lines_in_order(r.out, {"sub:pause", "title=Dunewalker <pause>", "sub:resume",
                                  "title=Dunewalker", "exit"});
}

TEST(ProcessRoad, TypedCharactersArriveThroughTheWindowAndTheKeyWaitTakesThem) {
    ChildResult r = run_child("typing");
    EXPECT_EQ(r.status, 0) << r.err;
    expect_lines_in_order(r.out, {"each event offered first: yes", "typed=10,-23,97,9,8,", "waited, left=0", "exit"});
}

TEST(ProcessRoad, AfterTheModeStepEveryoneUsesTheGraphicsWindow) {
    // Runs on the offscreen driver, where the outcome of the fullscreen request is not checked;
    // the next test does that on real X screens.
    ChildResult r = run_child("fullscreen");
    EXPECT_EQ(r.status, 0) << r.err;
    expect_lines_in_order(r.out, {"windows agree=yes", "absolute=0 device=1", "exit"});
}

// Start-up asks for fullscreen: an X screen of exactly 640x480 gives it, a
// larger one has no such mode and the game runs in a window instead.
TEST(ProcessRoad, FullscreenStartOnXScreensWithAndWithoutTheMode) {
    struct Case {
        int w, h;
        const char* fullscreen;
        bool fallback_logged;
    } cases[] = {{640, 480, "fullscreen=1", false}, {1024, 768, "fullscreen=0", true}};
    for (const Case& c : cases) {
        ChildResult r = run_child("fullscreen", {}, {c.w, c.h});
        SCOPED_TRACE(c.w);
        EXPECT_EQ(r.status, 0) << r.err;
        expect_lines_in_order(r.out, {"windows agree=yes", c.fullscreen, "exit"});
        // Checked in both directions: the fallback line must be there at 1024x768 and must be
        // absent at 640x480.
        EXPECT_EQ(r.log.find("No Fullscreen Mode available") != std::string::npos, c.fallback_logged) << r.log;
        expect_lines_in_order(r.log, {"Window mode", "Init Finalized", "Shut down TRM", "trm is shut down"});
    }
}

TEST(ProcessRoad, LoopSubRunsUntilItAsksForNone) {
    ChildResult r = run_child("loop");
    EXPECT_EQ(r.status, 0) << r.err;
    expect_lines_in_order(r.out, {"loop 1", "loop 2", "loop 3", "exit"});
    EXPECT_EQ(r.out.find("loop 4"), std::string::npos);
}

TEST(ProcessRoad, EndingFromTheQuitSubStillShutsDownOnce) {
    ChildResult r = run_child("quit_ends");
    EXPECT_EQ(r.status, 0) << r.err;
    expect_lines_in_order(r.log, {"Init Finalized", "Shut down TRM", "trm is shut down"});
    // expect_lines_in_order accepts repeated lines, so a second shutdown would slip past it; the
    // exact counts below catch that.
    auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(r.log, "Shut down TRM"), 1u);
    EXPECT_EQ(count(r.log, "trm is shut down"), 1u);
    EXPECT_EQ(count(r.out, "sub:quit"), 1u);
    EXPECT_EQ(count(r.out, "exit\n"), 1u);
}

TEST(ProcessRoad, FatalErrorShutsDownAndExitsNonZero) {
    ChildResult r = run_child("fatal");
    // Only failure is required, not a particular exit code.
    EXPECT_NE(r.status, 0);
    expect_lines_in_order(r.log, {"Shut down TRM", "trm is shut down"});
    EXPECT_EQ(r.log.find("-End On Line"), std::string::npos);  // not a debug build
    expect_lines_in_order(r.out, {"exit"});
}

TEST(ProcessRoad, DebugBuildLogsWhereItEnded) {
    ChildResult r = run_child("debug");
    EXPECT_NE(r.status, 0);
    expect_lines_in_order(r.log, {"-End On Line", "9", "119", "120", "5", "Shut down TRM"});
}

TEST(ProcessRoad, NoWindowMeansAReasonAndAFailureStatus) {
    // Replaces run_child's offscreen driver with a name SDL doesn't know, so window creation
    // fails. The log must still show an orderly shutdown, though start-up was never finalized.
    ChildResult r = run_child("frames", {{"SDL_VIDEODRIVER", "no_such_driver"}});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("cannot create the game window"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("frames done"), std::string::npos);
    expect_lines_in_order(r.log, {"rbow init", "Shut down TRM", "trm is shut down"});
    EXPECT_EQ(r.log.find("Init Finalized"), std::string::npos);
}

// A program that refuses its command line in project_settings ends before
// anything has started: the line is there already, no window has been made.
TEST(ProcessRoad, ProjectSettingsSeeTheCommandLineBeforeStartUp) {
    ChildResult r = run_child("refuse_in_settings");
    EXPECT_EQ(r.status, 2) << r.err;
    // The whole output is compared, so neither "game_main" nor the "exit" line of a normal end may
    // appear.
    EXPECT_EQ(r.out, "settings see: dunewalker \"two words\"\n");
    EXPECT_EQ(r.log.find("rbow init"), std::string::npos) << r.log;
}

TEST(ProcessRoad, EmbeddedStartRunsNoGameAndSaysWhetherTheWindowExists) {
    ChildResult r = run_child("embedded");
    EXPECT_EQ(r.status, 0) << r.err;
    expect_lines_in_order(r.out, {"embedded=1 line=0", "frame shown", "exit"});
    EXPECT_EQ(r.out.find("game_main"), std::string::npos);
    expect_lines_in_order(r.log, {"Start new log...", "Init Finalized", "Shut down TRM", "trm is shut down"});
    // The failed start must report 0 and leave the host running: the child still gets to say its
    // line and end normally.
    r = run_child("embedded", {{"SDL_VIDEODRIVER", "no_such_driver"}});
    expect_lines_in_order(r.out, {"embedded=0 line=0", "exit"});
    EXPECT_EQ(r.log.find("Init Finalized"), std::string::npos);
}

TEST(CommandLine, JoinsArgumentsWithQuotesWhereNeeded) {
    // Only arguments that need it are quoted: those with a space and the empty one, which would
    // otherwise vanish. An inner quote gets a backslash. In the last case the backslash before the
    // space stays single, while the final one is doubled so that it doesn't escape the closing
    // quote.
    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"/bin/game"}, "/bin/game"},
        {{"/bin/game", "-x", "a b"}, "/bin/game -x \"a b\""},
        {{"/bin/game", ""}, "/bin/game \"\""},
        {{"/bin/game", "say \"hi\""}, "/bin/game \"say \\\"hi\\\"\""},
        {{"/bin/game", "dir\\ with\\"}, "/bin/game \"dir\\ with\\\\\""},
    };
    for (const Case& c : cases) {
        // The pointers refer to the strings in c.args, which outlive the call. No null pointer
        // ends this array, so the join has to go by the count.
        std::vector<char*> argv;
        for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        EXPECT_EQ(command_line_join(static_cast<int>(argv.size()), argv.data()), c.line);
    }
}
