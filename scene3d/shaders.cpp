// The scene's GLSL programs: loading a vertex and a fragment shader from
// files or "mem://" blocks into a slot, linking them, reporting compile and
// link logs through the caller's print callback, and setting uniforms and
// attributes of the current program. Every entry point may be missing, so
// each is tested before it is called.
#include <cstring>
#include <new>

#include "files/file_stream.h"
#include "gfx2d/gl_context.h"
#include "platform/gl.h"
#include "scene3d/rainbows3d.h"

namespace {

// The missing-support message goes out once per run: a program that loads
// many shaders on a driver without them would otherwise flood its output.
bool g_report_missing_support = true;

bool shader_support() {
    const GlEntryPoints& e = gl_ext;
    return e.glCreateShaderObjectARB && e.glCompileShaderARB && e.glLinkProgramARB && e.glShaderSourceARB &&
           e.glGetObjectParameterivARB && e.glCreateProgramObjectARB && e.glAttachObjectARB;
}

// The whole file as a terminated text (caller delete[]s it); null when the
// name is too long, the file cannot be opened or a read comes short.
char* read_source(const char* name) {
    if (std::strlen(name) > SHADER_NAME_MAX) return nullptr;
    FileStream s{};
    if (!s.open_read(name)) return nullptr;
    const uint64_t size = s.file_size();
    char* text = size < (uint64_t(1) << 31) ? new (std::nothrow) char[size + 1] : nullptr;
    if (text && !s.read(text, int64_t(size))) {
        delete[] text;
        text = nullptr;
    }
    s.close();
    if (text) text[size] = '\0';
    return text;
}

bool check_status(GLhandleARB object, GLenum which, ShaderPrint print) {
    GLint status = 0;
    gl_ext.glGetObjectParameterivARB(object, which, &status);
    if (status) return true;
    if (!print || !gl_ext.glGetInfoLogARB) return false;
    GLint length = 0;
    gl_ext.glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length <= 0) return false;
    // One byte more than the driver counts, and terminated by us: some drivers
    // count the terminator and some do not.
    char* log = new (std::nothrow) char[size_t(length) + 1];
    if (!log) return false;
    GLsizei written = 0;
    gl_ext.glGetInfoLogARB(object, length + 1, &written, log);
    log[written >= 0 && written <= length ? written : length] = '\0';
    if (log[0]) print(log);
    delete[] log;
    return false;
}

// Compiles one shader of the slot from a file; the file missing or unreadable
// leaves the handle 0 and the result as it was, without a message.
void compile_file(const char* name, GLenum kind, std::uint32_t* handle, const char* failure, ShaderPrint print,
                  bool* result) {
    if (!name || !*name) return;
    char* source = read_source(name);
    if (!source) return;
    const GLhandleARB shader = gl_ext.glCreateShaderObjectARB(kind);
    *handle = shader;
    const GLcharARB* text = source;
    gl_ext.glShaderSourceARB(shader, 1, &text, nullptr);
    gl_ext.glCompileShaderARB(shader);
    *result = check_status(shader, GL_OBJECT_COMPILE_STATUS_ARB, print);
    if (!*result && print) print(failure);
    delete[] source;
}

bool context_current() { return platform_gl_current_context() != nullptr; }

}  // namespace

void shader_support_message_rearm() { g_report_missing_support = true; }

bool Rainbows3D::check_shader_status(std::uint32_t object, bool is_compile, ShaderPrint print) {
    if (!gl_ext.glGetObjectParameterivARB) return false;
    return check_status(object, is_compile ? GL_OBJECT_COMPILE_STATUS_ARB : GL_OBJECT_LINK_STATUS_ARB, print);
}

void Rainbows3D::delete_shader_slot(std::uint32_t slot) {
    if (slot >= std::uint32_t(SCENE_SHADER_SLOTS) || !gl_ext.glDeleteObjectARB) return;
    ShaderSlot& s = shader_slots[slot];
    // Without a current context the handles went with it: forget them only.
    if (context_current()) {
        for (std::uint32_t handle : {s.program, s.vertex_shader, s.fragment_shader})
            if (handle) gl_ext.glDeleteObjectARB(handle);
    }
    s = ShaderSlot{};
}

bool Rainbows3D::load_shader(std::uint32_t slot, const char* vertex_file, const char* fragment_file,
                             ShaderPrint print) {
    if (slot >= std::uint32_t(SCENE_SHADER_SLOTS)) return false;
    if (!shader_support()) {
        if (print && g_report_missing_support) {
            print("No OpenGL 2.0 Shader Support");
            g_report_missing_support = false;
        }
        return false;
    }
    delete_shader_slot(slot);
    ShaderSlot& s = shader_slots[slot];
    // The result is that of the last shader compiled; a failed vertex shader
    // followed by a good fragment shader still reaches the link, which fails.
    bool result = false;
    compile_file(vertex_file, GL_VERTEX_SHADER_ARB, &s.vertex_shader, "vertex shader failed", print, &result);
    compile_file(fragment_file, GL_FRAGMENT_SHADER_ARB, &s.fragment_shader, "fragment shader failed", print,
                 &result);
    if (result && (s.vertex_shader || s.fragment_shader)) {
        s.program = gl_ext.glCreateProgramObjectARB();
        if (s.vertex_shader) gl_ext.glAttachObjectARB(s.program, s.vertex_shader);
        if (s.fragment_shader) gl_ext.glAttachObjectARB(s.program, s.fragment_shader);
        gl_ext.glLinkProgramARB(s.program);
        if (!check_status(s.program, GL_OBJECT_LINK_STATUS_ARB, print)) {
            if (print) print("link shader failed");
            result = false;
        }
    }
    return result;
}

void Rainbows3D::set_uniform_float(const char* name, float value, ShaderPrint print) {
    const int location = shader_location(name, false, print);
    if (location != -1 && gl_ext.glUniform1fARB) gl_ext.glUniform1fARB(location, value);
}

void Rainbows3D::set_uniform_int(const char* name, std::int32_t value, ShaderPrint print) {
    const int location = shader_location(name, false, print);
    if (location != -1 && gl_ext.glUniform1iARB) gl_ext.glUniform1iARB(location, value);
}

void Rainbows3D::set_attrib_float(const char* name, float value, ShaderPrint print) {
    const int location = shader_location(name, true, print);
    if (location != -1 && gl_ext.glVertexAttrib1fARB) gl_ext.glVertexAttrib1fARB(GLuint(location), value);
}

int Rainbows3D::shader_location(const char* name, bool attribute, ShaderPrint print) {
    if (current_shader < 0 || current_shader >= SCENE_SHADER_SLOTS || !name) return -1;
    const GLhandleARB program = shader_slots[current_shader].program;
    int location = -1;
    if (attribute) {
        if (!gl_ext.glGetAttribLocationARB) return -1;
        location = gl_ext.glGetAttribLocationARB(program, name);
    } else {
        if (!gl_ext.glGetUniformLocationARB) return -1;
        location = gl_ext.glGetUniformLocationARB(program, name);
    }
    if (location == -1 && print) {
        print(attribute ? "undefined attrib:" : "undefined uniform:");
        print(name);
    }
    return location;
}
