// Texture backup: sprites to a temporary file and back. Records are validated on the way back
// (handle within the table, size within the image caps, bytes present), so a cut or damaged
// file stops the restore at the first bad record instead of feeding garbage to the upload.
#include "gfx2d/texture_backup.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/byte_order.h"
#include "core/error.h"
#include "files/file_stream.h"
#include "gfx2d/graphics.h"
#include "platform/fs.h"
#include "platform/temp_dir.h"

namespace {

uint32_t texture_backup_id = 0;
bool texture_backup_id_formed = false;
char texture_backup_name[PLATFORM_PATH_MAX];

bool write_u32(FileStream& stream, uint32_t v) {
    uint8_t bytes[4];
    store_le32(bytes, v);
    return stream.write(bytes, 4);
}

}  // namespace

const char* texture_backup_file_name(uintptr_t seed) {
    if (!texture_backup_id_formed) {
        texture_backup_id = uint32_t(std::rand()) + uint32_t(seed);
        texture_backup_id_formed = true;
    }
    std::string folder = platform_temp_dir();
    for (char& c : folder)
        if (c == '\\') c = '/';
    if (folder.empty()) folder = "/tmp";
    if (folder.back() != '/') folder += '/';
    std::snprintf(texture_backup_name, sizeof texture_backup_name, "%strmtxs%x.bin", folder.c_str(),
                  texture_backup_id);
    return texture_backup_name;
}

void texture_backup_remove_file(const void* graphics) {
    const char* name = texture_backup_file_name(reinterpret_cast<uintptr_t>(graphics));
    if (platform_path_kind(name) != PathKind::missing) platform_path_remove(name);
}

bool OpenGLRainbows::backup_textures(bool restore) {
    const char* name = texture_backup_file_name(reinterpret_cast<uintptr_t>(this));
    FileStream stream{};
    ImageBuffer image;
    if (!restore) {
        std::string line = std::string("move textures from mem to temp file\n   \"") + name + "\"\n";
        error_log_append(line.c_str());
        if (!stream.open_write(name)) return false;
        bool ok = true;
        for (int i = 0; ok && i < SPRITE_TABLE_SIZE - 1; ++i) {
            if (sprites[i].image_width <= 0 || !read_sprite_pixels(i, image)) continue;
            ok = write_u32(stream, uint32_t(i)) && write_u32(stream, uint32_t(image.width)) &&
                 write_u32(stream, uint32_t(image.height)) &&
                 stream.write(image.pixels, int64_t(image.width) * image.height * 4);
        }
        stream.close();
        // A backup that could not be written whole would lose sprites on restore: say so.
        if (!ok) {
            platform_path_remove(name);
            return false;
        }
        error_log_append("   ...done\n");
        return true;
    }

    error_log_append("restoring textures from temp file\n");
    if (!stream.open_read(name)) return false;
    for (int n = 0; n < SPRITE_TABLE_SIZE - 1 && !stream.at_end(); ++n) {
        uint32_t handle = 0, w = 0, h = 0;
        if (!stream.read_u32(&handle) || !stream.read_u32(&w) || !stream.read_u32(&h)) break;
        if (handle >= uint32_t(SPRITE_TABLE_SIZE - 1) || w == 0 || h == 0 ||
            !image_size_acceptable(w, h))
            break;
        const uint64_t bytes = uint64_t(w) * h * 4;
        if (stream.file_size() - stream.position < bytes) break;
        if (!image_resize(image, int(w), int(h)) || !stream.read(image.pixels, int64_t(bytes))) break;
        set_sprite_image(int(handle), image, false);
    }
    stream.close();
    platform_path_remove(name);
    error_log_append("   ...done\n");
    return true;
}
