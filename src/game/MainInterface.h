#pragma once
// The in-game interface: the permanent interface that the engine keeps
// beside the screens' interfaces. Declared here with what the game's start
// calls of it (its reference size, the camera projection); its widgets, the
// inventory bar, the dialogue areas and its commands belong to the in-game
// interface and are not built yet: it shows nothing.
#include "game/GameModule.h"

#include <string>

class CSoundManagerEx;

class CMainInterface : public CModuleInterface
{
public:
    // The reference size the interface is designed for (1024 by 768).
    CMainInterface(int width, int height) : CModuleInterface(width, height) {}

    // Stores the screen size and points the engine's main camera at it:
    // projection centre (width / 2, height / 2), clip rectangle (0, 0) to
    // (width - 1, height - 1), field of view 0.4222222 pi (76 degrees) with
    // the viewport width, height, width, height.
    void InitCameraProjection(int width, int height);

    int m_ProjectionWidth = 0;
    int m_ProjectionHeight = 0;

    // ---- dialogue (MainInterfaceDialog.cpp)
    // The dialogue proposes its subjects: the choice list of the subjects
    // not flagged 2, told ones (or flagged 4) as inactive links.
    void ShowSubjects();
    // The dialogue goes on to its current retort: plays its voice and, with
    // subtitles, shows its line in the speaker's colour.
    void PlayCurrentRetort();
    // Plays the voice of a text id on `soundManager`; false when the id has
    // no sound file, there is no manager, or neither the file nor the
    // fallback voice plays. Sets the in-dialogue flag first.
    bool PlayRetortVoice(i32 textId, CSoundManagerEx* soundManager);
    // The player's skip: stops the voice once (nothing while a stop is
    // under way or while the cursor shows) and clears the subtitle.
    void StopRetortVoice();

    CSoundManagerEx* m_VoiceSoundManager = nullptr; // not owned
    u8 m_VoiceStopping = 0;
    u8 m_CursorShown = 0;
};

// The voice file of a retort whose text entry names `soundFile`:
// "wav\Blabla.wav" for exactly "BLABLA.WAV", else "OGG\" + file + ".ogg".
std::string RetortVoicePath(const std::string& soundFile);
// Appends one choice-list line ("@" active, "_" told) for `id` with `text`
// to `list`, unless the whole line would take the list past 1024 bytes
// (then false and the list is unchanged).
bool AppendChoiceEntry(std::string& list, bool told, i32 id, const char* text);
