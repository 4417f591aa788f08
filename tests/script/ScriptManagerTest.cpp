/*
 * Exercises the script manager against a real Lua state, with small scripts written to disk by the
 * tests and a core object around the manager. Scripts are created under a handle and called
 * through it, while action notices are queued by a post and delivered by a later flush, first to
 * the core's hook and then to the script. Most tests call Open() before they touch Lua, since
 * creating a script without an open state is refused. Results are read back from Lua globals, the
 * manager's public fields and the trace, whose counts add up over one test. The last tests cover
 * reading and writing Lua globals from C++.
 */
#include "ScriptTestUtil.h"
#include "script/api/ScriptFunction.h"

#include <chrono>
#include <string>
#include <vector>

namespace
{
// Filled from Lua through RecordBinding. It outlives a single test, so a test that compares it has
// to clear it first.
std::vector<std::string> s_Records;
int RecordBinding(lua_State* L)
{
    // luaL_checkstring raises a Lua error when the argument is not a string or number, so nothing
    // is appended in that case.
    s_Records.emplace_back(luaL_checkstring(L, 1));
    return 0;
}

// A core whose slot 33 records what reaches it.
class RecordingCore : public CCore
{
public:
    // Flattens one notice into a single string so that a whole delivery sequence can be compared
    // at once: script 5, item q, action First, values 42 and -1 give "5:q:First:42:-1".
    void OnItemNotify(i32 script, const char* item, const char* action, std::intptr_t a, i32 b) override
    {
        hooked.push_back(std::to_string(script) + ":" + item + ":" + action + ":" + std::to_string(a) + ":" +
                         std::to_string(b));
        // Posts from inside a delivery, while the flush is still walking the queue. The new notice
        // goes to -1, which no script in the test uses, so it shows up in the hook alone.
        if (std::string(action) == "Repost")
            m_ScriptManager.PostActionNotify(-1, "core", "Later", 0, 0);
    }
    std::vector<std::string> hooked;
};

class ManagerTest : public ScriptTest
{
protected:
    // Needs an open Lua state, so call it after Open().
    void Register() { lua_register(manager->m_LuaState, "Record", RecordBinding); }
};

// The counter is static and shared with whatever ran earlier in the process, so the checks are
// relative to the first handle drawn. A creation that fails on a missing file does not give its
// number back: after first + 1 the next handle is first + 2.
TEST_F(ManagerTest, HandlesCountUpAndAreNeverReused)
{
    Open();
    const u32 first = CScriptManager::NewScriptHandle();
    EXPECT_EQ(CScriptManager::NewScriptHandle(), first + 1);
    EXPECT_FALSE(manager->CreateScript(nullptr, static_cast<i32>(first + 1), "Scp\\Missing.scp"));
    EXPECT_EQ(CScriptManager::NewScriptHandle(), first + 2);
}

// Walks the refusals in turn: no open state, null name, handle already taken. The script file
// exists from the start, so the first refusal can come only from the closed state. Files are
// written with forward slashes and opened with backslashes.
TEST_F(ManagerTest, CreateScriptChecks)
{
    WriteScript("Scp/A.scp", "A = {}\nfunction A.Update() return 1 end\n");
    EXPECT_FALSE(manager->CreateScript(nullptr, 1, "Scp\\A.scp"));
    EXPECT_EQ(Traced("Erreur ( CScriptManager \\ CreateScript ) : Erreur objet LUA non ouvert !"), 1);
    Open();
    EXPECT_FALSE(manager->CreateScript(nullptr, 1, nullptr));
    EXPECT_EQ(Traced("Erreur ( CScriptManager \\ CreateScript ) : Argument invalide !"), 1);
    int owner = 0;
    ASSERT_TRUE(manager->CreateScript(&owner, 7, "Scp\\A.scp"));
    EXPECT_EQ(manager->m_Scripts.at(7)->GetOwner(), &owner);
    // A refused duplicate must leave the script already under handle 7 untouched, which the update
    // and the owner check below confirm.
    EXPECT_FALSE(manager->CreateScript(nullptr, 7, "Scp\\A.scp"));
    EXPECT_EQ(Traced("Erreur ( CScriptManager \\ CreateScript ) : Handle de script déja utilisé !"), 1);
    EXPECT_TRUE(manager->ScriptUpdate(7, 0)); // the first one still works
    EXPECT_EQ(manager->m_Scripts.at(7)->GetOwner(), &owner);
}

// The state is open here, so the unknown handle is the sole reason for each failure. Each entry
// point has to trace exactly one line carrying its own name, including those that return nothing
// to test.
TEST_F(ManagerTest, UnknownHandlesAreTraced)
{
    Open();
    const i32 h = 999999;
    EXPECT_FALSE(manager->InitializeScript(h));
    EXPECT_FALSE(manager->UnInitializeScript(h));
    EXPECT_FALSE(manager->ScriptUpdate(h, 0));
    EXPECT_FALSE(manager->ZoneClicNotifyScript(h, "z", true, true));
    manager->SoundNotifyScript(h, "s", true, true, 1);
    manager->SpriteAnimNotifyScript(h, "s", "a", true, true, true);
    manager->SpriteNotifyScript(h, "s", true, true);
    EXPECT_FALSE(manager->ActionNotifyScript(h, "i", "a", 0, 0));
    manager->WidgetNotifyScript(h, "w", "e", nullptr, "");
    EXPECT_FALSE(manager->DestroyScript(h));
    for (const char* op : {"InitializeScript", "UnInitializeScript", "ScriptUpdate", "ZoneClicNotifyScript",
                           "SoundNotifyScript", "SpriteAnimNotifyScript", "SpriteNotifyScript",
                           "ActionNotifyScript", "WidgetNotifyScript", "DestroyScript"})
        EXPECT_EQ(Traced(std::string("Erreur ( CScriptManager \\ ") + op + " ) : Script introuvable !"), 1)
            << op;
}

// The script adds one to a global that may not exist yet. Reading 2 after ReInit shows that the
// script ran again in the same state, because a fresh state would have given 1.
TEST_F(ManagerTest, CreateRunsTheWholeStartScriptAndReInitRunsItAgain)
{
    WriteScript("Scp/Global.scp", "runs = (runs or 0) + 1\nlast = 'ab'");
    ASSERT_TRUE(manager->Create("Scp\\Global.scp")) << host.system.DebugText();
    EXPECT_EQ(Global("last"), "ab");
    EXPECT_TRUE(manager->ReInit());
    EXPECT_EQ(Global("runs"), "2");
    EXPECT_EQ(manager->m_StartScriptName, "Scp\\Global.scp");

    // A syntax error makes the same file fail, first through ReInit and then through Create, and
    // each has a trace text of its own.
    WriteScript("Scp/Global.scp", "x = = 1");
    EXPECT_FALSE(manager->ReInit());
    EXPECT_EQ(Traced("CScriptManager::ReInit() : erreur lors de l'exécution de Scp\\Global.scp"), 1);
    EXPECT_FALSE(manager->Create("Scp\\Global.scp"));
    EXPECT_EQ(Traced("Erreur ( CScriptManager \\ Create ) : Création de table de script impossible !"), 1);
    EXPECT_FALSE(manager->Create("Scp\\Nowhere.scp"));
    // The count is still the 1 left by the syntax error above, so the missing file added no line.
    EXPECT_EQ(Traced("Création de table de script impossible"), 1); // a missing file traces nothing
    // A null name is accepted: the state is opened and no start script is run.
    ASSERT_TRUE(manager->Create(nullptr));
    EXPECT_NE(manager->m_LuaState, nullptr);
}

// The file exists only below CMN/CMN, so finding the global proves which directory was used. The
// mode is set before Create, which is when the path gets resolved.
TEST_F(ManagerTest, DevelopmentModeRunsTheStartScriptUnderCmn)
{
    Write("CMN/CMN/Scp/Global.scp", "dev = 1");
    core->m_DevMode = 1;
    ASSERT_TRUE(manager->Create("Scp\\Global.scp")) << host.system.DebugText();
    EXPECT_EQ(Global("dev"), "1");
}

// Each script records its name from UnInitialize, which can work only while Lua is still open.
// Handles 10, 20 and 30 hold C, A and B.
TEST_F(ManagerTest, DestroyUnInitializesInHandleOrderWhileTheStateIsOpen)
{
    Open();
    Register();
    s_Records.clear();
    for (const char* name : {"C", "A", "B"})
        WriteScript(std::string("Scp/") + name + ".scp", std::string(name) + " = {}\nfunction " + name +
                                                             ".Initialize() end\nfunction " + name +
                                                             ".UnInitialize() Record('" + name + "') end\n");
    // Creation runs as B, C, A and the alphabet gives A, B, C, so the expected C, A, B can come
    // from ascending handles alone.
    for (i32 h : {30, 10, 20})
    {
        const char* name = h == 10 ? "Scp\\C.scp" : h == 20 ? "Scp\\A.scp" : "Scp\\B.scp";
        ASSERT_TRUE(manager->CreateScript(nullptr, h, name));
        ASSERT_TRUE(manager->InitializeScript(h));
    }
    manager->SetRootPath("root");
    // Left undelivered on purpose, to show that Destroy empties the queue as well.
    manager->PostActionNotify(10, "i", "a", 0, 0);
    manager->Destroy();
    EXPECT_EQ(s_Records, (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_TRUE(manager->m_Scripts.empty());
    EXPECT_EQ(manager->m_LuaState, nullptr);
    EXPECT_EQ(manager->GetRootPath(), "");
    EXPECT_TRUE(manager->m_ActionQueue.empty());
    // CScriptFunction holds its own pointer to the state, which must be cleared along with the
    // manager's or it would dangle.
    EXPECT_EQ(CScriptFunction::GetState(), nullptr);
}

// Three notices are queued, and two of them cause another post. First makes the script queue
// FromScript behind Second, then Repost makes the core queue Later behind that. The flush goes on
// until these are delivered too, giving First, Repost, Second, FromScript, Later.
TEST_F(ManagerTest, FlushDeliversToTheCoreThenTheScriptIncludingLatePosts)
{
    auto* recording = new RecordingCore;
    CCore::SetInstance(recording);
    recording->m_FileManager.SetRootPath((root.string() + "/").c_str());
    // Development mode is on only while the install description is read, then goes off again so
    // that scripts are looked up the normal way.
    recording->m_DevMode = 1;
    recording->m_FileManager.ReadInstallDescription(nullptr);
    recording->m_DevMode = 0;
    // The fixture's pointer must move to the new core's manager before Open(), otherwise the state
    // would be opened on a different manager from the one the core and the bindings use.
    manager = &recording->m_ScriptManager;
    Open();
    WriteScript("Scp/Q.scp", "Q = {}\nfunction Q.ActionNotify(i, a, v1, v2)\n"
                             "  got = (got or '') .. a .. ','\n"
                             "  if a == 'First' then PostAgain() end\n"
                             "end\n");
    lua_register(manager->m_LuaState, "PostAgain",
                 [](lua_State*) -> int
                 {
                     CCore::GetInstance()->m_ScriptManager.PostActionNotify(5, "q", "FromScript", 0, 0);
                     return 0;
                 });
    ASSERT_TRUE(manager->CreateScript(nullptr, 5, "Scp\\Q.scp"));
    manager->PostActionNotify(5, "q", "First", 42, -1);
    manager->PostActionNotify(-1, "dummy", "Repost", 0, 3);
    manager->PostActionNotify(5, "q", "Second", 0, 0);
    manager->FlushActionNotifies();
    // What the deliveries posted is delivered in the same flush, after
    // everything posted before it.
    EXPECT_EQ(recording->hooked,
              (std::vector<std::string>{"5:q:First:42:-1", "-1:dummy:Repost:0:3", "5:q:Second:0:0",
                                        "5:q:FromScript:0:0", "-1:core:Later:0:0"}));
    // Notices sent to -1 are missing here because they reach the core hook but no script.
    EXPECT_EQ(Global("got"), "First,Second,FromScript,");
    EXPECT_TRUE(manager->m_ActionQueue.empty());
    // Nothing was put off to a later frame: the whole chain fitted into one flush.
    EXPECT_EQ(Traced("notifications reportées"), 0);
}

// A core hook that runs a frame (a flush inside the flush) or destroys the
// manager from a delivery.
class ReenteringCore : public CCore
{
public:
    // Frame posts and flushes from within a delivery. Destroy empties the manager in mid-flush and
    // then posts once more, so the outer flush returns to a queue that has changed underneath it.
    void OnItemNotify(i32, const char* item, const char* action, std::intptr_t, i32) override
    {
        hooked.push_back(std::string(item) + ":" + action);
        if (std::string(action) == "Frame")
        {
            m_ScriptManager.PostActionNotify(-1, "inner", "Posted", 0, 0);
            m_ScriptManager.FlushActionNotifies();
        }
        else if (std::string(action) == "Destroy")
        {
            m_ScriptManager.Destroy();
            m_ScriptManager.PostActionNotify(-1, "after", "New", 0, 0);
        }
    }
    std::vector<std::string> hooked;
};

// No Lua state is opened: notices to -1 need only the core hook. In the first half the inner flush
// must neither repeat a:Frame nor lose b:Plain, and posting order holds, so inner:Posted comes
// last.
TEST_F(ManagerTest, AFlushInsideADeliveryOrADestroyDeliversNothingTwice)
{
    auto* core = new ReenteringCore;
    CCore::SetInstance(core);
    manager = &core->m_ScriptManager;
    manager->PostActionNotify(-1, "a", "Frame", 0, 0);
    manager->PostActionNotify(-1, "b", "Plain", 0, 0);
    manager->FlushActionNotifies();
    EXPECT_EQ(core->hooked, (std::vector<std::string>{"a:Frame", "b:Plain", "inner:Posted"}));
    EXPECT_TRUE(manager->m_ActionQueue.empty());

    // Here the queue is destroyed while the flush is delivering its first record. Dropped must
    // vanish with it, and the outer flush must not take the new record for one of its own.
    core->hooked.clear();
    manager->PostActionNotify(-1, "a", "Destroy", 0, 0);
    manager->PostActionNotify(-1, "b", "Dropped", 0, 0);
    manager->FlushActionNotifies();
    // The records the destruction emptied are gone; the one posted after it
    // is kept for the next flush.
    EXPECT_EQ(core->hooked, (std::vector<std::string>{"a:Destroy"}));
    ASSERT_EQ(manager->m_ActionQueue.size(), 1u);
    manager->FlushActionNotifies();
    EXPECT_EQ(core->hooked, (std::vector<std::string>{"a:Destroy", "after:New"}));
    EXPECT_TRUE(manager->m_ActionQueue.empty());
}

// A handler that posts a notice from each notice it hears: the flush stops
// at its bound of deliveries (the rest waits, traced), and a queue that a
// source posting every frame (as an item does) feeds besides grows to its
// bound and no further.
TEST_F(ManagerTest, AnActionNotifyThatPostsAgainCannotHangTheFrameNorGrowTheQueue)
{
    // Each call of the handler adds one to n and posts one notice, so a delivery removes one
    // record and adds one. The queue therefore never runs dry, and only the bound on deliveries
    // ends the flush.
    Open();
    WriteScript("Scp/Loop.scp", "LOOP = {}\nfunction LOOP.ActionNotify(i, a) n = (n or 0) + 1 Post() end\n");
    lua_register(manager->m_LuaState, "Post",
                 [](lua_State*) -> int
                 {
                     CCore::GetInstance()->m_ScriptManager.PostActionNotify(3, "l", "Again", 0, 0);
                     return 0;
                 });
    ASSERT_TRUE(manager->CreateScript(nullptr, 3, "Scp\\Loop.scp"));
    manager->PostActionNotify(3, "l", "Start", 0, 0);
    const size_t flushBound = CScriptManager::kFlushBound;
    for (size_t frame = 1; frame <= 2; ++frame)
    {
        manager->FlushActionNotifies();
        // One notice keeps replacing itself, so n grows by exactly the bound each frame and a
        // single record is left over.
        EXPECT_EQ(Global("n"), std::to_string(frame * flushBound));
        EXPECT_EQ(manager->m_ActionQueue.size(), 1u);
    }
    EXPECT_EQ(Traced("Erreur ( CScriptManager \\ FlushActionNotifies ) : 1 notifications reportées à l'image "
                     "suivante !"),
              2);
    EXPECT_EQ(Traced("notifications perdues"), 0);

    // A quarter of the queue's bound more each frame, each kept alive by
    // the handler: the queue carried to the next frame grows to its bound
    // and stays there; what a full queue refuses is counted and traced
    // once a frame.
    const size_t quarter = CScriptManager::kQueueBound / 4;
    const size_t bound = CScriptManager::kQueueBound;
    // The two frames above have already counted this many calls, so the first difference below
    // covers one frame only.
    size_t before = 2 * flushBound;
    std::vector<size_t> calls, carried;
    for (int frame = 0; frame < 6; ++frame)
    {
        for (size_t k = 0; k < quarter; ++k)
            manager->PostActionNotify(3, "l", "Source", 0, 0);
        manager->FlushActionNotifies();
        const size_t now = static_cast<size_t>(std::stoul(Global("n")));
        calls.push_back(now - before);
        before = now;
        carried.push_back(manager->m_ActionQueue.size());
    }
    EXPECT_EQ(calls, std::vector<size_t>(6, flushBound));
    // With a bound of 4096, a quarter is 1024. The one record carried in plus 1024 gives 1025,
    // then 2049, then 3073, as deliveries leave the size unchanged. The fourth frame would reach
    // 4097, so one post is refused and the size stays at 4096.
    EXPECT_EQ(carried, (std::vector<size_t>{quarter + 1, 2 * quarter + 1, 3 * quarter + 1, bound, bound, bound}));
    EXPECT_EQ(Traced("Erreur ( CScriptManager \\ PostActionNotify ) : file de notifications pleine (4096), 1 "
                     "notifications perdues !"),
              1);
    // In the fifth and sixth frames the queue is full before the first post, so all 1024 are
    // refused each time. Each frame traces its losses in one line rather than one line per notice.
    EXPECT_EQ(Traced("file de notifications pleine (4096), 1024 notifications perdues !"), 2);
}

// A handler that posts itself again and works a while: the whole flush has
// one call budget, not one a notice (4,096 of these took 20 s in one frame).
// The delivery under way when it is spent ends with it (the budget's error),
// the rest waits for the next frame, traced, and is delivered there under a
// budget of its own.
TEST_F(ManagerTest, AFlushDeliversWithinOneBudget)
{
    Open();
    // Post() comes before the busy loop, so the next notice is already queued even if the budget
    // cuts this call short. That is why exactly one record remains after each flush.
    WriteScript("Scp/Slow.scp", "SLOW = {}\nfunction SLOW.ActionNotify(i, a)\n  n = (n or 0) + 1\n  Post()\n"
                                "  local s = clock() while clock() - s < 0.005 do end\nend\n");
    lua_register(manager->m_LuaState, "Post",
                 [](lua_State*) -> int
                 {
                     CCore::GetInstance()->m_ScriptManager.PostActionNotify(3, "s", "Again", 0, 0);
                     return 0;
                 });
    ASSERT_TRUE(manager->CreateScript(nullptr, 3, "Scp\\Slow.scp"));
    // The call budget is global to the process. Restoring it in a destructor also covers an early
    // return from a failed ASSERT, so later tests keep the default.
    struct CBudgetBack
    {
        ~CBudgetBack() { Lua40SetCallBudget(kLua40DefaultCallBudgetMs); }
    } back;
    Lua40SetCallBudget(100);
    manager->PostActionNotify(3, "s", "Start", 0, 0);
    int before = 0;
    for (int frame = 1; frame <= 2; ++frame)
    {
        const auto start = std::chrono::steady_clock::now();
        manager->FlushActionNotifies();
        // A loose limit, far above the 100 ms budget, so that a slow machine does not fail the
        // test while a flush with a budget per notice still would.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
        const int n = std::stoi(Global("n"));
        // The second frame must make progress too, which it could not if the budget spent in the
        // first were still counted against it.
        EXPECT_GT(n, before);
        EXPECT_LT(n - before, 100) << "a notice of 5 ms each: some twenty fit in 100 ms";
        before = n;
        EXPECT_EQ(manager->m_ActionQueue.size(), 1u);
        EXPECT_EQ(Traced("Erreur ( CScriptManager \\ FlushActionNotifies ) : 1 notifications reportées à l'image "
                         "suivante (plus de 100 ms de notifications) !"),
                  frame);
    }
    // An upper limit only, since the budget may run out inside a handler, which raises this error,
    // or between two notices, which does not. With two frames that makes two errors at most. The
    // loop is on the fifth line of the script.
    EXPECT_LE(Traced("SCP\\SLOW.SCP:5: runs too long (more than 100 ms in one call)"), 2) << host.system.DebugText();
}

// Notices the budget put off keep their posting order and are each delivered
// once, over the frames that follow; a destroy while some are put off drops
// them with the state, and a flush after it delivers nothing.
TEST_F(ManagerTest, NoticesPutOffByTheBudgetKeepTheirOrder)
{
    Open();
    WriteScript("Scp/Slow.scp", "SLOW = {}\nfunction SLOW.ActionNotify(i, a)\n  seen = (seen or '') .. a .. ','\n"
                                "  local s = clock() while clock() - s < 0.03 do end\nend\n");
    ASSERT_TRUE(manager->CreateScript(nullptr, 3, "Scp\\Slow.scp"));
    struct CBudgetBack
    {
        ~CBudgetBack() { Lua40SetCallBudget(kLua40DefaultCallBudgetMs); }
    } back;
    Lua40SetCallBudget(100);
    std::string all;
    for (int i = 1; i <= 8; ++i)
    {
        manager->PostActionNotify(3, "s", std::to_string(i).c_str(), 0, 0);
        all += std::to_string(i) + ",";
    }
    manager->FlushActionNotifies();
    ASSERT_FALSE(manager->m_ActionQueue.empty()) << host.system.DebugText();
    int frames = 1;
    // The cap of 20 frames keeps the test finite if a flush ever stopped delivering. Eight notices
    // at one or more a frame stay well below it.
    for (; !manager->m_ActionQueue.empty() && frames < 20; ++frames)
        manager->FlushActionNotifies();
    EXPECT_LT(frames, 20) << "each frame delivers one at least";
    EXPECT_EQ(Global("seen"), all);

    for (int i = 1; i <= 8; ++i)
        manager->PostActionNotify(3, "s", "late", 0, 0);
    manager->FlushActionNotifies();
    ASSERT_FALSE(manager->m_ActionQueue.empty());
    // Destroys with records still put off, so the flush that follows runs with no state and must
    // find nothing to deliver.
    manager->Destroy();
    EXPECT_TRUE(manager->m_ActionQueue.empty());
    manager->FlushActionNotifies();
    EXPECT_TRUE(manager->m_ActionQueue.empty());
}

// The format string gives one letter per argument: d, f, i and s for double, float, integer and
// string. In Lua + binds tighter than .., so 0.25 + 0.5 + 2 is joined to x as 2.75x. The script
// returns the text '1', which still counts as true because it is read as a number.
TEST_F(ManagerTest, NotifyPushesTheFormatAndReadsANumber)
{
    Open();
    WriteScript("Scp/N.scp", "N = {}\nfunction N.Sum(a, b, c, s) got = a + b + c .. s return '1' end\n"
                             "function N.Nothing() end\n");
    ASSERT_TRUE(manager->CreateScript(nullptr, 4, "Scp\\N.scp"));
    EXPECT_TRUE(manager->Notify(4, "Sum", "dfis", 0.25, 0.5f, 2, "x"));
    EXPECT_EQ(Global("got"), "2.75x");
    // A function that returns nothing, an absent function and an unknown handle all come back as
    // false.
    EXPECT_FALSE(manager->Notify(4, "Nothing", ""));
    EXPECT_FALSE(manager->Notify(4, "Absent", ""));
    EXPECT_FALSE(manager->Notify(77, "Sum", ""));
    ASSERT_TRUE(Run("function GlobalOne(a) g = a return 1 end"));
    // This overload takes no handle and calls a global function by its name.
    EXPECT_TRUE(manager->Notify("GlobalOne", "i", -3));
    EXPECT_EQ(Global("g"), "-3");
    EXPECT_FALSE(manager->Notify("NoSuchFunction", ""));
    // Successful and failed calls alike must leave the Lua stack as they found it, or it would
    // grow with each notification.
    EXPECT_EQ(lua_gettop(manager->m_LuaState), 0);
}

// The type code selects how the pointer is read: 0 is nil and needs no value, 1 points to a float,
// 2 points to a char pointer and not to the text itself. A null value is therefore refused for
// type 1 but accepted for type 0.
TEST_F(ManagerTest, ValuesWithNames)
{
    Open();
    const float number = 2.5f;
    const char* text = "hello";
    EXPECT_TRUE(manager->SetValueWithName("num", 1, &number));
    EXPECT_TRUE(manager->SetValueWithName("txt", 2, &text));
    EXPECT_TRUE(manager->SetValueWithName("gone", 0, nullptr));
    EXPECT_FALSE(manager->SetValueWithName("bad", 1, nullptr));
    EXPECT_FALSE(manager->SetValueWithName(nullptr, 0, nullptr));
    EXPECT_EQ(Traced("Erreur ( CScriptManager \\ SetValueWithName ) : Argument invalide !"), 2);
    // An unsupported type is traced, yet the call still returns true, so callers cannot detect it
    // from the result.
    EXPECT_TRUE(manager->SetValueWithName("odd", 9, &number));
    EXPECT_EQ(
        Traced("Erreur ( CScriptManager \\ SetValueWithName ) : Type 9 non supporté par cette fonction !"),
        1);

    // 77 is no type code in use here, so a later 77 shows that the call left the variable alone.
    u32 type = 77;
    float f = 0;
    EXPECT_TRUE(manager->GetValueWithName("num", &type, &f));
    EXPECT_EQ(type, 1u);
    EXPECT_FLOAT_EQ(f, 2.5f);
    const char* s = nullptr;
    EXPECT_TRUE(manager->GetValueWithName("txt", &type, &s));
    EXPECT_EQ(type, 2u);
    EXPECT_STREQ(s, "hello");
    EXPECT_TRUE(manager->GetValueWithName("gone", &type, &f));
    EXPECT_EQ(type, 0u);
    ASSERT_TRUE(Run("tbl = {} yes = 1 == 1"));
    type = 77;
    // A table cannot be handed back: the call traces it and returns true, but the type is not
    // written. A caller has to preset the type to notice this.
    EXPECT_TRUE(manager->GetValueWithName("tbl", &type, &f));
    EXPECT_EQ(type, 77u);
    EXPECT_EQ(
        Traced("Erreur ( CScriptManager \\ GetValueWithName ) : Type non supporté par cette fonction !"), 1);
    EXPECT_TRUE(manager->GetValueWithName("yes", &type, &f)); // true reads as 1
    EXPECT_EQ(type, 1u);
    EXPECT_FLOAT_EQ(f, 1.0f);
    EXPECT_FALSE(manager->GetValueWithName(nullptr, &type, &f));
    EXPECT_EQ(lua_gettop(manager->m_LuaState), 0);
}

// A null path is refused with a trace and the earlier path stays in place. No Lua state is needed
// for this.
TEST_F(ManagerTest, RootPathRefusesNull)
{
    manager->SetRootPath("a\\b");
    manager->SetRootPath(nullptr);
    EXPECT_EQ(manager->GetRootPath(), "a\\b");
    EXPECT_EQ(Traced("Erreur ( CScriptManager \\ SetRootPath ) : Argument invalide !"), 1);
}

// ---------------------------------------------------------------- globals from C++

struct GlobalBoolCase
{
    // Becomes the suffix of the generated test name, so it must be unique and hold only letters
    // and digits.
    const char* name;
    const char* value; // Lua expression
    bool expected;
};

class GlobalBool : public ScriptTest, public ::testing::WithParamInterface<GlobalBoolCase>
{
};

// The output starts as the opposite of the expected value, so a getter that returned true without
// writing would fail.
TEST_P(GlobalBool, IsTrueForExactlyOne)
{
    Open();
    ASSERT_TRUE(Run(std::string("v = ") + GetParam().value));
    bool out = !GetParam().expected;
    EXPECT_TRUE(CScriptFunction::GetGlobalBool("v", &out));
    EXPECT_EQ(out, GetParam().expected);
}

// Only a value equal to one is true. 2 is false although Lua itself would treat it as true, the
// text '1' is converted first, and 1.0000001 shows that the comparison has no tolerance.
INSTANTIATE_TEST_SUITE_P(
    Values, GlobalBool,
    ::testing::Values(GlobalBoolCase{"One", "1", true}, GlobalBoolCase{"Two", "2", false},
                      GlobalBoolCase{"TextOne", "'1'", true}, GlobalBoolCase{"True", "1 == 1", true},
                      GlobalBoolCase{"False", "1 == 2", false}, GlobalBoolCase{"Nil", "nil", false},
                      GlobalBoolCase{"AlmostOne", "1.0000001", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptTest, GlobalAccessorsReadAndWrite)
{
    Open();
    float f = -1;
    std::string s = "x";
    EXPECT_TRUE(CScriptFunction::SetGlobalBool("b", true));
    EXPECT_TRUE(CScriptFunction::GetGlobalNumber("b", &f));
    EXPECT_FLOAT_EQ(f, 1.0f);
    // A missing global still reports success and overwrites the output: f goes from 1 to 0.
    EXPECT_TRUE(CScriptFunction::GetGlobalNumber("absent", &f));
    EXPECT_FLOAT_EQ(f, 0.0f);
    EXPECT_TRUE(CScriptFunction::SetGlobalNumber("n", 0.1f));
    EXPECT_TRUE(CScriptFunction::GetGlobalString("n", s));
    // 0.1f has no exact binary form. Widened to Lua's double it is 0.10000000149..., and turning
    // it into text with 16 significant digits makes the difference visible.
    EXPECT_EQ(s, "0.1000000014901161");
    EXPECT_TRUE(CScriptFunction::SetGlobalString("t", "texte"));
    EXPECT_TRUE(CScriptFunction::GetGlobalString("t", s));
    EXPECT_EQ(s, "texte");
    // Writing a null string sets the global to nil, which removes the earlier text.
    EXPECT_TRUE(CScriptFunction::SetGlobalString("t", nullptr));
    EXPECT_EQ(Global("t"), "nil");
    ASSERT_TRUE(Run("tbl = {}"));
    // A table has no text form, so the call succeeds and empties the string, which still held
    // "texte" from the read above.
    EXPECT_TRUE(CScriptFunction::GetGlobalString("tbl", s));
    EXPECT_EQ(s, "");
    EXPECT_EQ(lua_gettop(manager->m_LuaState), 0);
}
} // namespace
