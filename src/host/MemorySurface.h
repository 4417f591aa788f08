/*
 * Declares reference-counted objects that keep DirectDraw surfaces as plain bytes with a
 * DDSURFACEDESC2 describing their layout. A CMemoryDirectDraw lists its surfaces by plain pointer
 * and each surface refers back to it, while surfaces point to the palette and clipper they use.
 * Further interfaces of the same object are small members that forward QueryInterface, AddRef and
 * Release to their owner, so that a single count governs every view of it. The four classes start
 * with a count of 1 and have private destructors, which ties their lifetime to Release.
 */
#pragma once
// Inside the DirectDraw stand-in: the memory objects behind IDirectDraw4,
// IDirectDrawSurface4, IDirectDrawPalette and IDirectDrawClipper, shared by
// the Direct3D objects and devices. Not for the engine.
#include "host/Display.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class CMemorySurface;
class CMemoryPalette;
class CMemoryClipper;

// Ends a call early with the display's answer (and records it when the
// display records calls). `Hook` returns the answer, if any.
std::optional<HRESULT> HostHook(const std::string& object, const char* method, std::initializer_list<u64> args,
                                const void* data = nullptr, std::size_t size = 0);
// The next serial number for an object name; the numbers start again at 1
// when a display is installed.
u32 NextHostObjectSerial();
void ResetHostObjectSerial();

// Turns a pointer into a number that fits the argument list of HostHook. Going through uintptr_t
// widens a 32-bit address with zeros instead of extending its sign.
inline u64 HostArg(const void* pointer)
{
    return static_cast<u64>(reinterpret_cast<std::uintptr_t>(pointer));
}

u32 HostBitsPerPixel(const DDPIXELFORMAT& format);
bool HostSameFormat(const DDPIXELFORMAT& a, const DDPIXELFORMAT& b);
bool HostIsCompressed(const DDPIXELFORMAT& format);
// Writes `value`, a pixel in the surface's own format, to every pixel of
// `area`, which the caller has already clipped to the surface. Surfaces of
// less than one byte a pixel are left alone.
void HostFillSurface(CMemorySurface& surface, const RECT& area, u32 value);

// The root of the object graph: it holds the display mode, the cooperative window and flags, and
// the list of surfaces. Its callers may hold it through any of four interface versions, and all of
// them count on m_Count.
class CMemoryDirectDraw final : public IDirectDraw4
{
public:
    explicit CMemoryDirectDraw(const CHostDriver& driver);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    u32 AddRef() override;
    u32 Release() override;

    HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) override;
    HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** palette,
                          IUnknown* outer) override;
    HRESULT CreateSurface(DDSURFACEDESC2* description, IDirectDrawSurface4** surface, IUnknown* outer) override;
    HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, void* context,
                             LPDDENUMMODESCALLBACK2 callback) override;
    HRESULT GetCaps(DDCAPS* hardware, DDCAPS* emulation) override;
    HRESULT GetDisplayMode(DDSURFACEDESC2* description) override;
    HRESULT RestoreDisplayMode() override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags) override;
    HRESULT RestoreAllSurfaces() override;
    HRESULT TestCooperativeLevel() override;
    HRESULT GetDeviceIdentifier(DDDEVICEIDENTIFIER* identifier, DWORD flags) override;
    HRESULT EnumSurfaces(DWORD flags, DDSURFACEDESC2* description, void* context,
                         LPDDENUMSURFACESCALLBACK2 callback) override;
    HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) override;
    HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) override;

    // The display's size and format: the display mode in full screen, else
    // the desktop's.
    void GetScreen(u32& width, u32& height, DDPIXELFORMAT& format);
    // m_Flags starts at 0, so an object is not exclusive until a cooperative level with
    // DDSCL_EXCLUSIVE has been stored.
    bool IsExclusive() const { return (m_Flags & DDSCL_EXCLUSIVE) != 0; }
    HWND GetCooperativeWindow() const { return m_Window; }
    void Present(CMemorySurface& primary);

    // The list holds plain pointers and no references, so a surface must be removed before it is
    // destroyed; otherwise a later pass over the list would reach a dead object.
    void AddSurface(CMemorySurface* surface);
    void RemoveSurface(CMemorySurface* surface);
    // Marks every surface lost (the null display's lost surface).
    void LoseSurfaces();
    // This is the live list and not a copy: adding or removing a surface while looping over it
    // invalidates the loop's iterators. Copy the list first if the loop body can release surfaces.
    const std::vector<CMemorySurface*>& Surfaces() const { return m_Surfaces; }
    const CHostDriver& Driver() const { return m_Driver; }

    // The pointers carry no reference, so one is good only until the last Release of its object.
    static const std::vector<CMemoryDirectDraw*>& LiveObjects();

private:
    // Private, so that outside code can neither delete the object nor place it on the stack, where
    // its count would mean nothing.
    ~CMemoryDirectDraw();
    void LeaveFullScreen();

    // The oldest interface needs a class of its own because its CreateSurface takes DDSURFACEDESC
    // and returns IDirectDrawSurface, types that differ from those of IDirectDraw4. Identity and
    // counting still go to the owner.
    class CFirstInterface final : public IDirectDraw
    {
    public:
        explicit CFirstInterface(CMemoryDirectDraw& owner) : m_Owner(owner) {}
        HRESULT QueryInterface(REFIID iid, void** object) override { return m_Owner.QueryInterface(iid, object); }
        u32 AddRef() override { return m_Owner.AddRef(); }
        u32 Release() override { return m_Owner.Release(); }
        HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
        HRESULT CreateSurface(DDSURFACEDESC* description, IDirectDrawSurface** surface, IUnknown* outer) override;

    private:
        CMemoryDirectDraw& m_Owner;
    };
    // Gives the object another interface pointer without another count. Only the three IUnknown
    // methods are overridden, so any other call ends in the body that Interface itself provides;
    // an Interface with further pure methods could not be used here.
    template <typename Interface> class CTearOff final : public Interface
    {
    public:
        explicit CTearOff(IUnknown& owner) : m_Owner(owner) {}
        HRESULT QueryInterface(REFIID iid, void** object) override { return m_Owner.QueryInterface(iid, object); }
        u32 AddRef() override { return m_Owner.AddRef(); }
        u32 Release() override { return m_Owner.Release(); }

    private:
        IUnknown& m_Owner;
    };

    // The first reference belongs to whoever created the object, who gives it back with Release
    // and needs no AddRef before.
    u32 m_Count = 1;
    // A copy, so the driver passed to the constructor need not outlive this object. Driver()
    // returns a reference into this copy, which ends with the object.
    CHostDriver m_Driver;
    std::string m_Name = "DirectDraw";
    HWND m_Window = nullptr;
    DWORD m_Flags = 0;
    bool m_ModeSet = false;
    CHostDisplayMode m_Mode;
    std::vector<CMemorySurface*> m_Surfaces;
    CMemorySurface* m_Primary = nullptr;
    // These forwarders hold a reference to this very object and live inside it. Copying the object
    // would leave the copy's forwarders pointing at the original, so pass it by pointer or
    // reference only.
    CFirstInterface m_First{*this};
    CTearOff<IDirectDraw2> m_Second{*this};
    CTearOff<IDirectDraw7> m_Seventh{*this};

    friend class CMemorySurface;
};

// One surface: its description, its bytes and its links to others. Three kinds of link exist side
// by side: root and members for surfaces created together, m_Next for the order within a chain,
// and m_Attached for surfaces attached afterwards. Only the last kind is counted, so the links
// have to be undone in different ways.
class CMemorySurface final : public IDirectDrawSurface4
{
public:
    CMemorySurface(CMemoryDirectDraw& owner, const std::string& name, const DDSURFACEDESC2& description,
                   CMemorySurface* root);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    u32 AddRef() override;
    u32 Release() override;

    HRESULT AddAttachedSurface(IDirectDrawSurface4* surface) override;
    HRESULT Blt(RECT* destination, IDirectDrawSurface4* source, RECT* sourceRect, DWORD flags,
                DDBLTFX* effects) override;
    HRESULT Flip(IDirectDrawSurface4* target, DWORD flags) override;
    HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface4** surface) override;
    HRESULT GetDC(HDC* dc) override;
    HRESULT ReleaseDC(HDC dc) override;
    HRESULT GetSurfaceDesc(DDSURFACEDESC2* description) override;
    HRESULT IsLost() override;
    HRESULT Lock(RECT* rect, DDSURFACEDESC2* description, DWORD flags, HANDLE event) override;
    HRESULT Unlock(RECT* rect) override;
    HRESULT Restore() override;
    HRESULT SetClipper(IDirectDrawClipper* clipper) override;
    HRESULT SetPalette(IDirectDrawPalette* palette) override;
    HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface4* source, RECT* sourceRect, DWORD flags) override;
    HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) override;
    HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key) override;
    HRESULT GetPalette(IDirectDrawPalette** palette) override;

    // Direct access for the stand-ins (no lock, no record).
    u8* Pixels() { return m_Memory.data(); }
    // Fetch the pointer again after a flip: the surfaces swap their memories, and an old pointer
    // then leads to the pixels of the other surface.
    const u8* Pixels() const { return m_Memory.data(); }
    u32 Width() const { return m_Description.dwWidth; }
    u32 Height() const { return m_Description.dwHeight; }
    // The bytes from one row to the next, which can exceed the width times the pixel size. At 16
    // bits a pixel and a pitch of 1280, the pixel at x 3, y 2 starts at byte 2 x 1280 + 3 x 2 =
    // 2566.
    i32 Pitch() const { return m_Description.lPitch; }
    u32 BitsPerPixel() const { return HostBitsPerPixel(m_Description.ddpfPixelFormat); }
    const DDPIXELFORMAT& Format() const { return m_Description.ddpfPixelFormat; }
    DWORD Caps() const { return m_Description.ddsCaps.dwCaps; }
    const std::string& Name() const { return m_Name; }
    bool IsLocked() const { return m_Locked; }
    bool IsSurfaceLost() const { return m_Lost; }
    // Sets the mark only; the pixel bytes stay as they are.
    void SetLost(bool lost) { m_Lost = lost; }
    CMemoryDirectDraw& Owner() { return m_Owner; }
    // The first attached surface with all of `caps` (not AddRef'd).
    CMemorySurface* FindAttached(DWORD caps);
    // Comes without an added reference. A caller that keeps the pointer calls AddRef on it, which
    // counts on the surface and so keeps the pixels alive too.
    IDirect3DTexture2* Texture() { return &m_Texture; }
    // The surface behind a texture interface of this port, or null.
    static CMemorySurface* FromTexture(IDirect3DTexture2* texture);
    // The cast checks nothing at run time, so the pointer must come from a CMemorySurface. Null
    // stays null.
    static CMemorySurface* FromInterface(IDirectDrawSurface4* surface) { return static_cast<CMemorySurface*>(surface); }

    // Chain building, for CreateSurface.
    void AddMember(CMemorySurface* member);
    // Stores a plain pointer and takes no reference, so the chain itself does not keep its
    // surfaces alive.
    void SetNext(CMemorySurface* next) { m_Next = next; }
    // The older view that IDirectDraw::CreateSurface has to hand out, again without an added
    // reference.
    IDirectDrawSurface* FirstInterface() { return &m_First; }

private:
    ~CMemorySurface();
    void Destroy();
    void Describe(DDSURFACEDESC2* description) const;
    HRESULT CheckUsable() const;
    // Blt after its record: the destination rectangle already defaulted.
    HRESULT DoBlt(RECT destination, IDirectDrawSurface4* source, RECT* sourceRect, DWORD flags, DDBLTFX* effects);
    void Changed();

    // The texture view of the surface. It has a class of its own, and not a CTearOff, because Load
    // needs a body here and Owner() has to lead from a texture back to its surface.
    class CTexture final : public IDirect3DTexture2
    {
    public:
        explicit CTexture(CMemorySurface& owner) : m_Owner(owner) {}
        HRESULT QueryInterface(REFIID iid, void** object) override { return m_Owner.QueryInterface(iid, object); }
        u32 AddRef() override { return m_Owner.AddRef(); }
        u32 Release() override { return m_Owner.Release(); }
        HRESULT Load(IDirect3DTexture2* source) override;
        CMemorySurface& Owner() { return m_Owner; }

    private:
        CMemorySurface& m_Owner;
    };
    template <typename Interface> class CTearOff final : public Interface
    {
    public:
        explicit CTearOff(CMemorySurface& owner) : m_Owner(owner) {}
        HRESULT QueryInterface(REFIID iid, void** object) override { return m_Owner.QueryInterface(iid, object); }
        u32 AddRef() override { return m_Owner.AddRef(); }
        u32 Release() override { return m_Owner.Release(); }

    private:
        CMemorySurface& m_Owner;
    };

    u32 m_Count = 1;
    // A plain reference, which by itself does not keep the DirectDraw object alive; that object
    // has to outlast the surface.
    CMemoryDirectDraw& m_Owner;
    std::string m_Name;
    // Width, height, pitch and format are read from here and the pixels from m_Memory, so a change
    // to one has to be matched in the other or row addresses go wrong.
    DDSURFACEDESC2 m_Description;
    std::vector<u8> m_Memory;
    std::size_t m_HeldBytes = 0; // counted in HostHeldBytes (a flip swaps memories of one size)
    CMemorySurface* m_Root;                         // null for a surface created on its own
    std::vector<CMemorySurface*> m_Members;         // the implicit surfaces of a complex root
    CMemorySurface* m_Next = nullptr;               // the next surface of a flip or mip chain
    std::vector<CMemorySurface*> m_Attached;        // AddAttachedSurface (counted)
    CMemoryPalette* m_Palette = nullptr;
    CMemoryClipper* m_Clipper = nullptr;
    bool m_Locked = false;
    bool m_HasDC = false;
    bool m_Lost = false;
    // Kept apart from the key because a key of zero is a valid colour and cannot stand for "no
    // key".
    bool m_HasSourceKey = false;
    DDCOLORKEY m_SourceKey{};
    CHostDeviceContext m_DC{};
    CTexture m_Texture{*this};
    CTearOff<IDirectDrawSurface> m_First{*this};
    CTearOff<IDirectDrawSurface3> m_Third{*this};

    friend class CMemoryDirectDraw;
};

// Keeps its colours in a vector of its own. Entries() returns that vector by reference, so a
// holder sees later changes and must not use it after the palette's last Release.
class CMemoryPalette final : public IDirectDrawPalette
{
public:
    CMemoryPalette(DWORD flags, const PALETTEENTRY* entries, u32 count);
    HRESULT QueryInterface(REFIID iid, void** object) override;
    u32 AddRef() override;
    u32 Release() override;
    HRESULT GetEntries(DWORD flags, DWORD first, DWORD count, PALETTEENTRY* entries) override;
    HRESULT SetEntries(DWORD flags, DWORD first, DWORD count, PALETTEENTRY* entries) override;
    const std::vector<PALETTEENTRY>& Entries() const { return m_Entries; }

private:
    ~CMemoryPalette() = default;
    u32 m_Count = 1;
    std::string m_Name;
    std::vector<PALETTEENTRY> m_Entries;
};

// Can carry a window, a clip list or both. Of a clip list only the enclosing rectangle is kept:
// the rectangles 0,0 to 10,10 and 20,20 to 30,30 count as 0,0 to 30,30.
class CMemoryClipper final : public IDirectDrawClipper
{
public:
    CMemoryClipper();
    HRESULT QueryInterface(REFIID iid, void** object) override;
    u32 AddRef() override;
    u32 Release() override;
    HRESULT SetHWnd(DWORD flags, HWND window) override;
    HRESULT GetHWnd(HWND* window) override;
    HRESULT SetClipList(RGNDATA* region, DWORD flags) override;
    HWND Window() const { return m_Window; }
    // The bounds of the clip list; false when none was set.
    bool ClipBounds(RECT& bounds) const
    {
        // Written even when the answer is false, so test the result before using the rectangle.
        bounds = m_ClipBounds;
        return m_HasClipList;
    }

private:
    ~CMemoryClipper() = default;
    u32 m_Count = 1;
    std::string m_Name;
    HWND m_Window = nullptr;
    // Tells a clipper without a list from one whose list has empty bounds.
    bool m_HasClipList = false;
    RECT m_ClipBounds{};
};
