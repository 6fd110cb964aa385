// The tests' own X server takes client after client while a server of the
// same number in another network namespace comes and goes. Such a neighbour
// takes over a socket file of that number and removes it as it ends; a
// server that listened on that file then lost, in the reset after its last
// client left, the next client to come: it waited forever.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/eventually.h"
#include "tests/support/private_x_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tied_x_server.h"

TEST(PrivateXServer, TakesClientAfterClientBesideASameNumberedNeighbour) {
    if (std::system("unshare -rn true 2>/dev/null") != 0) GTEST_SKIP() << "no network namespace of our own";
    TempFolder dir;
    PrivateXServer server(dir.path(), 64, 64);
    ASSERT_FALSE(server.display().empty());
    const std::string number = server.display().substr(1);
    const std::filesystem::path file = "/tmp/.X11-unix/X" + number;
    // The neighbour, ended once it has taken the file.
    auto neighbour = std::make_unique<TiedXServer>(
        dir.path(), "neighbour",
        "timeout 1300 unshare -rn Xvfb :" + number + " -nolisten tcp -screen 0 64x64x24 </dev/null >/dev/null 2>&1",
        number);
    const bool took = eventually([&] { return std::filesystem::is_socket(file); });
    neighbour.reset();
    ASSERT_TRUE(took) << "the neighbour on :" << number << " did not start";
    ASSERT_TRUE(eventually([&] { return !std::filesystem::exists(file); })) << "the neighbour did not end";
    // Each client leaves the server without one, and the next comes.
    for (int client = 1; client <= 3; ++client)
        EXPECT_EQ(std::system(("DISPLAY=" + server.display() + " timeout 600 xdpyinfo >/dev/null 2>&1").c_str()), 0)
            << "client " << client << " found no answer on " << server.display();
}

// The pid in a display's lock file, or "" with no lock.
static std::string lock_holder(const std::string& number) {
    std::ifstream in("/tmp/.X" + number + "-lock");
    std::string pid;
    in >> pid;
    return pid;
}

static bool running(const std::string& pid) {
    return !pid.empty() && std::system(("kill -0 " + pid + " 2>/dev/null").c_str()) == 0;
}

// A server on a socket file, beside a private one of the same number, as the test above starts.
static std::unique_ptr<TiedXServer> neighbour_of(const std::filesystem::path& dir, const std::string& number) {
    return std::make_unique<TiedXServer>(
        dir, "neighbour",
        "timeout 1300 unshare -rn Xvfb :" + number + " -nolisten tcp -screen 0 64x64x24 </dev/null >/dev/null 2>&1",
        number);
}

static bool files_gone(const std::string& number) {
    return lock_holder(number).empty() && !std::filesystem::exists("/tmp/.X11-unix/X" + number);
}

// A test killed outright, as CTest kills one at its timeout, takes its servers with it: none
// runs on after it, and neither a lock nor a socket file names the number. So does a test
// whose server was itself killed outright, leaving both files behind.
TEST(PrivateXServer, EndsWithItsTestAndLeavesNoFiles) {
    if (std::system("unshare -rn true 2>/dev/null") != 0) GTEST_SKIP() << "no network namespace of our own";
    TempFolder dir;
    const std::string number_file = dir / "number";
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        // Should this test fail first, the stand-in goes with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        PrivateXServer server(dir.path(), 64, 64);
        const std::string number = server.display().substr(std::min<size_t>(1, server.display().size()));
        const auto neighbour = neighbour_of(dir.path(), number);
        eventually([&] { return std::filesystem::is_socket("/tmp/.X11-unix/X" + number); });
        std::ofstream(number_file + ".new") << number;
        std::filesystem::rename(number_file + ".new", number_file);
        pause();
        _exit(0);
    }
    std::string number;
    ASSERT_TRUE(eventually([&] {
        std::ifstream(number_file) >> number;
        return !number.empty();
    }));
    const std::string xvfb = lock_holder(number);
    ASSERT_TRUE(running(xvfb)) << "no neighbour holds :" << number;
    kill(test, SIGKILL);
    waitpid(test, nullptr, 0);
    EXPECT_TRUE(eventually([&] { return !running(xvfb) && files_gone(number); }))
        << "the neighbour on :" << number << " outlived its test, or its files did";

    PrivateXServer server(dir.path(), 64, 64);
    ASSERT_FALSE(server.display().empty());
    number = server.display().substr(1);
    auto neighbour = neighbour_of(dir.path(), number);
    ASSERT_TRUE(eventually([&] { return std::filesystem::is_socket("/tmp/.X11-unix/X" + number); }));
    const std::string killed = lock_holder(number);
    ASSERT_TRUE(running(killed));
    std::system(("kill -KILL " + killed).c_str());
    ASSERT_TRUE(eventually([&] { return !running(killed); }));
    ASSERT_FALSE(files_gone(number)) << "a server killed outright removed its own files";
    neighbour.reset();
    EXPECT_TRUE(files_gone(number)) << "the files of :" << number << " stayed";
}
