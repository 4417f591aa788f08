#pragma once
// The panorama cube: the inside of a cube of half-size 10 around the camera,
// one textured quadrilateral per face, seen from its centre (only the
// camera's rotation matters). Two meshes of the same geometry, one per
// drawing path: CWarpCube rasterizes through the panorama rasterizer context
// into the locked screen image, CWarpCubeD3D sends triangle lists through a
// vertex batch to the global Direct3D device.
//
// Both clip the faces against the near plane z = 2 in camera space, project
// each corner they use once per draw, and reject faces behind the camera by
// their clip codes before projecting anything.
#include "graphics/Camera.h"
#include "graphics/Vector.h"
#include "host/Types.h"

#include <vector>

class CWarpFaceTable;
class CWarpRasterizer;
class CVertexBatch;
class CImage;

inline constexpr u32 kWarpCodeBehind = 0x10;    // nearer than z = 2
inline constexpr u32 kWarpCodeProjected = 0x80; // projected in this draw
inline constexpr float kWarpNearPlane = 2.0f;

// The geometry and the face loop both meshes share.
class CWarpCubeMesh
{
public:
    // Corners, face corners and the standard inset: texture coordinates from
    // 1/512 to 1 - 1/512. The face size does not change the result.
    void SetGeometry(i32 faceSize);

    // One vertex of a face as the face loop appends it: screen x and y, 1/z
    // (0.5 on the near plane), and the face coordinates.
    struct Vertex
    {
        float x;
        float y;
        float w;
        float u;
        float v;
    };

    // Camera corners and their codes for the camera's rotation relative to
    // the root frame; the projection marks are cleared.
    void Transform(const C3DCamera& camera);
    // The AND and OR of face f's corner codes, the projection mark left out.
    void FaceCodes(u32 face, u32* andCodes, u32* orCodes) const;
    // Appends face f, clipped against the near plane, as 3 to 5 vertices
    // (4 when nothing is behind); returns the count. The caller has tested
    // the AND of the codes.
    u32 ClipFace(u32 face, u32 orCodes, const C3DCamera& camera, Vertex out[5]);

    std::vector<C3DVector> m_Corners;
    std::vector<C3DVector> m_CameraCorners;
    std::vector<C3DVector> m_ProjectedCorners;
    std::vector<u32> m_Codes;
    std::vector<C2DVector> m_TexCoords; // four per face
    std::vector<u16> m_Faces;           // four corner numbers per face

protected:
    CWarpCubeMesh();
    // lo and hi: the texture coordinate bounds of every face.
    void SetGeometry(float lo, float hi);

private:
    const C3DVector& Projected(u32 corner, const C3DCamera& camera);
    Vertex NearPoint(u32 front, u32 back, const C2DVector& uvFront, const C2DVector& uvBack,
                     const C3DCamera& camera) const;
};

// The software path's cube.
class CWarpCube : public CWarpCubeMesh
{
public:
    explicit CWarpCube(CWarpRasterizer* renderer = nullptr);

    using CWarpCubeMesh::SetGeometry;
    void SetRenderer(CWarpRasterizer* renderer) { m_Renderer = renderer; }
    CWarpRasterizer* GetRenderer() const { return m_Renderer; }
    // The request each face gives the renderer choice: the panorama item's
    // 0x8020000A (never filtered) unless a caller asks for the bilinear
    // renderers (0x20000).
    void SetRequest(u32 request) { m_Request = request; }
    u32 GetRequest() const { return m_Request; }

    // Draws the six faces of the table as the camera sees them, through the
    // renderer's target (bound, locked and begun by the caller). Each face
    // image is locked for the face (write bit, level 0) and unlocked after.
    void Draw(const C3DCamera* camera, CWarpFaceTable* faces);

private:
    CWarpRasterizer* m_Renderer;
    u32 m_Request;
};

// The Direct3D path's cube.
class CWarpCubeD3D : public CWarpCubeMesh
{
public:
    // Draws through the panorama's own vertex batch unless given another.
    explicit CWarpCubeD3D(CVertexBatch* renderer = nullptr);

    using CWarpCubeMesh::SetGeometry;
    // Faces that lie in the top-left corner of larger textures: texture
    // coordinates from 1/512 to faceSize / textureSize - 1/512.
    void SetGeometry(i32 textureSize, i32 faceSize);

    CVertexBatch* GetRenderer() const { return m_Renderer; }
    // The batch kept in static storage for the panorama.
    static CVertexBatch& PanoramaBatch();

    // Draws the six faces on the global device inside the caller's scene:
    // per face its states, one triangle list and a flush; the z-enable and
    // z-write states are saved before a face and restored after it.
    void Draw(const C3DCamera* camera, CWarpFaceTable* faces);

    // The device's z-write-enable and z-enable states during a face.
    inline static u32 s_SavedStates[2] = {};

private:
    CVertexBatch* m_Renderer;
};
