/*
 * Answers creation requests for a single COM class with a small reference-counted object, and
 * refuses them all while a process-wide switch is off.
 */
#include "host/Com.h"

#include <atomic>

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const CLSID CLSID_DirectMusic = {0x636B9F10, 0x0C7D, 0x11D1, {0x95, 0xB2, 0x00, 0x20, 0xAF, 0xDC, 0x74, 0x21}};
const IID IID_IDirectMusic = {0x6536115A, 0x7B2D, 0x11D2, {0xBA, 0x18, 0x00, 0x00, 0xF8, 0x75, 0xAC, 0x12}};

namespace
{
std::atomic<bool> s_ClassesAvailable{true};

// DirectMusic is only probed for: the object answers its two interfaces and
// nothing else.
class CDirectMusicStandIn final : public IUnknown
{
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDirectMusic)
        {
            // The caller's new pointer is a reference of its own, to be ended with Release.
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    u32 AddRef() override { return ++m_Count; }
    u32 Release() override
    {
        const u32 count = --m_Count;
        if (count == 0)
            delete this;
        return count;
    }

private:
    u32 m_Count = 1;
};
} // namespace

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // The context is a bit set, so in-process creation only has to be among the bits asked for.
    if (!s_ClassesAvailable || !(clsid == CLSID_DirectMusic) || (context & CLSCTX_INPROC_SERVER) == 0)
        return REGDB_E_CLASSNOTREG;
    auto* music = new CDirectMusicStandIn;
    const HRESULT result = music->QueryInterface(iid, object);
    // The object starts with one reference and QueryInterface adds the caller's. Dropping the
    // first leaves 1 on success; after a refused interface it reaches 0 and deletes the object,
    // with the out pointer already null.
    music->Release();
    return result;
}

void SetHostComClassesAvailable(bool available)
{
    s_ClassesAvailable = available;
}
