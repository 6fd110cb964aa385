// The enable cache sends a change to GL only when it differs from the last.
#include "gfx2d/gl_enable_cache.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "tests/support/window_fixture.h"

TEST(GlEnableCache, StartsUnknownAndMapsEveryUsedEntryToItsCapability) {
    gl_enable_cache_reset();
    for (int32_t e : gl_enable_cache.entries) EXPECT_EQ(e, GL_ENABLE_UNKNOWN);
    EXPECT_EQ(gl_enable_capability(GLC_BLEND), unsigned(GL_BLEND));
    EXPECT_EQ(gl_enable_capability(GLC_ALPHA_TEST), unsigned(GL_ALPHA_TEST));
    EXPECT_EQ(gl_enable_capability(GLC_POLYGON_OFFSET_POINT), 0x2A01u);
    EXPECT_EQ(gl_enable_capability(GLC_TEXTURE_GEN_T), unsigned(GL_TEXTURE_GEN_T));
    for (int unused : {2, 3, 4, 5, 16}) EXPECT_EQ(gl_enable_capability(unused), 0u);
}

class GlCacheOnContext : public WindowFixture {};

TEST_F(GlCacheOnContext, StaleCacheHidesAChangeMadeBehindItsBackUntilReset) {
    gl_cache_enable(GLC_FOG);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    glDisable(GL_FOG);         // behind the cache's back
    gl_cache_enable(GLC_FOG);  // cache says on: nothing reaches GL
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    gl_enable_cache_reset();
    gl_cache_enable(GLC_FOG);  // unknown again: the call goes through
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    gl_cache_disable(GLC_FOG);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    EXPECT_EQ(gl_enable_cache.entries[GLC_FOG], 0);
}

TEST_F(GlCacheOnContext, ColourCacheCallsGlOnlyOnChange) {
    GlColourCache c;
    EXPECT_TRUE(c.set(0.5f, 0.25f, 1.0f, 1.0f));
    GLfloat now[4];
    glGetFloatv(GL_CURRENT_COLOR, now);
    EXPECT_FLOAT_EQ(now[1], 0.25f);
    glColor4f(0, 0, 0, 0);
    EXPECT_FALSE(c.set(0.5f, 0.25f, 1.0f, 1.0f));  // same colour: not sent
    glGetFloatv(GL_CURRENT_COLOR, now);
    EXPECT_FLOAT_EQ(now[1], 0.0f);
}
