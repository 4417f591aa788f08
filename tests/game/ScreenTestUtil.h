#pragma once
// The game screens' fixture: the game fixture with a 1024 x 768 screen, the
// script state open, and the game's twelve fonts on the null font engine
// (every character a box 8 pixels wide in a cell 16 high, one pixel between
// lines).
#include "game/GameTestUtil.h"
#include "host/Display.null.h"
#include "host/Gdi.null.h"
#include "platform/DirectDraw.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectX.h"
#include "platform/DirectXVersion.h"
#include "ui/FontManager.h"

class GameScreenTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        Open();
        // Texts are measured on the back surface: a system-memory screen.
        SetDirectXVersion(0x700, 2);
        CDirectDraw::ResetDrivers();
        CDirectDraw::Driver(*CDirectDraw::DriverBegin());
        DirectDrawObject->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        app->m_ScreenWidth = 1024;
        app->m_ScreenHeight = 768;
        app->m_ScreenFormat = CPixelFormat(kPixelFormatX8R8G8B8);
        screen.Initialize(1024, 768, &app->m_ScreenFormat, kSurfaceSystemMemory);
        ASSERT_NE(screen.surface, nullptr);
        BackSurface.Initialize(screen.surface);
        fonts.engine.metrics.Boxes(16, 13, 8);
        FontDescription table[12];
        for (FontDescription& font : table)
            font = {"Arial", 16, 400, 0};
        ASSERT_TRUE(app->m_FontManager.Create(12, table, ANSI_CHARSET));
    }
    void TearDown() override
    {
        app->m_FontManager.ReleaseFonts();
        GameTest::TearDown();
        BackSurface.Release();
        screen.Release();
        ShutdownDirectX();
        CDirectDraw::ResetDrivers();
    }
    // An interface script with an empty table of its own.
    void WriteInterfaceScript(const std::string& file, const std::string& table, const std::string& body = "")
    {
        WriteData("scp/" + file, table + " = {}\n" + body);
    }
    // The commands queued for the next frame, of one type.
    int Queued(i32 type) const
    {
        int n = 0;
        for (const CEngineCommand& command : app->m_Commands)
            n += command.m_Type == type;
        return n;
    }

    CScopedNullDisplay display;
    CScopedNullFontEngine fonts;
    CDirectDrawSurface screen;
};
