#pragma once
// The software rasterizer's context. It binds a target, a depth image, a
// texture and a palette, keeps the colours and the clip rectangle, and picks
// from the constant routine table the set-up, fill and span routines for the
// processor class, the target's depth and the features asked for. Selection
// returns nothing: it publishes the chosen row into RasterState, and the
// caller fills RasterVertex and calls RasterState.setup (or DrawTriangle when
// the published features carry RF_LINEARTWIN). The render state is shared
// with the panorama's warp rasterizer, so a caller that alternates between
// the two binds and selects again before drawing. Main thread only.
#include "graphics/Image.h"
#include "graphics/PixelFormat.h"
#include "graphics/Rect.h"
#include "host/Types.h"
#include "raster/RasterState.h"

#include <string>

// Feature bits of a routine row, of the wanted flags given to selection, and
// of the context's allowed features.
enum ERasterFeature : u32
{
    RF_FLAT = 0x1,
    RF_DEPTH = 0x2,   // per-vertex 1/w interpolated
    RF_ZBUFFER = 0x4, // depth image tested and written
    RF_TEXTURE = 0x8,
    RF_SHADOWMAP = 0x10, // a "z16" image bound as the texture
    RF_ZI32 = 0x100,     // 32-bit depth image of 1/w in 1.31
    RF_ZB15 = 0x800,     // 16-bit depth image of the top half of that value
    RF_DEPTHTEXTURE = 0x2000,
    RF_TEXEL32 = 0x4000,
    RF_PALETTE = 0x8000,
    RF_SHADOW = 0x10000,
    RF_WIREFRAME = 0x40000,
    RF_GOURAUDMONO = 0x100000,
    RF_PERSPECTIVE = 0x200000,
    RF_OPACITY = 0x400000,
    RF_ADD = 0x2000000,
    RF_SRCSUBDEST = 0x4000000,
    RF_DESTSUBSRC = 0x8000000,
    RF_VAR = 0x10000000,
    // In a row: the row before is its Linear twin. Wanted: DrawTriangle may
    // draw with that twin.
    RF_LINEARTWIN = 0x40000000,
};

// Mode word: the processor class in the low byte, the target depth above.
enum : u32
{
    CPU_C = 0x01,
    CPU_P5 = 0x02, // no rows of its own
    CPU_MMX = 0x04,
    CPU_PII = 0x08,
    CPU_K63D = 0x10,
    CPU_PIII = 0x20,

    DEPTH_8 = 0x100,
    DEPTH_15 = 0x200, // "r5g5b5" or "z16"
    DEPTH_16 = 0x400, // "r5g6b5"
    DEPTH_24 = 0x800,
    DEPTH_32 = 0x1000,
    DEPTH_OTHER16 = 0x2000,
};

// One row of the routine table: the classes and target depths it serves
// (a mode word M matches when (mask & M) == M), its features, its routines
// and its name.
struct CRoutineRecord
{
    u32 mask;
    u32 features;
    RasterRoutine setup;
    RasterRoutine fill;
    RasterRoutine span;
    const char* name;
};

inline constexpr u32 kRoutineCount = 518;
// The constant table, rows 0 to 517 in the order selection relies on.
extern const CRoutineRecord RoutineTable[kRoutineCount];

class CRasterizer
{
public:
    // Nothing bound, clip and colours zero, then Init.
    CRasterizer();
    CRasterizer(const CRasterizer&) = delete;
    CRasterizer& operator=(const CRasterizer&) = delete;

    // Clears the allowed features, the mode word and the z format flags,
    // forces the next selection, builds the class start table, takes the
    // class from the processor feature word and publishes row 0.
    void Init();
    // Any feature word, so a test can force every class, 3DNow! included:
    // 3DNow! first; with MMX, SSE 0x20, else CMOV 0x08, else 0x04; FPU 0x02;
    // else 0x01. The z format flags become 0x106.
    void SetCpuClass(u32 featureWord);

    void SetClipRect(const CRect& rect);
    const CRect& GetClipRect() const { return m_ClipRect; }

    void SetTarget(CImage* image);
    CImage* GetTarget() const { return RasterState.target; }
    void SetDepthImage(CImage* image);
    CImage* GetDepthImage() const { return m_DepthImage; }
    // The images are locked by the caller: publishes their data and row
    // bytes, and the clip cut to them.
    void Begin();
    void Reset() { m_Active = 0; }

    void SetTexture(CImage* image);
    CImage* GetTexture() const { return m_Texture; }
    void SetPalette(CImage* image);
    CImage* GetPalette() const { return m_Palette; }

    // Colours are 0xAARRGGBB.
    void SetFlatColor(u32 colour);
    void GetFlatColor(u32* colour) const { *colour = m_FlatColor; }
    void SetBlendColor(u32 colour);
    void GetBlendColor(u32* colour) const { *colour = m_BlendColor; }
    // The key index of the 8-bit Opacity spans: level & 0xFF.
    void SetTransparency(u32 level);
    // The Var amounts: each channel x 32, truncated; a is not used.
    void SetVarColor(float r, float g, float b, float a);
    // The shadow rows' projection for every class: the 16 terms as the
    // shadow spans read them (per column m4, m6, m7; per row m0, m2, m3; at
    // row 0 column 0 m8, m10, m11; times w m12, m14, m15), the offsets added
    // to the projected map coordinates, and the bias by which the map must
    // be nearer. The C rows' bounds follow from the shadow map bound at the
    // call (SetTexture): the projected coordinates that fall inside it.
    void SetShadowContext(const float* matrix, float offsetU, float offsetV, i32 bias);
    // Writes (red, green, blue) / 32 and 0: the four floats of a colour
    // (r, g, b, a), which lives above this library.
    void GetVarColor(float* rgba) const;

    void SelectRoutine(u32 wanted) { SelectRoutineForMode(wanted, m_Mode); }
    void SelectRoutineForMode(u32 wanted, u32 mode);
    // Draws the fan with the published row, or with its Linear twin when the
    // first triangle is at most 32 pixels wide from vertex 0.
    void DrawTriangle();
    // What DrawTriangle will do: true when the current row has a Linear twin
    // and the fan's first triangle is at most 32 pixels wide from vertex 0
    // (trunc(|x0 - x1|) and trunc(|x0 - x2|) at most 32, before set-up).
    bool UsesLinearTwin() const;

    // The depth image's format for the z format flags ("z32" for 0x106).
    const CPixelFormat* GetZBufferFormat() const;

    const CRoutineRecord* GetCurrentRecord() const { return m_Current; }
    u32 GetAllowedFeatures() const { return m_Allowed; }
    u32 GetMode() const { return m_Mode; }
    u32 GetZFormatFlags() const { return m_ZFormatFlags; }
    u8 IsActive() const { return m_Active; }

    // The C row whose routines a row borrows until its class's own are
    // written: the row itself for a C row, row 0 for a row that draws the
    // wireframe. A class row that draws C pixels shows it here.
    static const CRoutineRecord* GetReferenceRecord(const CRoutineRecord* record);
    // The row's name, followed by the C routine that draws for it when that
    // is another row's: "Zi32b32AsmMMX3 (drawn by Zi32b32C)".
    static std::string DescribeRoutine(const CRoutineRecord* record);

    // The face flags & 0x3f of the face being drawn, written by the draw
    // loops; the rasterizer never reads it.
    u32 faceClipCode = 0;

private:
    void Publish(const CRoutineRecord* record, u32 mode, u32 features);
    void PublishClip();

    const CRoutineRecord* m_Current = nullptr;
    u8 m_Active = 0;
    CImage* m_DepthImage = nullptr;
    CImage* m_Texture = nullptr;
    CImage* m_Palette = nullptr;
    CRect m_ClipRect;
    u32 m_Allowed = 0;
    u32 m_Mode = 0;
    u32 m_ZFormatFlags = 0;
    u32 m_FlatColor = 0;
    u32 m_BlendColor = 0;
    // The bound texture holds the 35 x 256 shade table directly in front of
    // its texels (CMipmapImage::CreateWithPlane, BuildShadeTable): only then
    // are the processor-class Texture8 rows, which read it there, offered.
    bool m_ShadePlane = false;
    // A texture, palette or depth image was bound since the last choice.
    bool m_Rebound = true;
};
