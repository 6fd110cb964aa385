// The network session's life as start-up and shutdown see it: its initial
// values, a shutdown that frees players with queued messages and every list,
// and the packet header's byte order.
#include "net/net_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "net/sockets.h"
#include "platform/clock.h"
#include "tests/support/temp_folder.h"

TEST(NetSession, StartsWithItsFixedValuesAndAMutex) {
    NetSession* s = net_session_create();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->next_player_id, 101);
    EXPECT_EQ(s->own_query_id, 0);
    EXPECT_EQ(s->listen_slot, -1);
    EXPECT_EQ(s->connection_slot, -1);
    EXPECT_EQ(s->stop_request, 1);
    EXPECT_EQ(s->running, 0);
    EXPECT_EQ(s->accepting, 1);
    EXPECT_EQ(s->is_host, 0);
    EXPECT_EQ(s->local_players.count, 0);
    EXPECT_NE(s->mutex, nullptr);
    net_session_shutdown(&s);
    EXPECT_EQ(s, nullptr);
    net_session_shutdown(&s);  // nothing left: no-op
}

TEST(NetSession, ShutdownFreesEveryListAndQueue) {
    NetSession* s = net_session_create();
    for (std::uint16_t id : {std::uint16_t{101}, std::uint16_t{0xFF00}}) {
        auto* p = new NetPlayer;
        p->id = id;
        net_list_append(p->queue, NetPacketNode::make(net_packet_make(NET_PACKET_MESSAGE, 101, 102, "hi", 2), 101));
        net_list_append(s->local_players, p);
    }
    net_list_append(s->all_players, new NetPlayer);
    net_list_append(s->answers, NetPacketNode::make(NetPacket{}, 0));
    net_list_append(s->departures, new NetLeftEvent);
    EXPECT_EQ(s->local_players.count, 2);
    net_session_shutdown(&s);  // leaks would show under the sanitizer build
    EXPECT_EQ(s, nullptr);
}

TEST(NetSession, HeaderIsLittleEndian) {
    std::uint8_t h[NET_PACKET_HEADER_SIZE];
    net_packet_header_write(h, NET_PACKET_REMOVE_PLAYER, 0x0102, 0, 0xFEFF);
    const std::uint8_t expected[] = {4, 0x02, 0x01, 0, 0, 0xFF, 0xFE};
    for (int i = 0; i < NET_PACKET_HEADER_SIZE; ++i) EXPECT_EQ(h[i], expected[i]) << i;
}

TEST(NetSession, MutexAndSocketCountRules) {
    EXPECT_EQ(mutex_init(nullptr), 22);
    RtMutex m = nullptr;
    EXPECT_EQ(mutex_init(&m), 0);
    EXPECT_EQ(mutex_lock(&m), 0);
    EXPECT_EQ(mutex_unlock(&m), 0);
    EXPECT_EQ(mutex_destroy(&m), 0);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(mutex_destroy(&m), 22);
    socket_startup();
    for (int i = 0; i < 17; ++i) socket_cleanup();
    EXPECT_EQ(socket_startup_count(), 0);
    EXPECT_EQ(socket_send(-1, "x", 1, nullptr), -1);
}

namespace {
// A worker as the network thread runs one: it clears its running flag under
// the mutex once it sees the stop request, unless told to ignore it.
struct Worker {
    NetSession* s;
    std::atomic<bool> ignore_stop{false}, quit{false};
    std::atomic<double> stopped_at{0};  // the clock once it no longer ran
    std::thread thread;
    explicit Worker(NetSession* session, bool ignore) : s(session) {
        ignore_stop = ignore;
        s->running = 1;
        s->stop_request = 0;
        thread = std::thread([this] {
            while (!quit) {
                bool stopped = false;
                {
                    RtMutexGuard lock(&s->mutex);
                    if (s->stop_request != 0 && !ignore_stop) {
                        s->running = 0;
                        stopped = true;
                    }
                }
                if (stopped) {
                    stopped_at = platform_clock_ms();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
};
}  // namespace

// The worker stops within a few milliseconds of its stop request, unless the machine keeps it
// from running for the whole bounded wait: then, and only then, the wait gives up on it.
TEST(NetSession, ShutdownWaitsForTheWorkerToStop) {
    PrivateTmpdir dir("net_test_");
    NetSession* s = net_session_create();
    NetSession* kept = s;
    Worker w(s, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double asked = platform_clock_ms();
    net_session_shutdown(&s);
    EXPECT_EQ(s, nullptr);
    w.thread.join();  // it had stopped before its record went
    if (dir.log().find("network thread did not stop") != std::string::npos) {
        EXPECT_GE(w.stopped_at - asked, NET_WORKER_STOP_WAIT_MS) << "the wait gave up before its bound";
        net_session_shutdown(&kept);  // the record the wait kept
    }
}

TEST(NetSession, AWorkerThatNeverStopsKeepsItsRecordAfterTheBoundedWait) {
    PrivateTmpdir dir("net_test_");
    NetSession* s = net_session_create();
    NetSession* kept = s;
    Worker w(s, true);
    net_session_shutdown(&s);  // returns after the bounded wait
    EXPECT_EQ(s, nullptr);
    EXPECT_NE(dir.log().find("network thread did not stop\n"), std::string::npos);
    // The worker still locks the session's mutex: the record must be alive
    // (the sanitizer build would report a use after free otherwise).
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    w.quit = true;
    w.thread.join();
    kept->running = 0;
    net_session_shutdown(&kept);
}
