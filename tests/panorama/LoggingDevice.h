/*
 * Takes the place of the global Direct3D device while it lives and draws nothing. Calls worth
 * checking pass through Log, which appends a line of text and reports success, so the calling code
 * carries on as with a working device. Draws and textures are also kept as data, in call order,
 * for a test to compare after the code has run.
 */
#pragma once
// A Direct3D device for the drawing tests that logs its calls, keeps its
// render states and the vertices it is asked to draw.
#include "platform/Direct3D.h"
#include "render3d/VertexBatch.h"

#include <sstream>
#include <string>
#include <vector>

// Installed as the global device for its lifetime: one line per call.
class LoggingDevice final : public IDirect3DDevice3
{
public:
    LoggingDevice() : m_Previous(Direct3DDevice) { Direct3DDevice = this; }
    // Devices that overlap in life must be destroyed in reverse order of creation, or the global
    // would be left pointing at a dead one.
    ~LoggingDevice() { Direct3DDevice = m_Previous; }
    LoggingDevice(const LoggingDevice&) = delete;
    LoggingDevice& operator=(const LoggingDevice&) = delete;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    u32 AddRef() override { return 1; }
    // The count is fixed at 1 and nothing is deleted, because the object's scope in the test owns
    // it.
    u32 Release() override { return 1; }
    // Viewport, transform and getter calls leave no line in the log.
    HRESULT AddViewport(IDirect3DViewport3*) override { return DD_OK; }
    HRESULT SetCurrentViewport(IDirect3DViewport3*) override { return DD_OK; }
    HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK, void*) override { return DD_OK; }
    HRESULT BeginScene() override { return Log("BeginScene"); }
    HRESULT EndScene() override { return Log("EndScene"); }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override
    {
        *value = states[state];
        return DD_OK;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        // State 22 set to 1 is logged as "RS 22=1"; the stored value is what GetRenderState
        // returns later.
        states[state] = value;
        return Log("RS " + std::to_string(state) + "=" + std::to_string(value));
    }
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD* value) override
    {
        *value = 0;
        return DD_OK;
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override
    {
        return Log("TSS " + std::to_string(stage) + " " + std::to_string(state) + "=" +
                   std::to_string(value));
    }
    HRESULT SetTexture(DWORD stage, IDirect3DTexture2* texture) override
    {
        // The pointer is kept apart from the log line, whose text then stays the same from run to
        // run.
        textures.push_back(texture);
        return Log("Texture " + std::to_string(stage));
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return DD_OK; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD format, void* vertices, DWORD count,
                          DWORD flags) override
    {
        // Vertices are read as C3DTLVertex whatever the format says, and copied, so the caller may
        // reuse its buffer.
        const auto* v = static_cast<const C3DTLVertex*>(vertices);
        draws.emplace_back(v, v + count);
        std::ostringstream line;
        line << "Draw " << type << " 0x" << std::hex << format << " 0x" << flags;
        return Log(line.str());
    }

    HRESULT Log(const std::string& line)
    {
        calls.push_back(line);
        return DD_OK;
    }
    std::vector<std::string> calls;
    std::vector<std::vector<C3DTLVertex>> draws;
    std::vector<IDirect3DTexture2*> textures;
    DWORD states[kD3DRenderStateCount] = {};

private:
    IDirect3DDevice3* m_Previous;
};
