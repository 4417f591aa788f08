/*
 * Looks up the FileVersion string in a file's version resource through the Windows version API and
 * hands the caller a terminated malloc'd copy, freeing the resource block on success and failure
 * alike.
 */
#include "media/ddraw/FileVersionText.h"

#include "host/FileVersion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

EFileVersionText ReadFileVersionText(const char* file, char** text)
{
    *text = nullptr;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(file, &handle);
    if (size == 0)
        return EFileVersionText::NoResource;
    void* block = std::malloc(size);
    if (!block)
        return EFileVersionText::NoMemory;
    void* translation = nullptr;
    void* version = nullptr;
    UINT length = 0;
    bool read = GetFileVersionInfoA(file, handle, size, block) &&
                VerQueryValueA(block, "\\VarFileInfo\\Translation", &translation, &length) && translation &&
                length >= 4;
    if (read)
    {
        u16 words[2];
        std::memcpy(words, translation, sizeof words);
        char subBlock[64];
        // The first translation's language and code page name the string table in hex: 0x0409 and
        // 0x04B0 give \StringFileInfo\040904b0\FileVersion.
        std::snprintf(subBlock, sizeof subBlock, "\\StringFileInfo\\%4.4x%4.4x\\FileVersion", words[0], words[1]);
        read = VerQueryValueA(block, subBlock, &version, &length) && version;
    }
    if (!read)
    {
        std::free(block);
        return EFileVersionText::Unreadable;
    }
    // The text's own length bounds the copy: the block holds nothing more.
    const std::size_t n = strnlen(static_cast<const char*>(version), length ? length : size);
    // One byte more than the text, since strnlen may stop at its bound without meeting a
    // terminator.
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy)
    {
        std::memcpy(copy, version, n);
        copy[n] = '\0';
    }
    // version points into block, so the block can go only after the copy.
    std::free(block);
    if (!copy)
        return EFileVersionText::NoMemory;
    *text = copy;
    return EFileVersionText::Read;
}
