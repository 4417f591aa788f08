#pragma once
// Levels and decors, as far as the engine core finds its current scene and
// owns what it loaded: a level holds decors by name and at most one current
// decor, a decor holds scenes by name and at most one current scene. Reading
// level files, activation and the decor's sounds come with the level work.
#include "host/Types.h"

#include <map>
#include <string>

class CDecor;
class CScene;
class CSoundManagerEx;

class CLevel
{
public:
    CLevel() = default;
    virtual ~CLevel();

    CLevel(const CLevel&) = delete;
    CLevel& operator=(const CLevel&) = delete;

    void SetNames(const char* name, const char* fileName);
    // False, with no message, when the name exists; the level owns the decor.
    bool AddDecor(const char* name, CDecor* decor);
    // Deletes every decor; no current decor afterwards.
    void Destroy();

    CDecor* GetCurDecorPtr() const;
    // The current decor's current scene; null without a current decor.
    CScene* GetCurScenePtr() const;
    const std::string& GetName() const { return m_Name; }
    const std::string& GetFileName() const { return m_FileName; }
    // Null when there is no current decor (or scene); empty when unnamed.
    const char* GetCurDecorName() const;
    const char* GetCurSceneName() const;

    std::map<std::string, CDecor*> m_Decors; // owned
    std::map<std::string, CDecor*>::iterator m_CurDecor = m_Decors.end();
    u8 m_HasCurDecor = 0;
    std::string m_FileName;
    std::string m_Name;
};

class CDecor
{
public:
    CDecor() = default;
    virtual ~CDecor();

    CDecor(const CDecor&) = delete;
    CDecor& operator=(const CDecor&) = delete;

    // An existing name is traced and refused; the decor owns the scene.
    bool AddScene(const char* name, CScene* scene);
    // Deletes every scene; no current scene afterwards.
    void Destroy();
    // The current scene, or a trace and null.
    CScene* GetCurScenePtr() const;
    // Advances the decor's sounds to the engine time read afresh; loaders
    // call it between long reads so that sound keeps playing.
    void UpdateSounds();
    const std::string& GetName() const { return m_Name; }

    CLevel* m_Level = nullptr;
    std::map<std::string, CScene*> m_Scenes; // owned
    std::map<std::string, CScene*>::iterator m_CurScene = m_Scenes.end();
    u8 m_HasCurScene = 0;
    CSoundManagerEx* m_SoundManager = nullptr;
    std::string m_Name;
};
