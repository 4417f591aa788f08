/*
 * Puts itself in the global Direct3DDevice, so drawing code that goes through that pointer runs
 * without a real device. Draw and scene calls leave their traces in public members for a test to
 * read; state, texture and transform calls only answer DD_OK.
 */
#pragma once
// A Direct3D device double for the batch: installed as the global device for
// its lifetime, it keeps a copy of every list drawn and counts the scenes.
#include "platform/Direct3D.h"
#include "render3d/VertexBatch.h"

#include <vector>

class RecordingDevice final : public IDirect3DDevice3
{
public:
    struct Draw
    {
        D3DPRIMITIVETYPE type;
        DWORD format;
        DWORD flags;
        std::vector<C3DTLVertex> vertices;
    };

    RecordingDevice() : m_Previous(Direct3DDevice) { Direct3DDevice = this; }
    // Restores the saved pointer, so nested doubles must be destroyed in reverse order of
    // construction.
    ~RecordingDevice() { Direct3DDevice = m_Previous; }
    RecordingDevice(const RecordingDevice&) = delete;
    RecordingDevice& operator=(const RecordingDevice&) = delete;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    u32 AddRef() override { return 1; }
    // The count is constant and nothing is deleted here: the object's owner alone ends its
    // lifetime.
    u32 Release() override { return 1; }
    HRESULT AddViewport(IDirect3DViewport3*) override { return DD_OK; }
    HRESULT SetCurrentViewport(IDirect3DViewport3*) override { return DD_OK; }
    HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK, void*) override { return DD_OK; }
    HRESULT BeginScene() override
    {
        ++beginScenes;
        return DD_OK;
    }
    HRESULT EndScene() override
    {
        ++endScenes;
        return DD_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return DD_OK; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return DD_OK; }
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return DD_OK; }
    HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return DD_OK; }
    HRESULT SetTexture(DWORD, IDirect3DTexture2*) override { return DD_OK; }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return DD_OK; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD format, void* vertices, DWORD count, DWORD flags) override
    {
        const auto* v = static_cast<const C3DTLVertex*>(vertices);
        // Copies the vertices, since the caller may reuse its array after the call. The count is
        // in vertices, not bytes or primitives: 6 stores v[0] to v[5].
        draws.push_back(Draw{type, format, flags, std::vector<C3DTLVertex>(v, v + count)});
        // The list is already recorded here, so a draw made to fail still appears in draws.
        return failDraws ? DDERR_GENERIC : DD_OK;
    }

    std::vector<Draw> draws;
    int beginScenes = 0;
    int endScenes = 0;
    bool failDraws = false;

private:
    IDirect3DDevice3* m_Previous;
};
