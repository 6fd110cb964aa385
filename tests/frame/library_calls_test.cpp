// Functions of other libraries called by name: libm and a probe library the
// project builds beside the test executable, resolved in-process and in a
// real child that declares before start-up and calls through its variables.
#include "frame/library_calls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/program_end.h"
#include "frame/runtime_startup.h"
#include "tests/frame/child_process_support.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Targets live as long as the process: the registry keeps their addresses.
double (*g_cos)(double);
double (*g_sin)(double);
int (*g_add)(int, int);
// Second variable for the entry that g_add names, so a test can show that a repeated declaration
// fills both variables rather than just the first or the last.
int (*g_add_again)(int, int);
int (*g_add_wrong_case)(int, int);
double (*g_half)(double);
const char* (*g_name)();
int (*g_missing_a)(int, int);
int (*g_missing_b)(int, int);

// The child declares before anything else runs, as a program would.
const bool g_child_declared = [] {
    // The initialiser runs in each process started from this executable. In the ordinary test run
    // it must stop here, or these three declarations would already be in the registry.
    if (!is_test_child("library")) return false;
    dll_declare("libm.so.6", "cos", &g_cos);
    dll_declare("libtarmino_probe.so", "probe_add", &g_add);
    dll_declare("libtarmino_probe.so", "probe_name", &g_name);
    return true;
}();

class LibraryCalls : public ::testing::Test {
protected:
    // The registry is shared by the whole process, so it is emptied on both sides of a test. The
    // module counts of 2 and 0 expected below hold only from an empty registry.
    void SetUp() override { dll_registry_free(); }
    void TearDown() override { dll_registry_free(); }
    PrivateTmpdir log{"tarmino_library_calls_"};
};

}  // namespace

TEST_CHILD_ENTRY(library) {
    // The two failure codes differ, so the status printed by the parent tells whether the early
    // declaration (8) or start-up (7) went wrong.
    if (!g_child_declared) return 8;
    if (!runtime_init("library child", 1)) return 7;
    // Nothing here resolves the declarations, so start-up must have filled the three pointers or
    // these calls would go through null. cos(0) is 1 and 2 + 40 is 42, which gives the line the
    // parent searches for.
    std::printf("cos=%g add=%d name=%s\n", g_cos(0.0), g_add(2, 40), g_name());
    std::fflush(stdout);
    program_end();
    return 0;
}

TEST_F(LibraryCalls, OneLoadPerLibraryWhateverTheCaseAndEveryVariableFilled) {
    dll_declare("libm.so.6", "cos", &g_cos);
    // The library name differs from the line above in case alone and must share its module. Five
    // declarations therefore end in two modules.
    dll_declare("LIBM.SO.6", "sin", &g_sin);
    dll_declare("libtarmino_probe.so", "probe_add", &g_add);
    dll_declare("libtarmino_probe.so", "probe_add", &g_add_again);
    dll_declare("libtarmino_probe.so", "probe_half", &g_half);
    EXPECT_EQ(g_cos, nullptr);  // declaring clears the variable
    dll_resolve_all();
    ASSERT_NE(g_cos, nullptr);
    ASSERT_NE(g_sin, nullptr);
    EXPECT_DOUBLE_EQ(g_cos(0.0), 1.0);
    EXPECT_DOUBLE_EQ(g_sin(M_PI / 2), 1.0);
    ASSERT_NE(g_add, nullptr);
    ASSERT_EQ(g_add, g_add_again);
    EXPECT_EQ(g_add(2, 3), 5);
    EXPECT_DOUBLE_EQ(g_half(5.0), 2.5);
    const DllRegistry& r = dll_registry_get();
    ASSERT_EQ(r.modules.count, 2);
    ASSERT_EQ(r.module_names.count, 2);
    EXPECT_STREQ(r.module_names[0].data, "libm.so.6");
    EXPECT_STREQ(r.module_names[1].data, "libtarmino_probe.so");
    EXPECT_EQ(log.log(), "Delay load DLLs\n");
}

TEST_F(LibraryCalls, MissingLibrariesAndEntriesAreLoggedAndLeaveNull) {
    // Entry names, unlike library names, are matched with their case: the probe exports probe_add,
    // so this one must fail.
    dll_declare("libtarmino_probe.so", "PROBE_ADD", &g_add_wrong_case);
    dll_declare("LibTarmino_Missing.so", "probe_add", &g_missing_a);
    // The same absent library twice: each declaration logs its own line, with the library name in
    // lower case.
    dll_declare("LibTarmino_Missing.so", "probe_add", &g_missing_b);
    const std::string long_name(400, 'e');
    dll_declare("libm.so.6", long_name.c_str(), &g_sin);
    dll_resolve_all();
    EXPECT_EQ(g_add_wrong_case, nullptr);
    EXPECT_EQ(g_missing_a, nullptr);
    EXPECT_EQ(g_missing_b, nullptr);
    EXPECT_EQ(g_sin, nullptr);
    // The prefix is 25 characters long, so 229 of the 400 letters survive and the message is cut
    // at 254 characters before its newline.
    const std::string cut = "DECLARE entry not found: " + std::string(254 - 25, 'e') + "\n";
    EXPECT_EQ(log.log(), "Delay load DLLs\n"
                         "DECLARE entry not found: PROBE_ADD\n"
                         "DECLARE module not found: libtarmino_missing.so\n"
                         "DECLARE module not found: libtarmino_missing.so\n" + cut);
}

TEST_F(LibraryCalls, AFailedLibraryIsTriedAgainByTheNextDeclaration) {
    const std::string name = "libtarmino_late_" + std::to_string(std::random_device{}()) + ".so";
    const fs::path beside = fs::path(platform_self_exe_folder()) / name;
    // The last member stores the result: t is the address of the variable, a the address found,
    // and both are cast back to the real pointer types for the write.
    DllDeclaration d{name.c_str(), "probe_name", &g_name,
                     [](void* t, void* a) { *static_cast<const char* (**)()>(t) = reinterpret_cast<const char* (*)()>(a); }};
    dll_resolve_entry(d);
    // A failed load must leave no module behind, otherwise the second attempt could not succeed
    // after the file has appeared.
    EXPECT_EQ(dll_registry_get().modules.count, 0);
    fs::copy_file(fs::path(platform_self_exe_folder()) / "libtarmino_probe.so", beside);
    dll_resolve_entry(d);
    // On Linux a loaded library stays mapped after its file is deleted, so g_name can still be
    // called below.
    fs::remove(beside);
    ASSERT_NE(g_name, nullptr);
    EXPECT_STREQ(g_name(), "tarmino probe");
    // One line, from the first attempt. The heading is absent because dll_resolve_entry was called
    // directly, not through dll_resolve_all.
    EXPECT_EQ(log.log(), "DECLARE module not found: " + name + "\n");
}

TEST_F(LibraryCalls, NothingDeclaredLogsNothingAndLateDeclarationsStayNull) {
    dll_resolve_all();
    EXPECT_EQ(dll_registry_get().modules.count, 0);
    EXPECT_EQ(log.log(), "");
    g_half = [](double x) { return x; };  // a stale value the declaration must clear
    dll_declare("libtarmino_probe.so", "probe_half", &g_half);
    EXPECT_EQ(g_half, nullptr);
}

TEST(LibraryCallsProcess, AProgramDeclaresBeforeStartUpAndCallsThroughItsVariables) {
    TempFolder dir("tarmino_library_child_");
    ChildOutcome r = run_test_child(
        {"library", {{"TMPDIR", dir.str()}, {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}}},
        dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("cos=1 add=42 name=tarmino probe\n"), std::string::npos) << r.out;
    const std::string log = read_file(dir.path() / "ErrorLog.txt");
    EXPECT_NE(log.find("Delay load DLLs\n"), std::string::npos);
    // Both failure messages begin with this word, so its absence shows that no declaration failed.
    EXPECT_EQ(log.find("DECLARE"), std::string::npos) << log;
}
