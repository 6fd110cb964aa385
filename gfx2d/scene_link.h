// What 2D drawing asks of the 3D scene that shares its window: leave an open
// 3D pass before drawing flat, select no shader and plain texturing at the
// 2D reset, and the camera for text placed in the scene. The scene links
// itself to the graphics object when it is made, so 2D code names no 3D type.
#pragma once

class SceneLink {
public:
    virtual ~SceneLink() = default;
    // Mode 0 ends an open 3D pass and gives the GL state back to 2D.
    virtual void leave_3d_mode(int mode) = 0;
    // The 2D reset: no shader and the default texture mode.
    virtual void reset_for_2d() = 0;
    // The camera as last set, column-major.
    virtual const float* view() const = 0;
    virtual const float* projection() const = 0;
};
