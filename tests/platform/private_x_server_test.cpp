// The tests' own X server takes client after client while a server of the
// same number in another network namespace comes and goes. Such a neighbour
// takes over a socket file of that number and removes it as it ends; a
// server that listened on that file then lost, in the reset after its last
// client left, the next client to come: it waited forever.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/eventually.h"
#include "tests/support/private_x_server.h"
#include "tests/support/temp_folder.h"

TEST(PrivateXServer, TakesClientAfterClientBesideASameNumberedNeighbour) {
    if (std::system("unshare -rn true 2>/dev/null") != 0) GTEST_SKIP() << "no network namespace of our own";
    TempFolder dir;
    PrivateXServer server(dir.path(), 64, 64);
    ASSERT_FALSE(server.display().empty());
    const std::string number = server.display().substr(1);
    const std::filesystem::path file = "/tmp/.X11-unix/X" + number, pid = dir.path() / "neighbour.pid";
    // The neighbour, ended once it has taken the file.
    ASSERT_EQ(std::system(("timeout 1300 unshare -rn Xvfb :" + number +
                           " -nolisten tcp -screen 0 64x64x24 </dev/null >/dev/null 2>&1 & echo $! >'" +
                           pid.string() + "'")
                              .c_str()),
              0);
    std::string neighbour;
    std::ifstream(pid) >> neighbour;
    const bool took = eventually([&] { return std::filesystem::is_socket(file); });
    std::system(("kill " + neighbour + " 2>/dev/null").c_str());
    ASSERT_TRUE(took) << "the neighbour on :" << number << " did not start";
    ASSERT_TRUE(eventually([&] { return !std::filesystem::exists(file); })) << "the neighbour did not end";
    // Each client leaves the server without one, and the next comes.
    for (int client = 1; client <= 3; ++client)
        EXPECT_EQ(std::system(("DISPLAY=" + server.display() + " timeout 600 xdpyinfo >/dev/null 2>&1").c_str()), 0)
            << "client " << client << " found no answer on " << server.display();
}
