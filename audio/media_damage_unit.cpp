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

}  // namespace

double media_damage_unit_ms(const AVFormatContext* fmt, const AVStream* st) {
    const char* name = fmt && fmt->iformat ? fmt->iformat->name : nullptr;
    if (!name || !st || !std::strstr(name, "matroska")) return STAMP_HONEST_SPAN_MS;
    return std::max(STAMP_HONEST_SPAN_MS, 1000.0 * kClusterReachTicks * av_q2d(st->time_base));
}
