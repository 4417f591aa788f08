/*
 * Takes a script object through its life: the defaults, Create with and without a script file, and
 * Destroy. Create copies the screen size and the script manager from the core, and takes a new
 * script handle only if a file is named. Destroy gives the script up once and keeps the handle's
 * value. No script state is open in these tests, so they judge by handles and error traces, not by
 * a running script.
 */
#include "core/CoreTestUtil.h"

namespace
{
TEST_F(CoreTest, ScriptObjectDefaults)
{
    TestScriptObject object;
    EXPECT_EQ(object.m_ScriptManager, nullptr);
    EXPECT_EQ(object.m_ScriptHandle, -1);
    EXPECT_EQ(object.m_Stopping, 0);
    EXPECT_FLOAT_EQ(object.m_Volume, 100.0f);
    EXPECT_EQ(object.m_SoundManager, nullptr);
    EXPECT_EQ(object.m_Width, 640);
    EXPECT_EQ(object.m_Height, 480);
    EXPECT_FALSE(object.Start());
    EXPECT_FALSE(object.PlayAnimSpriteNoTimeReset("s", "a", 0));
}

TEST_F(CoreTest, EmptyScriptFileMakesNoScript)
{
    CCore* core = CCore::GetInstance();
    core->m_ScreenWidth = 1024;
    core->m_ScreenHeight = 768;
    TestScriptObject object;
    EXPECT_TRUE(object.Create("Scene", "", 35.0f));
    EXPECT_EQ(object.GetName(), "Scene");
    EXPECT_EQ(object.m_ScriptHandle, -1);
    EXPECT_FLOAT_EQ(object.m_Volume, 35.0f);
    EXPECT_EQ(object.m_Width, 1024);
    EXPECT_EQ(object.m_Height, 768);
    EXPECT_EQ(object.m_ScriptManager, &core->m_ScriptManager);

    // The planted file name shows that a null file clears the field.
    object.m_ScriptFile = "old.scp";
    EXPECT_TRUE(object.Create(nullptr, nullptr, 1.0f)); // a null name keeps the old one
    EXPECT_EQ(object.GetName(), "Scene");
    EXPECT_EQ(object.m_ScriptFile, "");
}

TEST_F(CoreTest, ScriptFileTakesAFreshHandleAndReportsTheManagersAnswer)
{
    CCore::GetInstance();
    // Handles count up by one and this call uses one itself, so the two Create calls below get
    // before + 1 and before + 2.
    const u32 before = CScriptManager::NewScriptHandle();
    TestScriptObject object;
    // No script state is open, so the script manager refuses the script.
    EXPECT_FALSE(object.Create("Menu", "scp\\BUILDMENU.scp", 100.0f));
    EXPECT_EQ(object.m_ScriptHandle, static_cast<i32>(before + 1));
    EXPECT_EQ(object.m_ScriptFile, "scp\\BUILDMENU.scp");
    EXPECT_EQ(Traced("Erreur ( CScriptManager \\ CreateScript ) : Erreur objet LUA non ouvert !"), 1);

    object.SetStopping();
    object.Destroy();
    EXPECT_EQ(Traced("Erreur ( CScriptManager \\ DestroyScript ) : Script introuvable !"), 1);
    EXPECT_EQ(object.m_ScriptManager, nullptr);
    EXPECT_EQ(object.m_ScriptHandle, static_cast<i32>(before + 1)); // the value stays
    EXPECT_EQ(object.m_Stopping, 0);
    object.Destroy(); // the script is destroyed once
    EXPECT_EQ(Traced("Script introuvable"), 1);

    EXPECT_FALSE(object.Create(nullptr, "again.scp", 100.0f)); // a new handle
    EXPECT_EQ(object.m_ScriptHandle, static_cast<i32>(before + 2));
}

TEST_F(CoreTest, DestroyWithoutAScriptOnlyClearsStopping)
{
    TestScriptObject object;
    object.SetStopping();
    object.Destroy();
    EXPECT_EQ(object.m_Stopping, 0);
    // Without a script the manager is never asked, so it leaves no trace.
    EXPECT_EQ(Traced("CScriptManager"), 0);
}
} // namespace
