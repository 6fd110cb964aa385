// The rules of context creation that need no context: whole-word extension
// search, which renderers are software, and the driver warning's text.
#include "gfx2d/gl_context.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/window_fixture.h"

TEST(GlContext, ExtensionMustStandAsAWholeWord) {
  const char* list = "WGL_ARB_multisampleX GL_EXT_bgra WGL_ARB_multisample_more GL_last";
  struct Case {
    const char* extensions;
    const char* name;
    bool found;
  } cases[] = {
      {list, "WGL_ARB_multisample", false},  // only as part of longer words
      {list, "GL_EXT_bgra", true},
      {list, "GL_last", true},               // at the end
      {"WGL_ARB_multisample GL_x", "WGL_ARB_multisample", true},  // at the start
      {"GL_a WGL_ARB_multisampleX WGL_ARB_multisample", "WGL_ARB_multisample", true},  // after a rejected one
      {list, "", false},
      {nullptr, "GL_EXT_bgra", false},
  };
  for (const Case& k : cases)
    EXPECT_EQ(gl_extension_listed(k.extensions, k.name), k.found) << k.name;
}

TEST(GlContext, SoftwareRenderers) {
  EXPECT_TRUE(gl_renderer_is_software("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_TRUE(gl_renderer_is_software("softpipe"));
  EXPECT_TRUE(gl_renderer_is_software("Mesa Windows GDI Driver"));
  EXPECT_FALSE(gl_renderer_is_software("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)"));
  EXPECT_FALSE(gl_renderer_is_software("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"));
  EXPECT_FALSE(gl_renderer_is_software(nullptr));
}

TEST(GlContext, DriverWarningText) {
  const auto dir = test_temp_dir();
  const std::string path = (dir / "driver.txt").string();
  auto write = [&](const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  };
  std::filesystem::remove(path);
  EXPECT_EQ(gl_driver_warning_text(path.c_str()), GL_DRIVER_WARNING_BUILTIN);
  write("");
  EXPECT_EQ(gl_driver_warning_text(path.c_str()), GL_DRIVER_WARNING_BUILTIN);
  write(std::string("\0rest", 5));
  EXPECT_EQ(gl_driver_warning_text(path.c_str()), GL_DRIVER_WARNING_BUILTIN);
  write("Update your driver.\n");
  EXPECT_EQ(gl_driver_warning_text(path.c_str()), "Update your driver.\n");
  std::string big(5000, 'x');
  big[0] = 'A';
  write(big);
  const std::string got = gl_driver_warning_text(path.c_str());
  EXPECT_EQ(got.size(), DRIVER_TEXT_MAX);
  EXPECT_EQ(got, big.substr(0, DRIVER_TEXT_MAX));
  EXPECT_EQ(std::string(GL_DRIVER_WARNING_BUILTIN).size(), 169u);
}
