// A FUSE file system in memory, served by a thread of the test's own process over /dev/fuse:
// a real mount of the kind that makes no unnamed temporaries (it answers O_TMPFILE, extended
// attributes and everything else it lacks with ENOSYS, as simple FUSE file systems do), for
// tests that must meet one on any machine where a mount can be had. It keeps one folder of
// files (no subfolders), their bytes, modes, owners and names; no links.
#pragma once

#include <linux/fuse.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

// Mounts itself on a folder and answers the kernel's requests for it from two maps: one from names
// to node ids, one from ids to contents and attributes. mount_at opens the device, mounts, and
// starts a thread whose loop reads one request at a time, hands it to a single switch and writes
// one reply where the protocol wants one. After the constructor only that thread touches the maps,
// so they need no lock. The destructor unmounts and joins the thread before the maps go.
class MemoryFuse {
public:
    // The root must exist before the first request, since every lookup and attribute call starts
    // from its id.
    MemoryFuse() { nodes_[FUSE_ROOT_ID] = Node{S_IFDIR | 0755, 0, 0, 2, {}}; }
    ~MemoryFuse() {
        // Detached rather than plainly unmounted, so that a descriptor still open in the mount
        // does not make this fail as busy.
        if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
        if (fd_ >= 0) close(fd_);  // ends the server's read
        if (server_.joinable()) server_.join();
    }
    MemoryFuse(const MemoryFuse&) = delete;
    MemoryFuse& operator=(const MemoryFuse&) = delete;

    // Mounts it over the folder `dir` (the process needs the right to mount); false when it cannot.
    bool mount_at(const std::string& dir) {
        fd_ = open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fd_ < 0) return false;
        // rootmode is octal, 40000 being S_IFDIR. With default_permissions the kernel checks modes
        // and owners itself, which is why no request below checks access; allow_other admits users
        // other than the one who mounted.
        const std::string options = "fd=" + std::to_string(fd_) + ",rootmode=40000,user_id=" + std::to_string(geteuid()) +
                                    ",group_id=" + std::to_string(getegid()) + ",default_permissions,allow_other";
        if (mount("memory", dir.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) return false;
        // Set only once the mount stands: the destructor unmounts whatever is named here. After a
        // failure it stays empty and only the descriptor is closed.
        mounted_ = dir;
        server_ = std::thread([this] { serve(); });
        return true;
    }

private:
    struct Node {
        uint32_t mode, uid, gid, nlink;
        std::string bytes;
    };

    void serve() {
        // Room for the largest write granted in FUSE_INIT (1 << 17 bytes) plus its headers. Raise
        // max_write and this must grow with it, as the kernel fails a read whose buffer is too
        // small.
        std::vector<char> in(FUSE_MIN_READ_BUFFER + (1 << 17));
        for (;;) {
            const ssize_t n = read(fd_, in.data(), in.size());
            if (n < 0 && (errno == EINTR || errno == ENOENT)) continue;  // ENOENT: a request taken back
            // The cast keeps the comparison signed; against a plain sizeof, -1 would turn into a
            // huge number and pass for a request.
            if (n < static_cast<ssize_t>(sizeof(fuse_in_header))) return;  // unmounted, or closed
            const auto* h = reinterpret_cast<const fuse_in_header*>(in.data());
            answer(*h, in.data() + sizeof *h);
        }
    }

    // Takes a positive errno, or 0, and negates it as the protocol wants. Header and body go out
    // in one writev because the kernel takes each write as one whole reply.
    void reply(uint64_t unique, int error, const void* body = nullptr, size_t size = 0) {
        fuse_out_header out{static_cast<uint32_t>(sizeof out + size), -error, unique};
        iovec parts[2] = {{&out, sizeof out}, {const_cast<void*>(body), size}};
        (void)!writev(fd_, parts, size ? 2 : 1);
    }

    fuse_attr attr_of(uint64_t id) const {
        // at() throws for an unknown id, so callers pass only ids they have checked, found in
        // names_ or just made.
        const Node& n = nodes_.at(id);
        fuse_attr a{};
        a.ino = id;
        a.size = n.bytes.size();
        // Counted in units of 512 bytes, rounded up: 513 bytes give 2, none give 0.
        a.blocks = (n.bytes.size() + 511) / 512;
        a.mode = n.mode;
        a.nlink = n.nlink;
        a.uid = n.uid;
        a.gid = n.gid;
        a.blksize = 4096;
        return a;
    }

    // Names are looked up afresh each time (nothing is kept valid), so a rename shows at once.
    void reply_entry(uint64_t unique, uint64_t id) {
        fuse_entry_out e{};
        e.nodeid = id;
        e.attr = attr_of(id);
        reply(unique, 0, &e, sizeof e);
    }

    // The validity time stays 0, so the kernel asks again instead of trusting an old size or mode.
    void reply_attr(uint64_t unique, uint64_t id) {
        fuse_attr_out a{};
        a.attr = attr_of(id);
        reply(unique, 0, &a, sizeof a);
    }

    // A file that lost its last name stays while the kernel may still read it through an open
    // descriptor (a mount lives for one test: its files are not worth counting back).
    void drop_name(const std::string& name) {
        const auto it = names_.find(name);
        if (it == names_.end()) return;
        --nodes_[it->second].nlink;
        names_.erase(it);
    }

    void answer(const fuse_in_header& h, const char* body) {
        const uint64_t u = h.unique;
        // Tested before any nodes_[...] below, which would otherwise create an empty node for an
        // unknown id.
        const bool known = nodes_.count(h.nodeid) > 0;
        switch (h.opcode) {
            case FUSE_INIT: {
                // The flags stay 0, so no optional feature is taken up. An open with O_TRUNC
                // therefore arrives as a separate FUSE_SETATTR to size 0, and FUSE_OPEN need not
                // look at its flags.
                fuse_init_out out{};
                out.major = FUSE_KERNEL_VERSION;
                out.minor = FUSE_KERNEL_MINOR_VERSION;
                out.max_readahead = reinterpret_cast<const fuse_init_in*>(body)->max_readahead;
                out.max_background = 16;
                out.congestion_threshold = 12;
                out.max_write = 1 << 17;
                out.time_gran = 1;
                return reply(u, 0, &out, sizeof out);
            }
            case FUSE_LOOKUP: {
                const auto it = h.nodeid == FUSE_ROOT_ID ? names_.find(body) : names_.end();
                return it == names_.end() ? reply(u, ENOENT) : reply_entry(u, it->second);
            }
            // The protocol expects no reply to a forget, and an interrupt may be ignored.
            case FUSE_FORGET:
            case FUSE_BATCH_FORGET:
            case FUSE_INTERRUPT: return;
            case FUSE_GETATTR: return known ? reply_attr(u, h.nodeid) : reply(u, ENOENT);
            case FUSE_SETATTR: {
                if (!known) return reply(u, ENOENT);
                const auto* s = reinterpret_cast<const fuse_setattr_in*>(body);
                Node& n = nodes_[h.nodeid];
                // Only the permission bits change and the file type stays: 0100644 set to 0600
                // becomes 0100600.
                if (s->valid & FATTR_MODE) n.mode = (n.mode & S_IFMT) | (s->mode & 07777);
                if (s->valid & FATTR_UID) n.uid = s->uid;
                if (s->valid & FATTR_GID) n.gid = s->gid;
                if (s->valid & FATTR_SIZE) n.bytes.resize(s->size);
                return reply_attr(u, h.nodeid);
            }
            case FUSE_CREATE: {
                const auto* c = reinterpret_cast<const fuse_create_in*>(body);
                const std::string name = body + sizeof *c;
                if (names_.count(name)) return reply(u, EEXIST);
                // Ids are never reused, so one the kernel still holds for an unlinked file cannot
                // come to mean a newer file.
                const uint64_t id = next_id_++;
                nodes_[id] = Node{S_IFREG | (c->mode & 07777), h.uid, h.gid, 1, {}};
                names_[name] = id;
                // The reply to a create is an entry and an open result back to back, as it stands
                // for a lookup and an open in one.
                struct {
                    fuse_entry_out entry;
                    fuse_open_out open;
                } out{};
                out.entry.nodeid = id;
                out.entry.attr = attr_of(id);
                return reply(u, 0, &out, sizeof out);
            }
            case FUSE_OPEN:
            case FUSE_OPENDIR: {
                // The handle stays 0: reads and writes find the file by node id, so an open keeps
                // no state for a release to free.
                fuse_open_out out{};
                return known ? reply(u, 0, &out, sizeof out) : reply(u, ENOENT);
            }
            case FUSE_READ: {
                const auto* r = reinterpret_cast<const fuse_read_in*>(body);
                if (!known) return reply(u, ENOENT);
                const std::string& b = nodes_[h.nodeid].bytes;
                // Clamped to the contents: with 10 bytes, a read of 4096 at 8 gives 2 bytes, and
                // one at 20 gives none, which is the end of the file.
                const size_t at = std::min<size_t>(r->offset, b.size()), size = std::min<size_t>(r->size, b.size() - at);
                return reply(u, 0, b.data() + at, size);
            }
            case FUSE_WRITE: {
                const auto* w = reinterpret_cast<const fuse_write_in*>(body);
                if (!known) return reply(u, ENOENT);
                std::string& b = nodes_[h.nodeid].bytes;
                // A write past the end fills the gap with zeros: 4 bytes at 20 in a 10-byte file
                // make it 24 long, with 10 to 19 zero.
                if (b.size() < w->offset + w->size) b.resize(w->offset + w->size);
                memcpy(b.data() + w->offset, body + sizeof *w, w->size);
                fuse_write_out out{};
                out.size = w->size;
                return reply(u, 0, &out, sizeof out);
            }
            case FUSE_READDIR: {
                const auto* r = reinterpret_cast<const fuse_read_in*>(body);
                std::vector<std::pair<std::string, uint64_t>> all = {{".", FUSE_ROOT_ID}, {"..", FUSE_ROOT_ID}};
                for (const auto& [name, id] : names_) all.emplace_back(name, id);
                std::string out;
                // The offset is an index into this list. Each entry carries the index after its
                // own, so when the buffer fills the kernel resumes there; an empty reply ends the
                // listing.
                for (size_t i = r->offset; i < all.size(); ++i) {
                    // Entries are padded to 8 bytes: a 5-letter name after the 24-byte head takes
                    // 32, not 29.
                    const size_t size = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + all[i].first.size());
                    if (out.size() + size > r->size) break;
                    std::string entry(size, '\0');
                    auto* d = reinterpret_cast<fuse_dirent*>(entry.data());
                    d->ino = all[i].second;
                    d->off = i + 1;
                    d->namelen = static_cast<uint32_t>(all[i].first.size());
                    // The type bits of a mode, shifted down, are the DT_ values: 0100000 gives 8
                    // (DT_REG), 0040000 gives 4 (DT_DIR).
                    d->type = nodes_[all[i].second].mode >> 12;
                    memcpy(entry.data() + FUSE_NAME_OFFSET, all[i].first.data(), all[i].first.size());
                    out += entry;
                }
                return reply(u, 0, out.data(), out.size());
            }
            case FUSE_UNLINK: {
                if (!names_.count(body)) return reply(u, ENOENT);
                drop_name(body);
                return reply(u, 0);
            }
            case FUSE_RENAME:
            case FUSE_RENAME2: {
                const size_t head = h.opcode == FUSE_RENAME ? sizeof(fuse_rename_in) : sizeof(fuse_rename2_in);
                // Flags such as RENAME_NOREPLACE are refused, since the steps below always replace
                // the target.
                if (h.opcode == FUSE_RENAME2 && reinterpret_cast<const fuse_rename2_in*>(body)->flags) return reply(u, EINVAL);
                // The two names follow the head one after the other, each ended by a NUL, hence
                // the + 1.
                const std::string from = body + head, to = body + head + from.size() + 1;
                const auto it = names_.find(from);
                if (it == names_.end()) return reply(u, ENOENT);
                const uint64_t id = it->second;
                // The old name goes before the target is dropped, so renaming a file to its own
                // name finds nothing to drop and keeps its link count.
                names_.erase(it);
                drop_name(to);
                names_[to] = id;
                return reply(u, 0);
            }
            case FUSE_STATFS: {
                fuse_statfs_out out{};
                // Fixed figures, not a measure of memory used: 1 << 20 free blocks of 4096 bytes,
                // 4 GiB.
                out.st.blocks = out.st.bfree = out.st.bavail = 1 << 20;
                out.st.bsize = out.st.frsize = 4096;
                out.st.namelen = 255;
                return reply(u, 0, &out, sizeof out);
            }
            // Writes are already in the node's bytes when answered, so there is nothing left to
            // flush or sync.
            case FUSE_FLUSH:
            case FUSE_RELEASE:
            case FUSE_RELEASEDIR:
            case FUSE_FSYNC:
            case FUSE_FSYNCDIR: return reply(u, 0);
            case FUSE_DESTROY: return reply(u, 0);
            default: return reply(u, ENOSYS);  // O_TMPFILE, extended attributes, locks, links...
        }
    }

    int fd_ = -1;
    std::string mounted_;
    std::thread server_;
    // Entries are never erased, so an id found in names_ is always here too.
    std::map<uint64_t, Node> nodes_;
    std::map<std::string, uint64_t> names_;  // the root folder's entries
    uint64_t next_id_ = FUSE_ROOT_ID + 1;
};
