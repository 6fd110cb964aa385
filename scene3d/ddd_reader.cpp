// MeshObject::load_ddd: reads a binary .ddd model (versions 1.02 to 2.0)
// through FileStream, from disk or a "mem://" block, and hands anything
// without the binary magic to the DDDA text reader. Every count is checked
// against the bytes left before room is made for it.
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

#include "core/error.h"
#include "files/file_stream.h"
#include "scene3d/ddd_file.h"
#include "scene3d/ddd_normals.h"
#include "scene3d/ddda_reader.h"
#include "scene3d/mesh_containers.h"

// Fills a mesh's colour table and frames from a model file. load_ddd clears the mesh, checks the
// magic and gives the open stream to a BinaryReader, which must read header, colours, uvs and
// frames in that order: each read moves the one stream position, and the frames look up both
// tables. The version picks one of two frame layouts, which share the record buffer and the index
// lookup. A failure travels back as a ReadFailure, and load_ddd logs it and clears the half-filled
// mesh.
void ddd_format_2f(double value, char* out, int size) {
    if (size <= 0) return;
    auto res = std::to_chars(out, out + size - 1, value, std::chars_format::fixed, 2);
    *(res.ec == std::errc() ? res.ptr : out) = 0;
}

// Tables and coordinates are copied straight from the little-endian file.
static_assert(std::endian::native == std::endian::little);

namespace {

enum class ReadFailure { none, read_error, malloc_error, wrong_version };

// A wrong version logs its own line and then "# read error" as well, since the second message
// singles out only malloc_error. The file name follows on a line of its own.
void log_failure(ReadFailure why, double version, const char* name) {
    if (why == ReadFailure::wrong_version) {
        // A version of 1e300 needs 300 digits.
        char v[400], newest[32];
        ddd_format_2f(version, v, sizeof v);
        ddd_format_2f(DDD_VERSION_WRITTEN, newest, sizeof newest);
        error_log_appendf("Wrong .ddd version: %s. Can use 1.02-%s\n", v, newest);
    }
    error_log_append(why == ReadFailure::malloc_error ? "# malloc error\n" : "# read error\n");
    RtString named(name);
    string_append_cstr(&named, "\n");
    error_log_append(named.data);
}

// The binary body after the magic, read straight from the stream.
class BinaryReader {
public:
    // Both pointers are borrowed: load_ddd closes the stream, and the mesh is filled in place.
    BinaryReader(FileStream* s, MeshObject* mesh) : s_(s), mesh_(mesh) {}

    // The version is stored through the pointer before it is judged, so the caller can log the
    // number that was refused.
    ReadFailure read(double* version) {
        uint32_t counts[3];
        if (!s_->read(version, 8) || !s_->read(counts, 12)) return ReadFailure::read_error;
        const double v = *version;
        if (v > DDD_VERSION_WRITTEN || v < DDD_VERSION_OLDEST) return ReadFailure::wrong_version;
        frame_count_ = counts[0];
        colour_count_ = counts[1];
        uv_count_ = counts[2];
        if (ReadFailure f = read_colours(); f != ReadFailure::none) return f;
        if (ReadFailure f = read_uvs(); f != ReadFailure::none) return f;
        // A version that is no number compares neither way: the older layout.
        return v >= DDD_VERSION_WRITTEN ? read_frames_v2() : read_frames_old();
    }

private:
    // Stops at 0 when the position is at or past the end; the unsigned difference would otherwise
    // wrap to a huge number.
    uint64_t left() const { return s_->size > s_->position ? s_->size - s_->position : 0; }
    // Whether count records of the given size are still in the data.
    bool present(uint64_t count, uint64_t record_bytes) const {
        // The limit on count keeps the later casts to int32_t in range, and the 64-bit product
        // cannot overflow. Ten 14-byte records need 140 bytes left.
        return count <= INT32_MAX - 1 && count * record_bytes <= left();
    }

    ReadFailure read_colours() {
        if (!present(colour_count_, 4)) return ReadFailure::read_error;
        GrowList<uint32_t>& colours = mesh_->colours;
        colours.step = colours.min = 1;
        if (!growlist_reserve(&colours, static_cast<int32_t>(colour_count_))) return ReadFailure::malloc_error;
        if (!s_->read(colours.data, int64_t{4} * colour_count_)) return ReadFailure::read_error;
        // Set only once the entries are read, so the list never counts unread ones.
        colours.count = static_cast<int32_t>(colour_count_);
        return ReadFailure::none;
    }

    ReadFailure read_uvs() {
        if (!present(uv_count_, 8)) return ReadFailure::read_error;
        // The two extra floats keep the array non-empty for a count of 0, and nothrow turns a
        // failed allocation into null, reported as malloc_error.
        uvs_.reset(new (std::nothrow) float[size_t{2} * uv_count_ + 2]);
        if (!uvs_) return ReadFailure::malloc_error;
        if (!s_->read(uvs_.get(), int64_t{8} * uv_count_)) return ReadFailure::read_error;
        return ReadFailure::none;
    }

    // The records of one frame in one read.
    ReadFailure read_records(uint32_t n, uint32_t record_bytes) {
        // Vertex j takes uv pair j, so a frame with more vertices than the table has pairs would
        // read past its end.
        if (n > uv_count_ || !present(n, record_bytes)) return ReadFailure::read_error;
        const size_t bytes = size_t{n} * record_bytes;
        // The buffer only grows: after a frame of 100 vertices (1400 bytes in version 2.0), one of
        // 80 reuses it. Emptying it first avoids copying old records into the new block.
        if (records_.size() < bytes) {
            records_.clear();
            records_.shrink_to_fit();
            records_.resize(bytes);
        }
        return s_->read(records_.data(), static_cast<int64_t>(bytes)) ? ReadFailure::none : ReadFailure::read_error;
    }

    // Normal and colour of a vertex from its two index bytes.
    bool set_indexed(MeshVertex* v, uint8_t normal_index, uint8_t colour_index) const {
        // Both bytes come from the file, so they are checked before any lookup: normals 162 to 255
        // are refused, and with an empty colour table every vertex fails.
        if (normal_index >= DDD_NORMAL_COUNT || colour_index >= colour_count_) return false;
        v->nx = DDD_NORMALS[normal_index][0];
        v->ny = DDD_NORMALS[normal_index][1];
        v->nz = DDD_NORMALS[normal_index][2];
        // The index is kept beside the colour because save_ddd writes the index back.
        v->colour_index = colour_index;
        mesh_vertex_set_colour(v, mesh_->colours[colour_index]);
        return true;
    }

    ReadFailure read_frames_v2() {
        // Four bytes is the least a frame can take: its vertex count with no vertices.
        if (!present(frame_count_, 4)) return ReadFailure::read_error;
        GrowList<MeshFrame>& frames = mesh_->frames;
        if (!growlist_reserve(&frames, static_cast<int32_t>(frame_count_))) return ReadFailure::malloc_error;
        // The loop below walks the list by its count, so this must come first.
        frames.count = static_cast<int32_t>(frame_count_);
        for (MeshFrame& frame : frames) {
            uint32_t n;
            if (!s_->read_u32(&n)) return ReadFailure::read_error;
            if (ReadFailure f = read_records(n, DDD_VERTEX_BYTES); f != ReadFailure::none) return f;
            if (!vertex_list_resize(&frame.source, static_cast<int32_t>(n))) return ReadFailure::malloc_error;
            const uint8_t* rec = records_.data();
            for (uint32_t j = 0; j < n; ++j, rec += DDD_VERTEX_BYTES) {
                MeshVertex& v = frame.source[static_cast<int32_t>(j)];
                std::memset(&v, 0, sizeof v);
                // Bytes 0 to 11 are x, y and z as floats, 12 the normal index and 13 the colour
                // index.
                std::memcpy(&v.x, rec, 12);
                if (!set_indexed(&v, rec[12], rec[13])) return ReadFailure::read_error;
                v.u = uvs_[2 * j];
                v.v = uvs_[2 * j + 1];
            }
        }
        return ReadFailure::none;
    }

    // Each frame starts with 28 bytes: the vertex count, then three offsets and three scales.
    ReadFailure read_frames_old() {
        if (!present(frame_count_, DDD_OLD_FRAME_HEAD_BYTES)) return ReadFailure::read_error;
        GrowList<MeshFrame>& frames = mesh_->frames;
        frames.step = frames.min = 1;
        if (!growlist_reserve(&frames, static_cast<int32_t>(frame_count_))) return ReadFailure::malloc_error;
        for (uint32_t f = 0; f < frame_count_; ++f) {
            uint32_t n;
            float offset[3], scale[3];
            if (!s_->read_u32(&n) || !s_->read(offset, 12) || !s_->read(scale, 12)) return ReadFailure::read_error;
            if (ReadFailure r = read_records(n, DDD_OLD_VERTEX_BYTES); r != ReadFailure::none) return r;
            MeshFrame& frame = frames[frames.count++];
            frame.source.step = frame.source.min = 1;
            if (!vertex_list_resize(&frame.source, static_cast<int32_t>(n))) return ReadFailure::malloc_error;
            const uint8_t* rec = records_.data();
            for (uint32_t j = 0; j < n; ++j, rec += DDD_OLD_VERTEX_BYTES) {
                MeshVertex& v = frame.source[static_cast<int32_t>(j)];
                std::memset(&v, 0, sizeof v);
                // Positions are single bytes spread over the frame's range: byte 200 with offset
                // 100 and scale 0.5 gives 50.
                v.x = (static_cast<float>(rec[0]) - offset[0]) * scale[0];
                v.y = (static_cast<float>(rec[1]) - offset[1]) * scale[1];
                v.z = (static_cast<float>(rec[2]) - offset[2]) * scale[2];
                if (!set_indexed(&v, rec[3], rec[4])) return ReadFailure::read_error;
                for (int c = 0; c < 3; ++c) v.tangent[c] = v.bitangent[c] = DDD_NORMALS[0][c];
                v.u = uvs_[2 * j];
                // This layout's v has the opposite sign to version 2.0's, which is read and
                // written unchanged.
                v.v = -uvs_[2 * j + 1];
            }
        }
        return ReadFailure::none;
    }

    FileStream* s_;
    MeshObject* mesh_;
    uint32_t frame_count_ = 0, colour_count_ = 0, uv_count_ = 0;
    std::unique_ptr<float[]> uvs_;  // u, v pairs
    std::vector<uint8_t> records_;
};

}  // namespace

// The mesh is cleared before the file is opened, so even a missing file costs the old model; that
// case returns false without a log entry here.
bool MeshObject::load_ddd(const char* file_name) {
    clear(true);
    FileStream s{};
    if (!file_name || !s.open_read(file_name)) return false;
    uint32_t magic = 0;
    // A file too short to hold the magic also goes to the text reader, which opens it again by
    // name, hence the close.
    if (!s.read_u32(&magic) || magic != DDD_MAGIC) {
        s.close();
        DddaModel model;
        if (!ddda_read(&model, file_name)) {
            log_failure(ReadFailure::read_error, 0.0, file_name);
            clear(true);
            return false;
        }
        ddda_convert_to_mesh(model, this);
        return true;
    }
    double version = 0.0;
    const ReadFailure failure = BinaryReader(&s, this).read(&version);
    s.close();
    if (failure != ReadFailure::none) {
        log_failure(failure, version, file_name);
        clear(true);
        return false;
    }
    // Every vertex already has its normal from the table.
    normals_ready = 1;
    return true;
}
