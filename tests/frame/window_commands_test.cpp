// The blocking commands with a real window on an X server of the test's
// own: the line input fed by synthetic typing from a swap observer and read
// back from pixels, the file requester with a fake zenity first on PATH, and
// screen-mode switches, also from fullscreen on a 640x480 server where the
// switch makes a new window. Each scenario runs in a child process of its
// own; the test reads the lines it prints.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "audio/sound_manager.h"
#include "core/rt_string.h"
#include "frame/file_requester.h"
#include "frame/line_input.h"
#include "frame/processes.h"
#include "frame/runtime_startup.h"
#include "frame/runtime_state.h"
#include "frame/screen_mode.h"
#include "gfx2d/graphics.h"
#include "input/input_devices.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/gl.h"
#include "platform/window.h"
#include "tests/frame/child_process_support.h"

namespace fs = std::filesystem;

namespace {

// ---- The child side ---------------------------------------------------------

std::string child_scenario() {
    // Without the variable the scenario is empty, which matches no branch in the child entry and
    // so ends with status 99.
    const char* s = std::getenv("TARMINO_UI_CHILD");
    return s ? s : "";
}
// The variable must be set: a path can't be built from a null pointer. The fixture's run() sets it
// for each child.
fs::path child_dir() { return std::getenv("TARMINO_UI_DIR"); }

// Prints one result line, which the parent splits at the first "=" or space into a name and its
// value. The flush matters because the child leaves through _Exit, which need not write out
// buffered output.
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Typing planned by swap: at `swaps_from_arming` swaps after `arm`, a text
// (or, when empty, the key) is pushed to the window.
struct Typing {
    // Compared for equality with the relative swap index, so 0 is the first swap after arm() and
    // entries may stand in any order.
    int at;
    std::string text;
    // Used only when the text is empty, so entries with text put 0 here.
    int key;
};
std::vector<Typing> g_plan;
int g_swaps = 0;        // every swap of the child
int g_armed_at = 0;     // swap count when the plan was armed
std::function<void(int)> g_watch;  // extra work per swap (relative index)

// g_swaps holds the index the next swap will get, so that swap has relative index 0. Plan and
// watcher stay in place until the next arm(), which replaces both; an entry still fires at most
// once, as the index only grows.
void arm(std::vector<Typing> plan, std::function<void(int)> watch = nullptr) {
    g_plan = std::move(plan);
    g_armed_at = g_swaps;
    g_watch = std::move(watch);
}

// The watcher runs before the typing, so it sees the frame as drawn before this swap's input is
// pushed. Events go to the window that swapped, which keeps typing on target after a mode switch
// has made a new window.
void on_swap(uint32_t window) {
    const int rel = g_swaps++ - g_armed_at;
    if (g_watch) g_watch(rel);
    for (const Typing& t : g_plan) {
        if (t.at != rel) continue;
        if (t.text.empty()) platform_event_push_key(window, t.key, false);
        else platform_event_push_text(window, t.text.c_str());
    }
}

void start_runtime(bool fullscreen) {
    // The settings are reset and filled in before runtime_init, so the window can start in the
    // requested mode and nothing is carried over from defaults elsewhere.
    g_project_settings = ProjectSettings{};
    g_project_settings.fullscreen = fullscreen ? 1 : 0;
    if (!runtime_init("window commands", 1)) {
        say("no window");
        std::_Exit(7);
    }
    // Nothing else runs on this server, but a lost focus must never pause us.
    g_runtime.auto_pause = 0;
    g_runtime.escape_ends_program = 0;
    // Installed after runtime_init, so swaps made during startup are not counted in g_swaps.
    platform_gl_set_swap_observer(on_swap);
}

// Spells a tab as backslash and "t", so the printed result shows plainly that the Tab key was kept
// as a character.
std::string visible(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '\t' ? std::string("\\t") : std::string(1, c);
    return out;
}

// Whether the bright "_" is in the 44-pixel square below and right of
// (96, 96), read from the back buffer just before it is shown.
bool cursor_drawn() {
    int w = 0, h = 0;
    platform_window_drawable_size(g_runtime.main_window, w, h);
    std::vector<unsigned char> px(44 * 44 * 4);
    // OpenGL counts rows from the bottom, so a 44-pixel square whose top is 96 below the window's
    // top starts at h - 96 - 44 = h - 140; on a 768-pixel window that is row 628.
    glReadPixels(96, h - 140, 44, 44, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // Steps by whole RGBA pixels and tests just the red byte; one pixel above 128 is enough.
    for (size_t i = 0; i < px.size(); i += 4)
        if (px[i] > 128) return true;
    return false;
}

void line_edit() {
    start_runtime(false);
    RtString text;
    // Backspace (8) meets an empty line at swap 0, "ab" arrives at 3, Tab (9) at 6, "c" at 8, the
    // second Backspace takes the "c" away at 10, and Enter (13) ends the line at 12. That leaves
    // "ab" and a tab.
    arm({{0, "", 8}, {3, "ab", 0}, {6, "", 9}, {8, "c", 0}, {10, "", 8}, {12, "", 13}});
    text_input(text, 100, 100, 1);
    say("text=[" + visible(std::string(text.data, text.length)) + "]");
    // Read after text_input has returned: 0 columns means the background slot the input drew with
    // has been given up.
    say("slot3=" + std::to_string(g_runtime.graphics->backgrounds[LINE_INPUT_BACKGROUND_SLOT].columns));
    RtString untouched;
    arm({{0, "", 13}});
    text_input(untouched, 100, 100, 0);
    say("enter=[" + std::string(untouched.data, untouched.length) + "]");
    // Starts at 99 so that a printed 0 can only come from the call having stored the value of an
    // empty line.
    int n = 99;
    arm({{0, "", 13}});
    text_input_int(n, 100, 100, 0);
    say("int=" + std::to_string(n));
    double d = 0;
    // The trailing "x" checks that a number is taken from the front of the line: "3.5x" must give
    // 3.5.
    arm({{0, "3.5x", 0}, {8, "", 13}});
    text_input_double(d, 100, 100, 0);
    char buf[64];
    std::snprintf(buf, sizeof buf, "double=%g", d);
    say(buf);
}

void line_cursor() {
    start_runtime(false);
    std::string changes;
    bool last = false;
    // Enter comes at swap 90, late enough to see two full on-off rounds (changes at 21, 42, 63 and
    // 84). The watcher refers to this function's locals and stays in g_watch after the return, so
    // no swap may follow before the child exits.
    arm({{90, "", 13}}, [&](int rel) {
        const bool now = cursor_drawn();
        // Only changes are noted, as the swap index with "+" for appearing or "-" for vanishing,
        // for example "21+ 42- ".
        if (now != last) changes += std::to_string(rel) + (now ? "+ " : "- ");
        last = now;
    });
    RtString text;
    text_input(text, 100, 100, 1);
    say("cursor=" + changes);
}

// Replaces the whole file, and the temporary stream closes at the end of the statement, so a
// dialog script started afterwards reads the complete text. Binary mode keeps the bytes as given.
void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// "pointed" is 1 when the runtime, the input and, if there is one, the sound manager all hold the
// same window as the graphics. A switch that makes a new window must update each of them.
std::string window_state() {
    const OpenGLRainbows* g = g_runtime.graphics;
    const SoundManager* sound = sound_manager_get();
    std::string s = "fs=" + std::to_string(g->fullscreen);
    s += std::string(" shown=") + (platform_window_is_shown(g->window) ? "1" : "0");
    s += std::string(" pointed=") +
         (g_runtime.main_window == g->window && g_runtime.input->window == g->window &&
                  (!sound || sound->window == g->window)
              ? "1"
              : "0");
    return s;
}

void requester(bool fullscreen) {
    start_runtime(fullscreen);
    const fs::path dir = child_dir();
    const fs::path work = dir / "work";
    fs::create_directories(work);
    // A known current folder lets the parent predict the start folder passed to the dialog, and
    // lets each case check that the call did not move it.
    platform_current_dir_set(work.c_str());
    // mode and answer steer the fake dialog. With "fail" the tool gives an unusable result and the
    // requester falls back to its typed prompt, so those cases carry typing that ends with Enter;
    // without it the prompt would keep waiting.
    struct Case {
        const char* name;
        int open;
        std::string filter, mode, answer;
        std::vector<Typing> typing;
    } cases[] = {
        {"pick", 1, "Text|*.txt;*.doc|All|*.*", "choose", "/tmp/a b/$x;|`y`.txt\n", {}},
        {"save", 0, "", "choose", "C:\\games\\save.dat\nsecond line\n", {}},
        {"cancel", 1, "Odd $(rm -rf x)|*.`x`;a b|All|*", "cancel", "", {}},
        {"long_filter", 1, "Long|" + std::string(5000, 'p'), "choose", "/x\n", {}},
        {"huge_answer", 1, "", "choose", std::string(100000, 'a') + "\n", {}},
        {"prompt", 1, "", "fail", "", {{3, "typed\\path.txt", 0}, {20, "", 13}}},
        {"prompt_empty", 1, "", "fail", "", {{3, "", 13}}},
        {"no_dialogs", 1, "", "choose", "/never\n", {}},
        {"kdialog", 0, "Text|*.txt;*.md|All|*.*", "choose", "/k/save.txt\n", {}},
    };
    // The order of the cases matters. "no_dialogs" sets a variable that "kdialog" must unset
    // again, and "kdialog" deletes the fake zenity the earlier cases need, so it has to stay last.
    for (const Case& c : cases) {
        write_file(dir / "mode", c.mode);
        write_file(dir / "answer", c.answer);
        // Emptied before each case, so a case that starts no dialog leaves an empty log and not
        // the previous case's arguments.
        write_file(dir / "argv.log", "");
        arm(c.typing);
        if (std::string(c.name) == "no_dialogs") platform_env_set("TARMINO_NO_DIALOGS", "1");
        if (std::string(c.name) == "kdialog") {
            platform_env_unset("TARMINO_NO_DIALOGS");
            fs::remove(dir / "bin/zenity");  // a desktop with kdialog only
        }
        const uint32_t old_window = g_runtime.graphics->window;
        const int before = g_swaps;
        RtString result = file_requester(c.open, RtString(c.filter.c_str()));
        char cwd[1024];
        platform_current_dir_get(cwd, sizeof cwd);
        std::string r(result.data, result.length);
        // Keeps the output line short: a 100000-byte path returned whole would print as "<100000
        // bytes>", which still fails the parent's check for NO_FILE.
        if (r.size() > 64) r = std::string("<").append(std::to_string(r.size())).append(" bytes>");
        say(std::string(c.name) + "=" + r + " cwd=" + (work.string() == cwd ? "kept" : cwd) + " " + window_state() +
            " new_window=" + (g_runtime.graphics->window != old_window ? "1" : "0") +
            " frames=" + std::to_string(g_swaps - before));
        // The next case empties argv.log, so each case's arguments are saved under its own name
        // for argv_of().
        fs::copy_file(dir / "argv.log", dir / (std::string("argv.") + c.name), fs::copy_options::overwrite_existing);
    }
}

void modes(bool fullscreen_server) {
    start_runtime(false);
    // Applies one mode and reports the recorded settings, the window's state, whether the window
    // was replaced and how many swaps the call itself made.
    auto apply = [](const char* name, int w, int h, int full) {
        const uint32_t old_window = g_runtime.graphics->window;
        const int before = g_swaps;
        screen_mode_apply(w, h, full);
        say(std::string(name) + " settings=" + std::to_string(g_project_settings.screen_width) + "x" +
            std::to_string(g_project_settings.screen_height) + "/" + std::to_string(g_project_settings.fullscreen) +
            " " + window_state() + " new_window=" + (g_runtime.graphics->window != old_window ? "1" : "0") +
            " frames=" + std::to_string(g_swaps - before));
    };
    if (!fullscreen_server) {
        apply("small", 320, 240, 0);
        // Sizes of zero or less leave the recorded ones alone, so this must still report 320x240.
        apply("kept", 0, -1, 0);
        // Fullscreen at 800x600 is not obtained on the 1024x768 server: the new size is recorded,
        // but the fullscreen setting ends as 0.
        apply("refused", 800, 600, 1);
        return;
    }
    apply("full", 640, 480, 1);
    // A program that starts another leaves fullscreen first, even when the
    // start then fails.
    RtString cmd("tarmino-no-such-program");
    double code = -1;
    const double started = process_run(cmd, 1.0, 1.0, code);
    say("process started=" + std::to_string(static_cast<int>(started)) + " " + window_state());
}

}  // namespace

TEST_CHILD_ENTRY(window_commands) {
    const std::string s = child_scenario();
    if (s == "line_edit") line_edit();
    else if (s == "line_cursor") line_cursor();
    else if (s == "requester") requester(false);
    else if (s == "requester_fullscreen") requester(true);
    else if (s == "modes") modes(false);
    else if (s == "modes_fullscreen") modes(true);
    else return 99;
    std::fflush(stdout);
    // Ends at once, without static destructors or exit handlers, so the runtime is not shut down
    // here.
    std::_Exit(0);
}

// ---- The test side ------------------------------------------------------------

namespace {

struct UiRun {
    int status = -1;
    std::map<std::string, std::string> lines;  // first word -> the rest
    std::string out, err;
};

class WindowCommands : public ::testing::Test {
protected:
    UiRun run(const std::string& scenario, int w, int h) {
        UiRun r;
        // The file requester's dialog programs run (the fake ones on PATH);
        // a message box still may not.
        env.unset("TARMINO_NO_DIALOGS");
        // An inherited driver choice could keep the child off the X server that these tests read
        // pixels from.
        env.unset("SDL_VIDEODRIVER");
        TestChildRun child{"window_commands",
                           {{"TARMINO_UI_CHILD", scenario},
                            {"TARMINO_UI_DIR", dir.str()},
                            {"TARMINO_NO_MESSAGE_BOXES", "1"},
                            {"SDL_AUDIODRIVER", "dummy"},
                            {"TMPDIR", dir.str()},
                            {"HOME", dir.str()},
                            {"XDG_CONFIG_HOME", dir.str() + "/config"},
                            {"XDG_DATA_HOME", dir.str() + "/data"},
                            {"PATH", dir.str() + "/bin:" + std::getenv("PATH")}}};
        // The server's screen size, which decides whether a fullscreen request can be met: 640x480
        // fits the server made for the fullscreen scenarios.
        child.x_width = w;
        child.x_height = h;
        ChildOutcome c = run_test_child(child, dir.path());
        r.status = c.status;
        r.out = c.out;
        r.err = c.err;
        size_t at = 0;
        while (at < c.out.size()) {
            size_t end = c.out.find('\n', at);
            if (end == std::string::npos) end = c.out.size();
            std::string line = c.out.substr(at, end - at);
            at = end + 1;
            // Cutting at whichever comes first handles both line forms: "int=0" gives "int" and
            // "0", while "small settings=320x240/0 ..." gives "small" and everything after the
            // space. If a name repeats, emplace keeps its first line.
            size_t cut = line.find_first_of("= ");
            if (cut != std::string::npos) r.lines.emplace(line.substr(0, cut), line.substr(cut + 1));
        }
        return r;
    }
    // Arguments are separated by NUL bytes because one may itself hold a newline, as kdialog's
    // filter does. A tool run without arguments would still log one NUL and give one empty string,
    // so an empty result means that no tool ran.
    std::vector<std::string> argv_of(const std::string& name) {
        std::vector<std::string> args;
        std::string text = read_file(dir.path() / ("argv." + name)), arg;
        for (char c : text) {
            if (c == '\0') args.push_back(arg), arg.clear();
            else arg += c;
        }
        return args;
    }
    // A zenity (and a kdialog) that record their arguments and answer as the
    // child's "mode" file says.
    void fake_zenity() {
        // Both tools get the same script, which reads the mode file at every run, so the child can
        // change the behaviour between cases. "fail" matches no branch and ends with a message on
        // stderr and status 2, distinct from cancel's 1.
        for (const char* tool : {"bin/zenity", "bin/kdialog"}) {
            write_script(dir, tool,
                       "printf '%s\\0' \"$@\" > \"$TARMINO_UI_DIR/argv.log\"\n"
                       "case \"$(cat \"$TARMINO_UI_DIR/mode\")\" in\n"
                       "  choose) cat \"$TARMINO_UI_DIR/answer\"; exit 0;;\n"
                       "  cancel) exit 1;;\n"
                       "esac\n"
                       "echo 'this is not an answer' >&2\n"
                       "exit 2");
        }
    }

    TempFolder dir{"tarmino_window_commands_"};
    ScopedEnv env;
};

}  // namespace

TEST_F(WindowCommands, LineInputEditsByTypedCharactersAndFreesItsSlot) {
    UiRun r = run("line_edit", 1024, 768);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.lines["text"], "[ab\\t]");  // Backspace on empty did nothing; Tab kept
    EXPECT_EQ(r.lines["enter"], "[]");
    EXPECT_EQ(r.lines["slot3"], "0");
    EXPECT_EQ(r.lines["int"], "0");
    EXPECT_EQ(r.lines["double"], "3.5");
}

TEST_F(WindowCommands, TheCursorShowsFirstOnTheTwentyFirstIdleFrameThenEveryTwentyFirst) {
    UiRun r = run("line_cursor", 1024, 768);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The cursor changes state every 21 idle frames: on at 21, off at 42, on at 63, off at 84.
    EXPECT_EQ(r.lines["cursor"], "21+ 42- 63+ 84- ");
}

TEST_F(WindowCommands, FileRequesterWithAFakeZenity) {
    fake_zenity();
    UiRun r = run("requester", 1024, 768);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string windowed = " cwd=kept fs=0 shown=1 pointed=1 new_window=0";
    // The frame count is cut off because it isn't fixed here. The "$", ";", "|" and backquotes
    // must come back unchanged, with just the final newline removed.
    EXPECT_EQ(r.lines["pick"].substr(0, r.lines["pick"].find(" frames")), "/tmp/a b/$x;|`y`.txt" + windowed);
    // Only the first line of the answer counts, and its backslashes become slashes.
    EXPECT_EQ(r.lines["save"].substr(0, r.lines["save"].find(" frames")), "C:/games/save.dat" + windowed);
    EXPECT_EQ(r.lines["cancel"].substr(0, r.lines["cancel"].find(" frames")), "NO_FILE" + windowed);
    EXPECT_EQ(r.lines["huge_answer"].substr(0, 7), "NO_FILE");
    EXPECT_EQ(r.lines["prompt"].substr(0, r.lines["prompt"].find(" frames")), "typed/path.txt" + windowed);
    EXPECT_EQ(r.lines["prompt_empty"].substr(0, r.lines["prompt_empty"].find(" frames")), "NO_FILE" + windowed);

    const std::string work = dir.str() + "/work/";
    // The filter is split at "|" into name and pattern pairs; ";" between patterns becomes a space
    // and "*.*" becomes "*". The start folder ends in a slash.
    EXPECT_EQ(argv_of("pick"), (std::vector<std::string>{"--file-selection", "--filename=" + work,
                                                         "--file-filter=Text | *.txt *.doc", "--file-filter=All | *"}));
    EXPECT_EQ(argv_of("save"), (std::vector<std::string>{"--file-selection", "--save", "--filename=" + work}));
    EXPECT_EQ(argv_of("long_filter").back(), "--file-filter=Long | " + std::string(5000, 'p'));
    // The shell syntax in the filter must reach the tool as plain text, neither run nor expanded.
    EXPECT_EQ(argv_of("cancel"), (std::vector<std::string>{"--file-selection", "--filename=" + work,
                                                           "--file-filter=Odd $(rm -rf x) | *.`x` a b",
                                                           "--file-filter=All | *"}));
    // Dialogs switched off: the answer at once, no dialog started.
    EXPECT_EQ(r.lines["no_dialogs"].substr(0, r.lines["no_dialogs"].find(" frames")), "NO_FILE" + windowed);
    EXPECT_TRUE(argv_of("no_dialogs").empty());
    EXPECT_EQ(r.lines["kdialog"].substr(0, r.lines["kdialog"].find(" frames")), "/k/save.txt" + windowed);
    // kdialog takes the start folder as a plain argument and all filters in one, each as patterns,
    // "|" and name, joined by newlines.
    EXPECT_EQ(argv_of("kdialog"), (std::vector<std::string>{"--getsavefilename", work, "*.txt *.md|Text\n*|All"}));
    EXPECT_NE(read_file(dir.path() / "ErrorLog.txt").find("file requester: the chosen path is too long\n"),
              std::string::npos);
}

TEST_F(WindowCommands, FileRequesterFromFullscreenComesBackInANewFullscreenWindow) {
    fake_zenity();
    UiRun r = run("requester_fullscreen", 640, 480);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string& pick = r.lines["pick"];
    EXPECT_EQ(pick.substr(0, pick.find(" frames")),
              "/tmp/a b/$x;|`y`.txt cwd=kept fs=1 shown=1 pointed=1 new_window=1");
    // Adding 7 skips "frames=" itself, leaving the number. Only a lower bound is checked.
    EXPECT_GE(std::stoi(pick.substr(pick.find("frames=") + 7)), MODE_CHANGE_SETTLE_FRAMES);
}

TEST_F(WindowCommands, ScreenModeApplyKeepsSizesRecordsTheModeObtainedAndRunsFiveFrames) {
    UiRun r = run("modes", 1024, 768);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.lines["small"], "settings=320x240/0 fs=0 shown=1 pointed=1 new_window=0 frames=5");
    EXPECT_EQ(r.lines["kept"], "settings=320x240/0 fs=0 shown=1 pointed=1 new_window=0 frames=5");
    EXPECT_EQ(r.lines["refused"], "settings=800x600/0 fs=0 shown=1 pointed=1 new_window=0 frames=5");
}

TEST_F(WindowCommands, ScreenModeApplyToFullscreenRepointsEverythingAndProcessRunLeavesIt) {
    UiRun r = run("modes_fullscreen", 640, 480);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Five frames, and the first picture of the new window, which its
    // creation shows.
    EXPECT_EQ(r.lines["full"], "settings=640x480/1 fs=1 shown=1 pointed=1 new_window=1 frames=6");
    EXPECT_EQ(r.lines["process"], "started=0 fs=0 shown=1 pointed=1");
}

TEST(WindowCommandsWithoutGraphics, DoNothing) {
    // This test runs in the test process itself, and it means something only while no runtime has
    // been started there.
    ASSERT_EQ(g_runtime.graphics, nullptr);
    RtString text("as it was");
    text_input(text, 0, 0, 0);
    EXPECT_STREQ(text.data, "as it was");
    int n = 5;
    text_input_int(n, 0, 0, 0);
    // Unlike the text above, the number is overwritten even though nothing could be typed.
    EXPECT_EQ(n, 0);  // the empty line's number
    EXPECT_STREQ(file_requester(1, RtString("All|*")).data, "NO_FILE");
    const ProjectSettings before = g_project_settings;
    screen_mode_apply(320, 240, 1);
    EXPECT_EQ(g_project_settings.screen_width, before.screen_width);
    EXPECT_EQ(g_project_settings.fullscreen, before.fullscreen);
}
