// http_get: request, receive loop and storage. The file, the slot and the
// socket start-up are held by guards, so every way out releases them; the
// reply reader (net/http_reply) decides where the body ends.
#include "net/http_get.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/file_stream.h"
#include "files/memory_block.h"
#include "net/http_reply.h"
#include "net/sockets.h"
#include "platform/clock.h"

namespace {

std::atomic<int32_t> g_idle_limit_ms{HTTP_IDLE_LIMIT_MS};

constexpr size_t kReceiveSize = 64 * 1024;

// Bytes that would end or split a request line let a caller inject header
// lines of its own.
bool safe_request_text(const char* s) {
    for (; *s; ++s) {
        const auto c = static_cast<unsigned char>(*s);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

struct FileGuard {
    FileStream file;
    ~FileGuard() { file.close(); }
};

// Holds one socket start-up and maybe a slot; on the way out the reason of
// a failure survives the closing calls, which set the last error themselves.
struct ConnectionGuard {
    bool started = false;
    int32_t slot = -1;
    ~ConnectionGuard() {
        const int32_t reason = socket_last_error();
        if (slot != -1) socket_close(slot);
        if (started) socket_cleanup();
        socket_set_last_error(reason);
    }
};

// The caller's text buffer: body bytes copied as text up to a NUL, always
// terminated.
struct TextSink {
    char* at = nullptr;
    uint64_t room = 0;
    void take(const uint8_t* bytes, size_t count) {
        if (!at || room <= 1) return;
        const uint64_t n = std::min<uint64_t>(room - 1, count);
        const void* nul = std::memchr(bytes, 0, static_cast<size_t>(n));
        const size_t text = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes) : static_cast<size_t>(n);
        std::memcpy(at, bytes, text);
        std::memset(at + text, 0, static_cast<size_t>(n) - text);
        at += n;
        *at = 0;
        room -= n;
    }
};

}  // namespace

int32_t http_idle_limit_set(int32_t ms) { return g_idle_limit_ms.exchange(ms); }

bool http_get(const char* host, const char* path, int32_t port, const char* file_name, char* buffer,
              uint64_t buffer_size, int32_t timeout_ms) {
    if (!host) host = "";
    if (!path || !path[0]) path = "/";
    if (port == 0) port = 80;
    if (port < 0 || port > 65535 || !safe_request_text(host) || !safe_request_text(path)) {
        socket_set_last_error(SOCKET_ERR_INVALID);
        return false;
    }
    FileGuard out;
    if (file_name) {
        if (is_memory_name(file_name)) return false;
        if (!out.file.open_write(file_name)) return false;
    }
    TextSink text;
    if (buffer && buffer_size > 0) {
        text.at = buffer;
        text.room = buffer_size;
        buffer[0] = 0;
    }

    ConnectionGuard conn;
    if (!socket_startup()) return false;
    conn.started = true;
    SocketAddress address = socket_resolve(host, static_cast<uint16_t>(port));
    if (address.ip == 0 && address.port == 0) return false;
    conn.slot = socket_tcp_connect(&address, timeout_ms);
    if (conn.slot == -1) return false;
    socket_set_blocking(conn.slot, false);

    std::string request = "GET ";
    request += path;
    request += " HTTP/1.0\r\nHost:";
    request += host;
    request += "\r\nAccept: */*\r\nUser-Agent: Tarmino\r\n\r\n";
    if (socket_send(conn.slot, request.data(), static_cast<int32_t>(request.size()), nullptr) <= 0) return false;

    std::vector<uint8_t> chunk(kReceiveSize);
    HttpReply reply;
    const int32_t idle_limit = g_idle_limit_ms.load();
    double deadline = platform_clock_ms() + idle_limit;
    for (;;) {
        const double left = deadline - platform_clock_ms();
        if (left <= 0) {
            socket_set_last_error(SOCKET_ERR_TIMED_OUT);
            return false;
        }
        const int32_t ready = socket_wait_readable(conn.slot, static_cast<int32_t>(left) + 1);
        if (ready < 0) return false;
        if (ready == 0) continue;
        const int32_t got = socket_recv(conn.slot, chunk.data(), static_cast<int32_t>(chunk.size()), false);
        if (got == -2) continue;
        if (got == -1) return false;
        if (got == 0) {
            // A reset reads as 0 too; only an orderly close ends a body.
            if (socket_last_error() == SOCKET_ERR_RESET) return false;
            if (!http_reply_complete_at_close(reply)) {
                socket_set_last_error(SOCKET_ERR_RESET);
                return false;
            }
            return true;
        }
        deadline = platform_clock_ms() + idle_limit;
        const bool had_header = reply.state != HttpReplyState::header;
        size_t at = 0;
        while (at < static_cast<size_t>(got)) {
            HttpReplyStep step = http_reply_feed(&reply, chunk.data() + at, static_cast<size_t>(got) - at);
            if (step.body_length) {
                const uint8_t* body = chunk.data() + at + step.body_offset;
                if (out.file.is_open() && !out.file.write(body, static_cast<int64_t>(step.body_length))) return false;
                text.take(body, step.body_length);
            }
            at += step.consumed;
            if (reply.state == HttpReplyState::failed) {
                socket_set_last_error(reply.header_too_long ? SOCKET_ERR_MSG_SIZE : SOCKET_ERR_INVALID);
                return false;
            }
            if (reply.state == HttpReplyState::done) return true;
            if (step.consumed == 0) break;
        }
        // A full buffer ends the transfer, from the first chunk after the
        // one that ended the header on.
        if (had_header && text.at && text.room <= 1) return true;
    }
}

int32_t http_get_to_file_cmd(const RtString* host, const RtString* path, int32_t port, const RtString* file_name,
                             int32_t timeout_ms) {
    return http_get(host->data, path->data, port, file_name->data, nullptr, 0, timeout_ms) ? 1 : 0;
}

RtString http_get_to_string_cmd(const RtString* host, const RtString* path, int32_t port, int32_t maximum,
                                int32_t timeout_ms) {
    RtString result;
    if (maximum < 0) maximum = 0;
    const uint64_t size = static_cast<uint64_t>(maximum) + 1;
    string_reserve(&result, static_cast<uint32_t>(size), false);
    if (result.capacity == 0) return result;
    result.data[0] = 0;
    http_get(host->data, path->data, port, nullptr, result.data, size, timeout_ms);
    result.length = static_cast<uint32_t>(std::strlen(result.data));
    return result;
}
