// The units of a container that one damaged stamp moves together, and how
// the stamp judge tells them apart: a Matroska cluster (its blocks' times
// are offsets from its time code), an Ogg page (its stamp is the time at the
// end of its last packet), else a frame or a short run of them.
#pragma once

#include <cstdint>

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;
struct AVStream;

class MediaDamageUnits {
public:
    MediaDamageUnits() = default;
    ~MediaDamageUnits() { close(); }
    MediaDamageUnits(const MediaDamageUnits&) = delete;
    MediaDamageUnits& operator=(const MediaDamageUnits&) = delete;

    // For the container open in `fmt`. A Matroska file is read a second
    // time, a few bytes before each block, for the cluster headers between
    // them; false when that cannot be (then clusters are not told apart).
    bool open(const AVFormatContext* fmt);
    void close();
    // Whether `packet`, just read (any stream, in file order), starts a new
    // unit: a Matroska cluster's header lies before it, or, elsewhere, its
    // place in the file differs from the packet's before it.
    bool starts_unit(const AVPacket* packet);
    // How far past a jump a frame past the next unit must lie to show the
    // jump honest (StampFacts::unit_ms): STAMP_HONEST_SPAN_MS (a PES, a run
    // of an MP4 table, and a muxer's own run of damaged stamps spread over
    // clusters it starts between the streams' packets), or a cluster's reach
    // (its blocks lie within 2^15 ticks of its time code: 32.8 s at the usual
    // scale) where clusters cannot be told apart.
    double span_ms(const AVStream* st) const;
    // Forgets the packet read last (after a seek).
    void rewind() { last_pos_ = last_end_ = -1; }

private:
    enum class Kind { frames, pages, clusters } kind_ = Kind::frames;
    AVIOContext* io_ = nullptr;  // the Matroska file read a second time
    int64_t last_pos_ = -1;      // where the packet read last lay (-1: unknown)
    int64_t last_end_ = -1;      // and where its data ended at the least
};
