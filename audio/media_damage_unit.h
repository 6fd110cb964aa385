// How long a run of frames one damaged stamp of a container moves together:
// what the stamp judge must see past before a jump the stream goes on from
// is believed. Containers stamp in units of their own.
#pragma once

struct AVFormatContext;
struct AVStream;

// The longest run, in ms, that one damaged stamp of `fmt` moves in its
// stream `st`: a Matroska or WebM cluster's reach (its blocks lie within
// 2^15 ticks of its time code: 32.8 s at the usual scale), else
// STAMP_HONEST_SPAN_MS (a PES, a run of an MP4 table; an Ogg page, however
// long, is told by its packets' shared file position as they are read).
double media_damage_unit_ms(const AVFormatContext* fmt, const AVStream* st);
