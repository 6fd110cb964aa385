// The GL extension entry points the runtime calls, looked up once a context
// exists and only when the extension string lists their extension; each is
// null when missing and every caller tests it. Also the small rules the
// context creation applies: whole-word extension search, the software
// renderer test and the text of the driver warning.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <string>

struct GlEntryPoints {
    // Swap control goes through the platform; true when it answered.
    bool swap_control = false;
    // Multitexture and buffer objects.
    PFNGLACTIVETEXTUREARBPROC glActiveTextureARB = nullptr;
    PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARB = nullptr;
    PFNGLGENBUFFERSARBPROC glGenBuffersARB = nullptr;
    PFNGLBINDBUFFERARBPROC glBindBufferARB = nullptr;
    PFNGLBUFFERDATAARBPROC glBufferDataARB = nullptr;
    PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB = nullptr;
    PFNGLMAPBUFFERARBPROC glMapBufferARB = nullptr;
    PFNGLUNMAPBUFFERARBPROC glUnmapBufferARB = nullptr;
    PFNGLGETBUFFERPARAMETERIVARBPROC glGetBufferParameterivARB = nullptr;
    // Shader objects.
    PFNGLCREATEPROGRAMOBJECTARBPROC glCreateProgramObjectARB = nullptr;
    PFNGLDELETEOBJECTARBPROC glDeleteObjectARB = nullptr;
    PFNGLCREATESHADEROBJECTARBPROC glCreateShaderObjectARB = nullptr;
    PFNGLSHADERSOURCEARBPROC glShaderSourceARB = nullptr;
    PFNGLCOMPILESHADERARBPROC glCompileShaderARB = nullptr;
    PFNGLGETOBJECTPARAMETERIVARBPROC glGetObjectParameterivARB = nullptr;
    PFNGLATTACHOBJECTARBPROC glAttachObjectARB = nullptr;
    PFNGLGETINFOLOGARBPROC glGetInfoLogARB = nullptr;
    PFNGLLINKPROGRAMARBPROC glLinkProgramARB = nullptr;
    PFNGLUSEPROGRAMOBJECTARBPROC glUseProgramObjectARB = nullptr;
    PFNGLGETUNIFORMLOCATIONARBPROC glGetUniformLocationARB = nullptr;
    PFNGLUNIFORM1FARBPROC glUniform1fARB = nullptr;
    PFNGLUNIFORM1IARBPROC glUniform1iARB = nullptr;
    PFNGLGETATTRIBLOCATIONARBPROC glGetAttribLocationARB = nullptr;
    PFNGLVERTEXATTRIB1FARBPROC glVertexAttrib1fARB = nullptr;
    // Framebuffer objects: only the binding, which drawing into the window
    // outside the frame (video pictures) must undo and restore.
    PFNGLBINDFRAMEBUFFEREXTPROC glBindFramebufferEXT = nullptr;
};
extern GlEntryPoints gl_ext;

// Looks up each group only when the current context's extension string
// names its extension as a whole word: GL_ARB_multitexture (units),
// GL_ARB_vertex_buffer_object (buffers), GL_ARB_shader_objects (shaders; the
// two attribute calls also need GL_ARB_vertex_shader). A group not named is
// null. GL_EXT_framebuffer_object gives the framebuffer binding. Logs every
// listed name the driver does not give.
void gl_load_entry_points();
// The same over a given extension string and lookup (tests).
void gl_load_entry_points_from(const char* extensions, void* (*lookup)(const char* name));

// True when `name` stands in `extensions` as a whole blank-separated word.
bool gl_extension_listed(const char* extensions, const char* name);
// The same test on the current context's extension string.
bool gl_has_extension(const char* name);

// True for the renderers that draw on the processor.
bool gl_renderer_is_software(const char* renderer);

// The warning text: the first 2047 bytes of the driver-text file, or the
// built-in text when the file is missing, empty or starts with a zero byte.
inline constexpr size_t DRIVER_TEXT_MAX = 2047;
inline constexpr const char DRIVER_TEXT_FILE[] = "opengldriver.txt";
std::string gl_driver_warning_text(const char* path);
extern const char GL_DRIVER_WARNING_BUILTIN[];
inline constexpr const char GL_DRIVER_WARNING_CAPTION[] = "No OpenGL Hardware Drivers";
