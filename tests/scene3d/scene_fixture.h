// A drawing test with a 3D scene on the shared GL context: the scene is made
// after the 2D fixture's set-up and goes before its tear-down, so each test
// starts with a fresh scene and leaves the context as the next one expects.
#pragma once

#include "scene3d/rainbows3d.h"
#include "tests/support/gl_fixture.h"

class SceneFixture : public GlFixture {
protected:
    Rainbows3D* scene = nullptr;

    void SetUp() override {
        GlFixture::SetUp();
        if (g) scene = new Rainbows3D(g);
    }
    void TearDown() override {
        delete scene;
        scene = nullptr;
        if (g) {
            release_gl_objects();
            g->set_default_gl_state();
            // Stencil tests of one case must not see the marks of another.
            glClearStencil(0);
            glClear(GL_STENCIL_BUFFER_BIT);
        }
        GlFixture::TearDown();
    }
    // What a fixture made on the context beyond the scene: freed once the
    // scene is gone and before the default GL state returns.
    virtual void release_gl_objects() {}

    // Set-up steps may leave GL errors behind; a test that checks
    // glGetError must start from none.
    static void drain_gl_errors() {
        while (glGetError() != GL_NO_ERROR) {
        }
    }
};
