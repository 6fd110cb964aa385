// The container is known by its demuxer's name; a container not named here
// stamps each frame, or a short unit of them, on its own.
#include "audio/media_damage_unit.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>

#include "audio/media_stamp_judge.h"

namespace {

// A Matroska block's time is a signed 16-bit offset from its cluster's.
constexpr double kClusterReachTicks = 32768.0;
// A cluster's header (its ID, size, time code, position and previous size)
// and the next block's own header lie within this many bytes before the
// block's data.
constexpr int64_t kClusterHeaderBytes = 64;
constexpr uint8_t kClusterId[4] = {0x1F, 0x43, 0xB6, 0x75};

}  // namespace

bool MediaDamageUnits::open(const AVFormatContext* fmt) {
    close();
    const char* name = fmt && fmt->iformat ? fmt->iformat->name : nullptr;
    if (name && std::strstr(name, "ogg")) kind_ = Kind::pages;
    if (!name || !std::strstr(name, "matroska")) return true;
    kind_ = Kind::clusters;
    return fmt->url && avio_open(&io_, fmt->url, AVIO_FLAG_READ) >= 0;
}

void MediaDamageUnits::close() {
    avio_closep(&io_);
    kind_ = Kind::frames;
    rewind();
}

bool MediaDamageUnits::starts_unit(const AVPacket* packet) {
    const int64_t pos = packet->pos, last = last_pos_, last_end = last_end_;
    last_pos_ = pos;
    last_end_ = pos < 0 ? -1 : pos + packet->size;
    if (pos < 0 || last < 0) return true;
    if (pos == last) return false;  // laced frames of one block, or one Ogg page's packets
    if (kind_ != Kind::clusters || !io_) return true;
    // The bytes between the blocks, the end of the last block's data on.
    const int64_t from = std::max(last_end, pos - kClusterHeaderBytes);
    if (pos - from < static_cast<int64_t>(sizeof kClusterId) || avio_seek(io_, from, SEEK_SET) < 0) return false;
    uint8_t gap[kClusterHeaderBytes];
    const int got = avio_read(io_, gap, static_cast<int>(pos - from));
    return got > 0 && std::search(gap, gap + got, kClusterId, kClusterId + sizeof kClusterId) != gap + got;
}

double MediaDamageUnits::span_ms(const AVStream* st) const {
    if (kind_ != Kind::clusters || io_ || !st) return STAMP_HONEST_SPAN_MS;
    return std::max(STAMP_HONEST_SPAN_MS, 1000.0 * kClusterReachTicks * av_q2d(st->time_base));
}
