// Extension entry points, extension search and the software-renderer rule.
// The platform answers a lookup of any name with a pointer, so the string
// test comes first and a pointer alone proves nothing.
#include "gfx2d/gl_context.h"

#include <cstdio>
#include <cstring>

#include "core/error.h"
#include "platform/gl.h"

GlEntryPoints gl_ext;

const char GL_DRIVER_WARNING_BUILTIN[] =
    "Please update your GFX adapter's driver\nso it can render OpenGL by HARDWARE\n\n\n"
    "Bitte aktualisieren Sie Ihren\nGrafkkartentreiber, damit er OpenGL\n"
    "per HARDWARE unterst\xFCtzt!";

namespace {
// Only names of a listed extension are looked up; a listed name the driver
// does not give is logged.
template <typename Fn>
void look_up(Fn& slot, const char* name, bool listed, void* (*lookup)(const char*)) {
    slot = listed ? reinterpret_cast<Fn>(lookup(name)) : nullptr;
    if (listed && !slot) {
        error_log_appendf("ext: %-35.80s   [FAILED]", name);
    }
}
}  // namespace

void gl_load_entry_points_from(const char* ext, void* (*lookup)(const char*)) {
    if (!ext) return;
    GlEntryPoints& e = gl_ext;
    // Each group comes from its own extension; a group the string does not
    // name is cleared, so no pointer outlives the context it came from.
    const bool multitexture = gl_extension_listed(ext, "GL_ARB_multitexture");
    look_up(e.glActiveTextureARB, "glActiveTextureARB", multitexture, lookup);
    look_up(e.glMultiTexCoord2fARB, "glMultiTexCoord2fARB", multitexture, lookup);
    look_up(e.glClientActiveTextureARB, "glClientActiveTextureARB", multitexture, lookup);

    const bool buffers = gl_extension_listed(ext, "GL_ARB_vertex_buffer_object");
    look_up(e.glGenBuffersARB, "glGenBuffersARB", buffers, lookup);
    look_up(e.glBindBufferARB, "glBindBufferARB", buffers, lookup);
    look_up(e.glBufferDataARB, "glBufferDataARB", buffers, lookup);
    look_up(e.glDeleteBuffersARB, "glDeleteBuffersARB", buffers, lookup);
    look_up(e.glMapBufferARB, "glMapBufferARB", buffers, lookup);
    look_up(e.glUnmapBufferARB, "glUnmapBufferARB", buffers, lookup);
    look_up(e.glGetBufferParameterivARB, "glGetBufferParameterivARB", buffers, lookup);

    const bool shaders = gl_extension_listed(ext, "GL_ARB_shader_objects");
    look_up(e.glCreateProgramObjectARB, "glCreateProgramObjectARB", shaders, lookup);
    look_up(e.glDeleteObjectARB, "glDeleteObjectARB", shaders, lookup);
    look_up(e.glCreateShaderObjectARB, "glCreateShaderObjectARB", shaders, lookup);
    look_up(e.glShaderSourceARB, "glShaderSourceARB", shaders, lookup);
    look_up(e.glCompileShaderARB, "glCompileShaderARB", shaders, lookup);
    look_up(e.glGetObjectParameterivARB, "glGetObjectParameterivARB", shaders, lookup);
    look_up(e.glAttachObjectARB, "glAttachObjectARB", shaders, lookup);
    look_up(e.glGetInfoLogARB, "glGetInfoLogARB", shaders, lookup);
    look_up(e.glLinkProgramARB, "glLinkProgramARB", shaders, lookup);
    look_up(e.glUseProgramObjectARB, "glUseProgramObjectARB", shaders, lookup);
    look_up(e.glGetUniformLocationARB, "glGetUniformLocationARB", shaders, lookup);
    look_up(e.glUniform1fARB, "glUniform1fARB", shaders, lookup);
    look_up(e.glUniform1iARB, "glUniform1iARB", shaders, lookup);
    // Vertex attributes belong to the vertex-shader extension, which a driver
    // can lack while it has shader objects.
    const bool attributes = shaders && gl_extension_listed(ext, "GL_ARB_vertex_shader");
    look_up(e.glGetAttribLocationARB, "glGetAttribLocationARB", attributes, lookup);
    look_up(e.glVertexAttrib1fARB, "glVertexAttrib1fARB", attributes, lookup);

    look_up(e.glBindFramebufferEXT, "glBindFramebufferEXT", gl_extension_listed(ext, "GL_EXT_framebuffer_object"),
            lookup);
}

void gl_load_entry_points() {
    gl_load_entry_points_from(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), platform_gl_get_proc);
}

bool gl_extension_listed(const char* extensions, const char* name) {
    if (!extensions || !name || !*name) return false;
    const size_t n = std::strlen(name);
    for (const char* p = std::strstr(extensions, name); p; p = std::strstr(p + 1, name)) {
        const bool starts = p == extensions || p[-1] == ' ';
        const bool ends = p[n] == '\0' || p[n] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

bool gl_has_extension(const char* name) {
    return gl_extension_listed(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

bool gl_renderer_is_software(const char* renderer) {
    if (!renderer) return false;
    static constexpr const char* prefixes[] = {"llvmpipe", "softpipe", "Software Rasterizer", "Mesa Windows GDI Driver",
                                               "swrast"};
    for (const char* p : prefixes)
        if (std::strncmp(renderer, p, std::strlen(p)) == 0) return true;
    return false;
}

std::string gl_driver_warning_text(const char* path) {
    char buffer[DRIVER_TEXT_MAX + 1] = {};
    if (std::FILE* f = std::fopen(path, "rb")) {
        const size_t got = std::fread(buffer, 1, DRIVER_TEXT_MAX, f);
        std::fclose(f);
        buffer[got] = 0;
    }
    // The text ends at its first zero byte, so an empty or zero-led file
    // leaves the built-in text.
    return buffer[0] ? std::string(buffer) : std::string(GL_DRIVER_WARNING_BUILTIN);
}
