#pragma once
// Inside the Direct3D stand-in: what every device of this port shares (the
// render and texture-stage states with their defaults, textures, viewports,
// scenes, the clearing of the target and z-buffer, the checks of
// DrawPrimitive). A device only adds how it draws: the software device
// rasterizes, the recording device of the null display draws nothing (its
// calls, vertices included, are recorded by the null display).
#include "host/MemorySurface.h"

class CHostViewport;

// Where the parts of a flexible-format vertex lie (offsets in bytes, -1 when
// absent).
struct CVertexLayout
{
    DWORD format = 0;
    u32 stride = 0;
    i32 diffuse = -1;
    i32 specular = -1;
    i32 texCoords = -1; // first set; each set is two floats
    u32 texSets = 0;
};
// False for a format without D3DFVF_XYZRHW (the devices draw only
// pre-transformed vertices).
bool DescribeVertexFormat(DWORD format, CVertexLayout& layout);

class CDirect3DDeviceBase : public IDirect3DDevice3
{
public:
    CDirect3DDeviceBase(CMemorySurface& target, const CHostDevice& device);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    u32 AddRef() override;
    u32 Release() override;

    HRESULT AddViewport(IDirect3DViewport3* viewport) override;
    HRESULT SetCurrentViewport(IDirect3DViewport3* viewport) override;
    HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DTexture2* texture) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, void* vertices, DWORD count,
                          DWORD flags) override;

    // Clear2 of a viewport of this device: `rects` in target pixels, cut to
    // the viewport.
    HRESULT ClearViewport(const CHostViewport& viewport, DWORD count, const D3DRECT* rects, DWORD flags,
                          D3DCOLOR color, D3DVALUE z);
    void ForgetViewport(CHostViewport* viewport);
    const std::string& Name() const { return m_Name; }

protected:
    virtual ~CDirect3DDeviceBase();
    // Draws `count` vertices (a whole number of triangles) of a checked call.
    virtual void Draw(const u8* vertices, DWORD count, const CVertexLayout& layout) = 0;
    // A clear's fill of the target or the z-buffer (HostFillSurface's pixels).
    virtual void Fill(CMemorySurface& surface, const RECT& area, u32 value);

    DWORD RenderState(DWORD state) const { return m_RenderStates[state]; }
    DWORD StageState(DWORD stage, DWORD state) const { return m_StageStates[stage][state]; }
    CMemorySurface* Texture(DWORD stage) const { return m_Textures[stage]; }
    CMemorySurface& Target() { return m_Target; }
    // The z-buffer attached to the target, or null.
    CMemorySurface* DepthBuffer();
    // The rectangle drawn into: the current viewport within the target.
    RECT DrawArea() const;

private:
    u32 m_Count = 1;
    std::string m_Name = "Device";
    CMemorySurface& m_Target;
    DWORD m_RenderStates[kD3DRenderStateCount]{};
    DWORD m_StageStates[kD3DMaxTextureStages][kD3DTextureStageStateCount]{};
    CMemorySurface* m_Textures[kD3DMaxTextureStages]{};
    std::vector<CHostViewport*> m_Viewports;
    CHostViewport* m_CurrentViewport = nullptr;
    bool m_InScene = false;
};

class CHostViewport final : public IDirect3DViewport3
{
public:
    CHostViewport();
    HRESULT QueryInterface(REFIID iid, void** object) override;
    u32 AddRef() override;
    u32 Release() override;
    HRESULT SetViewport2(D3DVIEWPORT2* data) override;
    HRESULT GetViewport2(D3DVIEWPORT2* data) override;
    HRESULT Clear2(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil) override;

    bool HasData() const { return m_HasData; }
    const D3DVIEWPORT2& Data() const { return m_Data; }
    void SetDevice(CDirect3DDeviceBase* device) { m_Device = device; }
    CDirect3DDeviceBase* Device() const { return m_Device; }

private:
    ~CHostViewport() = default;
    u32 m_Count = 1;
    std::string m_Name;
    D3DVIEWPORT2 m_Data{};
    bool m_HasData = false;
    CDirect3DDeviceBase* m_Device = nullptr; // not counted: the device counts the viewport
};

// The recording device of the null display.
IDirect3DDevice3* CreateRecordingDevice(IDirectDrawSurface4* target, const CHostDevice& device);
