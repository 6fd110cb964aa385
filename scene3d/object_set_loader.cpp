// Reading an object-set file into a scene object: the INI store gives the
// names and numbers, the image readers and the texture upload the textures,
// the model reader and compile the meshes. Nothing here can fail the load:
// whatever is missing or broken is simply left out of the object.
#include "scene3d/object_set_loader.h"

#include <string>

#include "core/rt_string.h"
#include "files/ini_store.h"
#include "files/media_archive.h"
#include "files/memory_block.h"
#include "gfx2d/image_filters.h"
#include "gfx2d/image_read.h"
#include "scene3d/rainbows3d.h"

namespace {

std::int32_t count_of(std::int32_t n) {
    if (n < 0) return 0;
    return n > OBJECT_SET_MAX_COUNT ? OBJECT_SET_MAX_COUNT : n;
}

RtString value_of(const IniStore& store, const char* section, const std::string& key) {
    const RtString s(section), k(key.c_str()), fallback("0");
    return store.get(&s, &k, &fallback);
}

std::int32_t number_of(const IniStore& store, const char* section, const std::string& key) {
    return text_to_int(value_of(store, section, key).data);
}

// The name of entry `key` as something a reader can open: the folder prefix
// put before it, then a disk file or an archived entry of that base name. A
// set that came from memory has no folder: its names are looked up as they
// stand (the archive finds them by base name).
bool resolve_entry(const IniStore& store, const char* section, const std::string& key, const std::string& prefix,
                   char* out) {
    const std::string name = prefix + value_of(store, section, key).data;
    return MediaArchive::resolve(media_archive_memory, name.c_str(), out, true);
}

// Texture number of the file (from 1) to an index into the list; 0 is the
// first texture too, and what lies outside the list draws untextured.
std::int32_t texture_index(std::int32_t number, std::int32_t texture_count) {
    const std::int32_t index = number > 0 ? number - 1 : number;
    return index >= texture_count || index < -1 ? -1 : index;
}

}  // namespace

std::string object_set_folder_prefix(const char* file_name) {
    const std::string name = file_name ? file_name : "";
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

bool scene3d_load_object_set(const char* file_name, std::int32_t object, std::uint32_t colour_key) {
    Rainbows3D* scene = scene3d_current();
    SceneObject* slot = scene ? scene->object_slot(object) : nullptr;
    if (!slot || !file_name) return false;
    slot->in_use = 1;
    slot->multi_mesh = 1;

    // A set in a memory block must stay readable while the store loads it,
    // whatever the archive record lets go of meanwhile.
    MemoryBlock* held = is_memory_name(file_name) ? memory_block_acquire_by_name(file_name) : nullptr;
    IniStore store;
    const RtString set_name(file_name);
    store.load(&set_name);
    if (held) memory_block_release(held);
    const std::string prefix = is_memory_name(file_name) ? std::string() : object_set_folder_prefix(file_name);

    const std::int32_t n = count_of(number_of(store, "textures", "count"));
    if (n > 0 && growlist_reserve(&slot->textures, n)) {
        slot->textures.count = n;
        for (std::int32_t i = 0; i < n; ++i) slot->textures[i] = 0;
    }
    char resolved[MEDIA_NAME_MAX];
    for (std::int32_t i = 0; i < slot->textures.count; ++i) {
        if (!resolve_entry(store, "textures", std::to_string(i + 1), prefix, resolved)) continue;
        ImageBuffer image;
        if (!image_read_any(image, resolved, colour_key, true)) continue;
        if (!image.has_alpha) image_bleed_transparent_colours(image);
        std::uint32_t texture = 0;
        if (object_set_upload_texture(image, &texture)) slot->textures[i] = texture;
    }

    const std::int32_t m = count_of(number_of(store, "objects", "count"));
    if (m > 0 && growlist_reserve(&slot->meshes, m)) slot->meshes.count = m;
    for (std::int32_t j = 0; j < slot->meshes.count; ++j) {
        MeshObjectX& mesh = slot->meshes[j];
        const std::string key = std::to_string(j + 1);
        // A model that does not load leaves its mesh empty; the reader logs why.
        if (resolve_entry(store, "objects", key, prefix, resolved)) mesh.load_ddd(resolved);
        mesh.texture_a = texture_index(number_of(store, "objects", key + "ta"), slot->textures.count);
        mesh.texture_b = texture_index(number_of(store, "objects", key + "tb"), slot->textures.count);
        mesh.compile();
        mesh_compute_frame_bounds(&mesh);
    }
    store.clear();
    return true;
}
