// The Direct3D object, the viewport and what every device shares.
#include "host/Direct3DDevice.h"

#include <algorithm>
#include <cstring>
#include <new>

// QueryInterface and the device lookup compare all 16 bytes of these, so the values must stay
// different from one another and from IID_IUnknown.
const IID IID_IDirect3D3 = {0x48616C03, 0x0003, 0x0000, {'H', 'a', 'l', 'c', 'y', 't', 'e', 0x03}};
const IID IID_IDirect3DTexture2 = {0x48616C04, 0x0002, 0x0000, {'H', 'a', 'l', 'c', 'y', 't', 'e', 0x04}};
const IID IID_IDirect3DNullDevice = {0x48616C05, 0x0000, 0x0000, {'H', 'a', 'l', 'c', 'y', 't', 'e', 0x05}};
const GUID IID_IDirect3DHALDevice = {0x48616C06, 0x0000, 0x0000, {'H', 'a', 'l', 'c', 'y', 't', 'e', 0x06}};

namespace
{
// The shared body of the QueryInterface methods here. Success adds a reference that the caller has
// to release; an unknown interface clears the caller's pointer, so no stale value is left in it.
template <typename T> HRESULT Answer(T* self, void** object, bool known)
{
    if (!object)
        return E_POINTER;
    if (!known)
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    self->AddRef();
    *object = self;
    return S_OK;
}

// The position of the lowest set bit: 0xF800 gives 11. A zero mask is answered first, because the
// loop would never end on it.
u32 MaskShift(u32 mask)
{
    if (!mask)
        return 0;
    u32 shift = 0;
    while ((mask & 1u) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// A colour channel of 8 bits put into a mask (its top bits kept).
u32 PackChannel(u32 value8, u32 mask)
{
    if (!mask)
        return 0;
    const u32 shift = MaskShift(mask);
    u32 width = 0;
    // Counts the unbroken run of ones from the lowest set bit, so a channel's mask has to be
    // contiguous.
    for (u32 m = mask >> shift; m & 1u; m >>= 1)
        ++width;
    // Narrow channels drop low bits and wide ones gain zeros below. For 0x80 in mask 0xF800 the
    // width is 5, so 0x80 >> 3 = 0x10, and shifted by 11 it is 0x8000.
    const u64 v = width >= 8 ? static_cast<u64>(value8) << (width - 8) : static_cast<u64>(value8) >> (8 - width);
    return static_cast<u32>((v << shift) & mask);
}

// Takes the colour as alpha, red, green and blue from the top byte down. In a 5-6-5 format
// 0xFFFF8000 becomes 0xF800 | 0x0400 = 0xFC00. Palette formats use the low byte as the index, and
// alpha is written only when the format declares it.
u32 PackColour(const DDPIXELFORMAT& f, D3DCOLOR colour)
{
    if (f.dwFlags & (DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED1))
        return colour & 0xFF;
    return PackChannel((colour >> 16) & 0xFF, f.dwRBitMask) | PackChannel((colour >> 8) & 0xFF, f.dwGBitMask) |
           PackChannel(colour & 0xFF, f.dwBBitMask) |
           ((f.dwFlags & DDPF_ALPHAPIXELS) ? PackChannel(colour >> 24, f.dwRGBAlphaBitMask) : 0);
}

// Holds a reference on its DirectDraw object from construction to the last Release, so that object
// outlives it. The destructor is private: Release is the way to end it.
class CHostDirect3D final : public IDirect3D3
{
public:
    explicit CHostDirect3D(CMemoryDirectDraw& directDraw) : m_DirectDraw(directDraw) { m_DirectDraw.AddRef(); }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return Answer(this, object, iid == IID_IUnknown || iid == IID_IDirect3D3);
    }
    u32 AddRef() override { return ++m_Count; }
    u32 Release() override
    {
        // The guard keeps the count from wrapping below 0.
        const u32 count = m_Count ? --m_Count : 0;
        if (count == 0)
        {
            m_DirectDraw.Release();
            delete this;
        }
        return count;
    }

    HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context) override
    {
        // When the hook gives a result, that result is returned and the call does nothing further.
        // The other methods that call it follow the same pattern.
        if (auto r = HostHook(m_Name, "EnumDevices", {}))
            return *r;
        if (!callback)
            return DDERR_INVALIDPARAMS;
        // The loop runs over a copy, so a callback that changes the machine's device list does not
        // disturb it.
        const std::vector<CHostDevice> devices = GetHostDisplay().GetMachine().devices;
        for (const CHostDevice& d : devices)
        {
            // The callback receives non-const pointers. They lead to copies made for this one
            // call, so they are valid only during it and writes through them do not reach the
            // machine's data.
            GUID guid = d.guid;
            std::string description = d.description, name = d.name;
            D3DDEVICEDESC hardware = d.hardware, software = d.software;
            if (callback(&guid, description.data(), name.data(), &hardware, &software, context) == D3DENUMRET_CANCEL)
                break;
        }
        return D3D_OKAY;
    }

    HRESULT CreateViewport(IDirect3DViewport3** viewport, IUnknown* outer) override
    {
        // The out pointer is cleared before the hook and the later checks, so a caller sees null
        // after a failure from either.
        if (!viewport)
            return DDERR_INVALIDPARAMS;
        *viewport = nullptr;
        if (auto r = HostHook(m_Name, "CreateViewport", {}))
            return *r;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        *viewport = new (std::nothrow) CHostViewport;
        return *viewport ? D3D_OKAY : DDERR_OUTOFMEMORY;
    }

    HRESULT CreateDevice(REFGUID device, IDirectDrawSurface4* target, IDirect3DDevice3** created,
                         IUnknown* outer) override
    {
        if (!created)
            return DDERR_INVALIDPARAMS;
        *created = nullptr;
        if (auto r = HostHook(m_Name, "CreateDevice", {device.Data1, HostArg(target)}))
            return *r;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // Checked in order: first the device's GUID, then the target. A surface not created with
        // DDSCAPS_3DDEVICE cannot be drawn to.
        const CHostDevice* info = Find(device);
        if (!info)
            return D3DERR_INVALID_DEVICE;
        if (!target || (CMemorySurface::FromInterface(target)->Caps() & DDSCAPS_3DDEVICE) == 0)
            return DDERR_INVALIDCAPS;
        return GetHostDisplay().CreateDevice(*info, target, created);
    }

    HRESULT EnumZBufferFormats(REFGUID device, LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) override
    {
        if (auto r = HostHook(m_Name, "EnumZBufferFormats", {device.Data1}))
            return *r;
        const CHostDevice* info = Find(device);
        // An unknown device is reported here as a bad parameter, unlike in CreateDevice, which has
        // its own code for it.
        if (!info || !callback)
            return DDERR_INVALIDPARAMS;
        const std::vector<DDPIXELFORMAT> formats = info->zBufferFormats;
        for (DDPIXELFORMAT f : formats)
            if (callback(&f, context) == D3DENUMRET_CANCEL)
                break;
        return D3D_OKAY;
    }

private:
    static constexpr HRESULT D3D_OKAY = 0;

    ~CHostDirect3D() = default;

    static const CHostDevice* Find(REFGUID guid)
    {
        for (const CHostDevice& d : GetHostDisplay().GetMachine().devices)
            if (d.guid == guid)
                return &d;
        return nullptr;
    }

    u32 m_Count = 1;
    std::string m_Name = "Direct3D";
    CMemoryDirectDraw& m_DirectDraw;
};

// A device that draws nothing. The base class still keeps the states, checks each call and passes
// it to the hook, so a run can be followed without any pixels being made.
class CRecordingDevice final : public CDirect3DDeviceBase
{
public:
    using CDirect3DDeviceBase::CDirect3DDeviceBase;

protected:
    void Draw(const u8*, DWORD, const CVertexLayout&) override {}
};
} // namespace

IDirect3D3* CreateHostDirect3D(CMemoryDirectDraw& directDraw)
{
    return new (std::nothrow) CHostDirect3D(directDraw);
}

// Works out where each part of a vertex lies. Parts follow a fixed order, so each offset depends
// on the flags before it: with diffuse, specular and one texture set they are at 16, 20 and 24,
// and the stride is 32. On false the layout is incomplete and its stride must not be used.
bool DescribeVertexFormat(DWORD format, CVertexLayout& layout)
{
    layout = CVertexLayout{};
    layout.format = format;
    // Only vertices already in screen space are accepted; their x, y, z and reciprocal w are four
    // floats, the 16 bytes at which the offsets start.
    if ((format & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW)
        return false;
    u32 offset = 16;
    if (format & D3DFVF_DIFFUSE)
    {
        layout.diffuse = static_cast<i32>(offset);
        offset += 4;
    }
    if (format & D3DFVF_SPECULAR)
    {
        layout.specular = static_cast<i32>(offset);
        offset += 4;
    }
    layout.texSets = (format & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (layout.texSets > 8)
        return false;
    if (layout.texSets)
        layout.texCoords = static_cast<i32>(offset);
    // Each set counts as two floats, u and v.
    offset += layout.texSets * 8;
    layout.stride = offset;
    return true;
}

// The target is dereferenced at once, so it must be a host surface and not null. The result is
// null when memory runs out; otherwise the caller owns the one reference.
IDirect3DDevice3* CreateRecordingDevice(IDirectDrawSurface4* target, const CHostDevice& device)
{
    return new (std::nothrow) CRecordingDevice(*CMemorySurface::FromInterface(target), device);
}

// ---------------------------------------------------------------------------
// Devices

CDirect3DDeviceBase::CDirect3DDeviceBase(CMemorySurface& target, const CHostDevice&) : m_Target(target)
{
    // The device keeps its target alive until the destructor releases it.
    m_Target.AddRef();
    m_RenderStates[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = TRUE;
    // Depth testing starts on only if a depth buffer is attached at this moment; one attached
    // later does not switch it on.
    m_RenderStates[D3DRENDERSTATE_ZENABLE] = m_Target.FindAttached(DDSCAPS_ZBUFFER) ? D3DZB_TRUE : D3DZB_FALSE;
    m_RenderStates[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
    m_RenderStates[D3DRENDERSTATE_ZWRITEENABLE] = TRUE;
    m_RenderStates[D3DRENDERSTATE_ALPHATESTENABLE] = FALSE;
    m_RenderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    m_RenderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    m_RenderStates[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    m_RenderStates[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    m_RenderStates[D3DRENDERSTATE_ALPHAREF] = 0;
    m_RenderStates[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
    m_RenderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = FALSE;
    m_RenderStates[D3DRENDERSTATE_SPECULARENABLE] = FALSE;
    m_RenderStates[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFFFFFFFFu;
    for (DWORD stage = 0; stage < kD3DMaxTextureStages; ++stage)
    {
        DWORD* s = m_StageStates[stage];
        // Only the first stage starts active, multiplying the texture's colour with the current
        // one; the others are disabled until the caller sets them up.
        s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage starts with the texture coordinate set of its own number.
        s[D3DTSS_TEXCOORDINDEX] = stage;
        s[D3DTSS_ADDRESS] = D3DTADDRESS_WRAP;
        s[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        s[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        s[D3DTSS_MAGFILTER] = D3DTFG_POINT;
        s[D3DTSS_MINFILTER] = D3DTFN_POINT;
        s[D3DTSS_MIPFILTER] = D3DTFP_NONE;
    }
}

CDirect3DDeviceBase::~CDirect3DDeviceBase()
{
    for (CMemorySurface*& t : m_Textures)
    {
        if (t)
            t->Release();
        t = nullptr;
    }
    for (CHostViewport* v : m_Viewports)
    {
        // The link back is cut before the reference is dropped. If this is the last reference, the
        // viewport's Release would otherwise call ForgetViewport on a device that is being
        // destroyed.
        v->SetDevice(nullptr);
        v->Release();
    }
    m_Target.Release();
}

HRESULT CDirect3DDeviceBase::QueryInterface(REFIID iid, void** object)
{
    return Answer(this, object, iid == IID_IUnknown);
}

u32 CDirect3DDeviceBase::AddRef()
{
    return ++m_Count;
}

u32 CDirect3DDeviceBase::Release()
{
    const u32 count = m_Count ? --m_Count : 0;
    if (count == 0)
        delete this;
    return count;
}

HRESULT CDirect3DDeviceBase::AddViewport(IDirect3DViewport3* viewport)
{
    if (auto r = HostHook(m_Name, "AddViewport", {HostArg(viewport)}))
        return *r;
    if (!viewport)
        return DDERR_INVALIDPARAMS;
    auto* v = static_cast<CHostViewport*>(viewport);
    // The list holds a viewport once, with one reference for it. A duplicate would be released
    // twice by the destructor.
    if (std::find(m_Viewports.begin(), m_Viewports.end(), v) != m_Viewports.end())
        return DDERR_INVALIDPARAMS;
    // A viewport has a single link back to its device, so one that belongs to another device is
    // refused.
    if (v->Device() && v->Device() != this)
        return DDERR_INVALIDPARAMS;
    v->AddRef();
    v->SetDevice(this);
    m_Viewports.push_back(v);
    return 0;
}

HRESULT CDirect3DDeviceBase::SetCurrentViewport(IDirect3DViewport3* viewport)
{
    if (auto r = HostHook(m_Name, "SetCurrentViewport", {HostArg(viewport)}))
        return *r;
    auto* v = static_cast<CHostViewport*>(viewport);
    // Only a viewport added before can become current. m_CurrentViewport takes no reference of its
    // own and relies on the one held by the list.
    if (!v || std::find(m_Viewports.begin(), m_Viewports.end(), v) == m_Viewports.end())
        return D3DERR_INVALIDCURRENTVIEWPORT;
    m_CurrentViewport = v;
    return 0;
}

// Called by a viewport that is about to delete itself, so that DrawArea does not read it
// afterwards.
void CDirect3DDeviceBase::ForgetViewport(CHostViewport* viewport)
{
    if (m_CurrentViewport == viewport)
        m_CurrentViewport = nullptr;
}

HRESULT CDirect3DDeviceBase::EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context)
{
    if (auto r = HostHook(m_Name, "EnumTextureFormats", {}))
        return *r;
    if (!callback)
        return DDERR_INVALIDPARAMS;
    // A copy, so a callback that changes the machine's formats does not disturb the loop; each
    // format is copied once more for the callback to write to.
    const std::vector<DDPIXELFORMAT> formats = GetHostDisplay().GetMachine().textureFormats;
    for (DDPIXELFORMAT f : formats)
        if (callback(&f, context) == D3DENUMRET_CANCEL)
            break;
    return 0;
}

HRESULT CDirect3DDeviceBase::BeginScene()
{
    if (auto r = HostHook(m_Name, "BeginScene", {}))
        return *r;
    // Scenes do not nest: a second BeginScene fails and leaves the first one open.
    if (m_InScene)
        return D3DERR_SCENE_IN_SCENE;
    m_InScene = true;
    return 0;
}

HRESULT CDirect3DDeviceBase::EndScene()
{
    if (auto r = HostHook(m_Name, "EndScene", {}))
        return *r;
    if (!m_InScene)
        return D3DERR_SCENE_NOT_IN_SCENE;
    m_InScene = false;
    return 0;
}

HRESULT CDirect3DDeviceBase::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (auto r = HostHook(m_Name, "GetRenderState", {state}))
        return *r;
    // The state is used directly as an array index, so the bound is what keeps the read inside the
    // table.
    if (!value || state >= kD3DRenderStateCount)
        return DDERR_INVALIDPARAMS;
    *value = m_RenderStates[state];
    return 0;
}

HRESULT CDirect3DDeviceBase::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (auto r = HostHook(m_Name, "SetRenderState", {state, value}))
        return *r;
    if (state >= kD3DRenderStateCount)
        return DDERR_INVALIDPARAMS;
    m_RenderStates[state] = value;
    return 0;
}

HRESULT CDirect3DDeviceBase::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value)
{
    if (auto r = HostHook(m_Name, "GetTextureStageState", {stage, state}))
        return *r;
    if (!value || stage >= kD3DMaxTextureStages || state >= kD3DTextureStageStateCount)
        return DDERR_INVALIDPARAMS;
    *value = m_StageStates[stage][state];
    return 0;
}

HRESULT CDirect3DDeviceBase::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value)
{
    if (auto r = HostHook(m_Name, "SetTextureStageState", {stage, state, value}))
        return *r;
    if (stage >= kD3DMaxTextureStages || state >= kD3DTextureStageStateCount)
        return DDERR_INVALIDPARAMS;
    m_StageStates[stage][state] = value;
    // The combined address mode also overwrites both single ones. Setting ADDRESSU afterwards
    // changes only U and leaves the combined value as it was, so code that samples should read the
    // two single states.
    if (state == D3DTSS_ADDRESS)
    {
        m_StageStates[stage][D3DTSS_ADDRESSU] = value;
        m_StageStates[stage][D3DTSS_ADDRESSV] = value;
    }
    return 0;
}

HRESULT CDirect3DDeviceBase::SetTexture(DWORD stage, IDirect3DTexture2* texture)
{
    if (auto r = HostHook(m_Name, "SetTexture", {stage, HostArg(texture)}))
        return *r;
    if (stage >= kD3DMaxTextureStages)
        return DDERR_INVALIDPARAMS;
    CMemorySurface* next = CMemorySurface::FromTexture(texture);
    // The new texture gains its reference before the old one loses its own. When the same texture
    // is set again with a count of 1, it goes to 2 and back; the other order would pass through 0.
    if (next)
        next->AddRef();
    if (m_Textures[stage])
        m_Textures[stage]->Release();
    m_Textures[stage] = next;
    return 0;
}

HRESULT CDirect3DDeviceBase::SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    // Pre-transformed vertices ignore the transforms; they are only kept
    // (the record holds the matrix).
    if (auto r = HostHook(m_Name, "SetTransform", {state}, matrix, matrix ? sizeof(D3DMATRIX) : 0))
        return *r;
    if (!matrix || state < D3DTRANSFORMSTATE_WORLD || state > D3DTRANSFORMSTATE_PROJECTION)
        return DDERR_INVALIDPARAMS;
    return 0;
}

// Takes triangle lists of pre-transformed vertices inside a scene. The hook comes before the
// checks, so it also sees calls that are then refused; the checks run from the scene through the
// arguments to the target's state, and the first that fails gives the result.
HRESULT CDirect3DDeviceBase::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, void* vertices, DWORD count,
                                           DWORD flags)
{
    CVertexLayout layout;
    const bool known = DescribeVertexFormat(vertexFormat, layout);
    // Without a known layout there is no stride, so the hook is given 0 bytes of vertex data. The
    // count is widened before the multiplication so the product is not cut to 32 bits where size_t
    // is larger.
    const std::size_t bytes = (known && vertices) ? static_cast<std::size_t>(count) * layout.stride : 0;
    if (auto r = HostHook(m_Name, "DrawPrimitive", {type, vertexFormat, count, flags}, vertices, bytes))
        return *r;
    if (!m_InScene)
        return D3DERR_SCENE_NOT_IN_SCENE;
    if (type != D3DPT_TRIANGLELIST)
        return D3DERR_INVALIDPRIMITIVETYPE;
    if (!known)
        return D3DERR_INVALIDVERTEXTYPE;
    if (!vertices)
        return DDERR_INVALIDPARAMS;
    if (m_Target.IsSurfaceLost())
        return DDERR_SURFACELOST;
    if (m_Target.IsLocked())
        return DDERR_SURFACEBUSY;
    // Vertices that do not complete a triangle are left out: a count of 8 draws 6. With fewer than
    // 3 nothing is drawn and the call still succeeds.
    const DWORD whole = count - count % 3;
    if (whole)
        Draw(static_cast<const u8*>(vertices), whole, layout);
    return 0;
}

// Looked up anew on each call, so a depth buffer attached or removed later is noticed.
CMemorySurface* CDirect3DDeviceBase::DepthBuffer()
{
    return m_Target.FindAttached(DDSCAPS_ZBUFFER);
}

// The target's rectangle cut to the current viewport, or the whole target while no viewport data
// is set. A viewport beyond the target gives left > right: x = 800 on a width of 640 yields 800
// and 640, which callers have to treat as empty.
RECT CDirect3DDeviceBase::DrawArea() const
{
    RECT area{0, 0, static_cast<LONG>(m_Target.Width()), static_cast<LONG>(m_Target.Height())};
    if (m_CurrentViewport && m_CurrentViewport->HasData())
    {
        const D3DVIEWPORT2& v = m_CurrentViewport->Data();
        // Limited before the cast, as an unsigned value above 0x7FFFFFFF would turn negative and
        // pass for a position left of the target.
        area.left = std::max<LONG>(area.left, static_cast<LONG>(std::min<DWORD>(v.dwX, 0x7FFFFFFF)));
        area.top = std::max<LONG>(area.top, static_cast<LONG>(std::min<DWORD>(v.dwY, 0x7FFFFFFF)));
        // Added in 64 bits so that a large x plus width cannot wrap to a small right edge. On a
        // 640 wide target, x = 100 with width 600 gives 700, cut to 640.
        area.right = static_cast<LONG>(std::min<u64>(static_cast<u64>(area.right), static_cast<u64>(v.dwX) + v.dwWidth));
        area.bottom =
            static_cast<LONG>(std::min<u64>(static_cast<u64>(area.bottom), static_cast<u64>(v.dwY) + v.dwHeight));
    }
    return area;
}

void CDirect3DDeviceBase::Fill(CMemorySurface& surface, const RECT& area, u32 value)
{
    HostFillSurface(surface, area, value);
}

// Fills the given rectangles, cut to the viewport and the target. All checks come before the first
// fill, so a refused clear leaves both surfaces untouched. A count of 0 succeeds and fills
// nothing.
HRESULT CDirect3DDeviceBase::ClearViewport(const CHostViewport& viewport, DWORD count, const D3DRECT* rects,
                                           DWORD flags, D3DCOLOR color, D3DVALUE z)
{
    if (!viewport.HasData())
        return D3DERR_VIEWPORTDATANOTSET;
    if (count && !rects)
        return DDERR_INVALIDPARAMS;
    CMemorySurface* depth = DepthBuffer();
    if ((flags & D3DCLEAR_ZBUFFER) && !depth)
        return D3DERR_ZBUFFER_NOTPRESENT;
    // An attached depth buffer has to be present in memory and unlocked even when the flags ask
    // for the target alone.
    if (m_Target.IsSurfaceLost() || (depth && depth->IsSurfaceLost()))
        return DDERR_SURFACELOST;
    if (m_Target.IsLocked() || (depth && depth->IsLocked()))
        return DDERR_SURFACEBUSY;
    const D3DVIEWPORT2& v = viewport.Data();
    const RECT bounds{static_cast<LONG>(std::min<DWORD>(v.dwX, 0x7FFFFFFF)),
                      static_cast<LONG>(std::min<DWORD>(v.dwY, 0x7FFFFFFF)),
                      static_cast<LONG>(std::min<u64>(static_cast<u64>(v.dwX) + v.dwWidth, m_Target.Width())),
                      static_cast<LONG>(std::min<u64>(static_cast<u64>(v.dwY) + v.dwHeight, m_Target.Height()))};
    // Both fill values are worked out once, in the surfaces' own pixel formats, and used for every
    // rectangle.
    const u32 colourValue = PackColour(m_Target.Format(), color);
    u32 depthValue = 0;
    if (depth)
    {
        const u32 mask = depth->Format().dwZBitMask;
        const u32 shift = MaskShift(mask);
        const double top = static_cast<double>(mask >> shift);
        // Depth outside 0 to 1 is brought to the nearer end, so the scaled value cannot spill out
        // of the mask.
        const double clamped = std::clamp(static_cast<double>(z), 0.0, 1.0);
        // Rounded to the nearest step. With mask 0xFFFF, a z of 0.5 gives 32767.5 + 0.5 = 32768,
        // or 0x8000. The arithmetic is in double because a float cannot hold every step of a
        // 32-bit mask.
        depthValue = (static_cast<u32>(clamped * top + 0.5) << shift) & mask;
    }
    for (DWORD i = 0; i < count; ++i)
    {
        RECT r{std::max(rects[i].x1, bounds.left), std::max(rects[i].y1, bounds.top),
               std::min(rects[i].x2, bounds.right), std::min(rects[i].y2, bounds.bottom)};
        // A rectangle that lies outside the bounds, or has no area, comes out empty or reversed
        // and is skipped; the remaining ones are still filled.
        if (r.left >= r.right || r.top >= r.bottom)
            continue;
        if (flags & D3DCLEAR_TARGET)
            Fill(m_Target, r, colourValue);
        if ((flags & D3DCLEAR_ZBUFFER) && depth)
            Fill(*depth, r, depthValue);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Viewports

CHostViewport::CHostViewport() : m_Name("Viewport#" + std::to_string(NextHostObjectSerial()))
{
}

HRESULT CHostViewport::QueryInterface(REFIID iid, void** object)
{
    return Answer(this, object, iid == IID_IUnknown);
}

u32 CHostViewport::AddRef()
{
    return ++m_Count;
}

u32 CHostViewport::Release()
{
    const u32 count = m_Count ? --m_Count : 0;
    if (count == 0)
    {
        // The device's plain pointer to this viewport has to go before the object does.
        if (m_Device)
            m_Device->ForgetViewport(this);
        delete this;
    }
    return count;
}

HRESULT CHostViewport::SetViewport2(D3DVIEWPORT2* data)
{
    // Checked ahead of the hook, because the hook's arguments are read from the data.
    if (!data)
        return DDERR_INVALIDPARAMS;
    if (auto r = HostHook(m_Name, "SetViewport2",
                          {data->dwX, data->dwY, data->dwWidth, data->dwHeight}))
        return *r;
    // A viewport without area is refused, and the data set earlier stays in force.
    if (data->dwWidth == 0 || data->dwHeight == 0)
        return DDERR_INVALIDPARAMS;
    m_Data = *data;
    m_HasData = true;
    return 0;
}

HRESULT CHostViewport::GetViewport2(D3DVIEWPORT2* data)
{
    if (!data)
        return DDERR_INVALIDPARAMS;
    if (auto r = HostHook(m_Name, "GetViewport2", {}))
        return *r;
    if (!m_HasData)
        return D3DERR_VIEWPORTDATANOTSET;
    // The caller's dwSize is kept across the copy, so the stored structure's size does not replace
    // it.
    const DWORD size = data->dwSize;
    *data = m_Data;
    data->dwSize = size;
    return 0;
}

HRESULT CHostViewport::Clear2(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil)
{
    u32 zBits = 0;
    // The hook's arguments are integers. Copying the bits passes the exact depth, 1.0 as
    // 0x3F800000, where a conversion would turn 0.5 into 0.
    std::memcpy(&zBits, &z, sizeof zBits);
    if (auto r = HostHook(m_Name, "Clear2", {count, flags, color, zBits, stencil}))
        return *r;
    // The surfaces belong to the device, so a viewport clears nothing until AddViewport has linked
    // it to one.
    if (!m_Device)
        return D3DERR_VIEWPORTHASNODEVICE;
    return m_Device->ClearViewport(*this, count, rects, flags, color, z);
}
