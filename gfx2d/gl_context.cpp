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
template <typename Fn>
void look_up(Fn& slot, const char* name) {
  slot = reinterpret_cast<Fn>(platform_gl_get_proc(name));
  if (!slot) {
    char line[128];
    std::snprintf(line, sizeof line, "ext: %-35.80s   [FAILED]", name);
    error_log_append(line);
  }
}
}  // namespace

void gl_load_entry_points() {
  const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!ext) return;
  GlEntryPoints& e = gl_ext;
  if (std::strstr(ext, "GL_ARB_multitexture")) {
    look_up(e.glActiveTextureARB, "glActiveTextureARB");
    look_up(e.glMultiTexCoord2fARB, "glMultiTexCoord2fARB");
    look_up(e.glClientActiveTextureARB, "glClientActiveTextureARB");
    look_up(e.glGenBuffersARB, "glGenBuffersARB");
    look_up(e.glBindBufferARB, "glBindBufferARB");
    look_up(e.glBufferDataARB, "glBufferDataARB");
    look_up(e.glDeleteBuffersARB, "glDeleteBuffersARB");
    look_up(e.glMapBufferARB, "glMapBufferARB");
    look_up(e.glUnmapBufferARB, "glUnmapBufferARB");
    look_up(e.glGetBufferParameterivARB, "glGetBufferParameterivARB");
  }
  if (std::strstr(ext, "GL_ARB_fragment_program")) {
    look_up(e.glCreateProgramObjectARB, "glCreateProgramObjectARB");
    look_up(e.glDeleteObjectARB, "glDeleteObjectARB");
    look_up(e.glCreateShaderObjectARB, "glCreateShaderObjectARB");
    look_up(e.glShaderSourceARB, "glShaderSourceARB");
    look_up(e.glCompileShaderARB, "glCompileShaderARB");
    look_up(e.glGetObjectParameterivARB, "glGetObjectParameterivARB");
    look_up(e.glAttachObjectARB, "glAttachObjectARB");
    look_up(e.glGetInfoLogARB, "glGetInfoLogARB");
    look_up(e.glLinkProgramARB, "glLinkProgramARB");
    look_up(e.glUseProgramObjectARB, "glUseProgramObjectARB");
    look_up(e.glGetUniformLocationARB, "glGetUniformLocationARB");
    look_up(e.glUniform1fARB, "glUniform1fARB");
    look_up(e.glUniform1iARB, "glUniform1iARB");
    look_up(e.glGetAttribLocationARB, "glGetAttribLocationARB");
    look_up(e.glVertexAttrib1fARB, "glVertexAttrib1fARB");
  }
  if (std::strstr(ext, "GL_EXT_framebuffer_object"))
    look_up(e.glBindFramebufferEXT, "glBindFramebufferEXT");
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
  static constexpr const char* prefixes[] = {"llvmpipe", "softpipe", "Software Rasterizer",
                                             "Mesa Windows GDI Driver", "swrast"};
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
