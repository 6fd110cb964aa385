// The stores under two threads at once: every command takes the stores' one lock, so threads
// that hammer one store (puts, gets, write-backs, and for slots a change of file with every
// call) never crash it, and its files end whole with each thread's last values.
#include "files/store_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "files/ini_store.h"
#include "files/slot_store.h"
#include "tests/support/file_bytes.h"
#include "tests/support/rt_text.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int ROUNDS = 5000;
constexpr int KEYS = 40;

// Holds each thread until both run, so their calls overlap.
void start_together(std::atomic<int>& started) {
    ++started;
    while (started.load() < 2) std::this_thread::yield();
}

std::string value_of(int thread, int round) { return "t" + std::to_string(thread) + "-" + std::to_string(round); }

// The round that last wrote a key (or slot) of a thread.
int last_round_of(int key) { return ROUNDS - KEYS + key; }

}  // namespace

// Both threads share one INI file (a thread's open changes the file for every thread), each
// in a section of its own, and write it back every few puts.
TEST(StoreLock, TwoThreadsHammeringTheIniStoreLeaveItWhole) {
    const auto tmp = temp_folder_in_memory();
    RtString name = text(*tmp / "shared.ini"), none("");
    std::atomic<int> started{0};
    auto hammer = [&](int thread) {
        start_together(started);
        RtString section = text("thread" + std::to_string(thread)), fallback("");
        for (int round = 0; round < ROUNDS; ++round) {
            RtString key = text("k" + std::to_string(round % KEYS)), value = text(value_of(thread, round));
            ini_put(&section, &key, &value);
            ini_get(&section, &key, &fallback);
            if (round % 8 == 0) ini_open(&name);  // writes back, then loads again
            std::this_thread::yield();  // lets the other thread in between calls
        }
    };
    ini_open(&name);
    std::thread a(hammer, 0), b(hammer, 1);
    a.join();
    b.join();
    ini_open(&none);
    ini_open(&name);
    for (int thread = 0; thread < 2; ++thread) {
        RtString section = text("thread" + std::to_string(thread)), fallback("missing");
        for (int key = 0; key < KEYS; ++key) {
            RtString k = text("k" + std::to_string(key));
            EXPECT_EQ(str(ini_get(&section, &k, &fallback)), value_of(thread, last_round_of(key))) << thread << " " << key;
        }
    }
    ini_open(&none);
}

// Each thread keeps a slot file of its own: as every call names its file, the one store
// changes file at almost every call, writing the other back each time.
TEST(StoreLock, TwoThreadsHammeringTheSlotStoreLeaveEachFileWhole) {
    const auto tmp = temp_folder_in_memory();
    const std::string files[2] = {*tmp / "a.txt", *tmp / "b.txt"};
    std::atomic<int> started{0};
    auto hammer = [&](int thread) {
        start_together(started);
        RtString out;
        for (int round = 0; round < ROUNDS; ++round) {
            RtString value = text(value_of(thread, round));
            EXPECT_EQ(slot_store_put(files[thread].c_str(), static_cast<uint32_t>(round % KEYS), &value), 0.0);
            slot_store_get(files[thread].c_str(), static_cast<uint32_t>(round % KEYS), &out);
            std::this_thread::yield();  // lets the other thread in between calls
        }
    };
    std::thread a(hammer, 0), b(hammer, 1);
    a.join();
    b.join();
    slot_store_save_at_exit();
    for (int thread = 0; thread < 2; ++thread) {
        std::string expected;
        for (int key = 0; key < KEYS; ++key) expected += value_of(thread, last_round_of(key)) + "\r\n";
        EXPECT_EQ(read_file(files[thread]), expected) << thread;
    }
}
