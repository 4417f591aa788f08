#pragma once
// A core on the null display with a data folder of its own under the
// temporary folder (root / "data"), named after the test; the trace is
// captured. The core goes before the display fixture checks that every
// DirectX object went.
#include "common/TestFolder.h"
#include "platform/DisplayFixture.h"

#include "core/Core.h"
#include "host/Paths.h"

#include <filesystem>
#include <string>
#include <unistd.h>

class CoreFixture : public DisplayFixture
{
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        root = TestFolder("halcyte-render3d");
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "data");
        HostClearPathCache();
        host.system.modulePath = (root / "halcyte").string();
        CaptureTrace();
        CCore::SetInstance(nullptr);
        CCore::SetInstance(new CCore);
        core = CCore::PeekInstance();
    }
    void TearDown() override
    {
        CCore::SetInstance(nullptr);
        HostClearPathCache();
        std::filesystem::remove_all(root);
        DisplayFixture::TearDown();
    }

    std::filesystem::path root;
    CCore* core = nullptr;
};
