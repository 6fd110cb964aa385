// Environment commands: set, read, list and remove, and the rewritten name.
#include "files/env_commands.h"

#include <string>

#include <gtest/gtest.h>

TEST(Environment, PutGetListAndRemove) {
    RtString name("TARMINO_GAME_MODE");
    EXPECT_EQ(env_get(&name).length, 0u);
    RtString value("fast");
    // The call turns the caller's name into "NAME=value", so that string can't be used for another
    // lookup; the reads below use a fresh one.
    env_put(&name, &value);
    EXPECT_STREQ(name.data, "TARMINO_GAME_MODE=fast");
    RtString plain("TARMINO_GAME_MODE");
    EXPECT_STREQ(env_get(&plain).data, "fast");
    // The environment holds its own copy.
    name.data[name.length - 1] = 'X';
    value.data[0] = 'X';
    EXPECT_STREQ(env_get(&plain).data, "fast");
    RtString empty;
    // An empty name asks for the whole environment, one entry per line.
    std::string all = env_get(&empty).data;
    EXPECT_NE(all.find("\nTARMINO_GAME_MODE=fast\n"), std::string::npos);
    EXPECT_EQ(all.back(), '\n');
    RtString again("TARMINO_GAME_MODE");
    // An empty value removes the variable, yet the name is still rewritten, ending in "=".
    env_put(&again, &empty);
    EXPECT_STREQ(again.data, "TARMINO_GAME_MODE=");
    EXPECT_EQ(env_get(&plain).length, 0u);
    EXPECT_EQ(std::string(env_get(&empty).data).find("TARMINO_GAME_MODE="), std::string::npos);
}
