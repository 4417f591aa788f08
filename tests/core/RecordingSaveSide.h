/*
 * Stands in for the script side of a save or load, so that a test can set up the game's state, run
 * the code under test and compare the containers or the log afterwards. Getters and setters work
 * on maps by name, and arrays pass through the open file as tagged records that the private
 * readers and writers handle. KeepGlobals and ReleaseGlobals bracket a load: the first copies the
 * four maps, the second puts them back or drops the copy. The inventory and the log are outside
 * that copy. Public flags make chosen calls fail.
 */
#pragma once
// A save script side that keeps the globals, arrays and inventory in plain
// containers and logs every change a load applies. Its arrays are written
// the way the scripts' array writer does it, in "n", "s" and "t" records:
// "t", the name as "s", the element count as "n", each element as "n".
#include "core/SaveFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

class RecordingSaveSide : public CSaveScriptSide
{
public:
    bool GetGlobalNumber(const char* name, float& value) override
    {
        // Looked up with find, since operator[] would add the missing name and spoil a later
        // comparison of the maps.
        auto it = numbers.find(name);
        value = it == numbers.end() ? 0.0f : it->second;
        return reachable;
    }
    bool GetGlobalString(const char* name, std::string& value) override
    {
        auto it = strings.find(name);
        value = it == strings.end() ? std::string() : it->second;
        return reachable;
    }
    bool GetGlobalBool(const char* name, bool& value) override
    {
        auto it = bools.find(name);
        value = it != bools.end() && it->second;
        return reachable;
    }
    bool SetGlobalNumber(const char* name, float value) override
    {
        // Logged and stored whatever reachable says: the flag changes the answer, not the effect.
        log.push_back(std::string("number ") + name);
        numbers[name] = value;
        return reachable;
    }
    bool SetGlobalString(const char* name, const char* value) override
    {
        log.push_back(std::string("string ") + name);
        strings[name] = value;
        return reachable;
    }
    bool SetGlobalBool(const char* name, bool value) override
    {
        log.push_back(std::string("bool ") + name);
        bools[name] = value;
        return reachable;
    }
    bool SaveGlobalArray(std::FILE* file, const char* name) override
    {
        auto it = arrays.find(name);
        if (!arrays_available || it == arrays.end())
            return false;
        // An array "v" holding 1 and 2 takes 22 bytes: 1 for "t", 6 for the name, 5 for the count
        // 2 and 5 for each element.
        std::fputc('t', file);
        WriteString(file, name);
        WriteNumber(file, static_cast<float>(it->second.size()));
        for (float v : it->second)
            WriteNumber(file, v);
        return true;
    }
    bool LoadGlobalArray(std::FILE* file) override
    {
        std::string name;
        float count = 0.0f;
        // The negated comparison also refuses a NaN count, which would pass a plain "count < 0"
        // test. The upper bound keeps the cast to int below in range.
        if (std::fgetc(file) != 't' || !ReadString(file, name) || !ReadNumber(file, count) ||
            !(count >= 0.0f) || count > 1e6f)
            return false;
        // Elements gather in a local vector, so a record cut half way leaves both the array map
        // and the log untouched.
        std::vector<float> values;
        for (int i = 0; i < static_cast<int>(count); ++i)
        {
            float v = 0.0f;
            if (!ReadNumber(file, v))
                return false;
            values.push_back(v);
        }
        log.push_back("array " + name);
        arrays[name] = values;
        return true;
    }
    bool KeepGlobals() override
    {
        if (refuseKeep)
            return false;
        kept = Globals{numbers, strings, bools, arrays};
        return true;
    }
    void ReleaseGlobals(bool restore) override
    {
        // Without restore the loaded values stand; either way the copy is emptied, so a second
        // restore would clear the maps.
        if (restore)
        {
            numbers = kept.numbers;
            strings = kept.strings;
            bools = kept.bools;
            arrays = kept.arrays;
        }
        kept = Globals{};
    }
    const char* GetInventoryItemName(bool first) override
    {
        if (first)
            cursor = 0;
        // The pointer belongs to the stored string, so it holds only until the inventory changes.
        // At the end the cursor stays put and further calls keep giving null.
        return cursor < inventory.size() ? inventory[cursor++].c_str() : nullptr;
    }
    void ClearInventory() override
    {
        log.push_back("clear inventory");
        inventory.clear();
    }
    bool AddInventoryItem(const char* name) override
    {
        // Logged before the check, so a refused item still shows in the log.
        log.push_back(std::string("add ") + name);
        if (!known.empty() && !known.count(name))
            return false;
        inventory.push_back(name);
        return true;
    }

    std::map<std::string, float> numbers;
    std::map<std::string, std::string> strings;
    std::map<std::string, bool> bools;
    std::map<std::string, std::vector<float>> arrays;
    std::vector<std::string> inventory;
    std::set<std::string> known; // items AddInventoryItem accepts; empty: any
    std::vector<std::string> log;
    bool reachable = true;
    // Read by SaveGlobalArray alone; loading an array ignores it.
    bool arrays_available = true;
    // KeepGlobals fails, as the script state's copy at its memory cap.
    bool refuseKeep = false;

private:
    struct Globals
    {
        std::map<std::string, float> numbers;
        std::map<std::string, std::string> strings;
        std::map<std::string, bool> bools;
        std::map<std::string, std::vector<float>> arrays;
    };
    Globals kept;

    static void WriteNumber(std::FILE* file, float v)
    {
        std::fputc('n', file);
        std::fwrite(&v, 4, 1, file);
    }
    static void WriteString(std::FILE* file, const std::string& s)
    {
        std::fputc('s', file);
        const u32 n = static_cast<u32>(s.size());
        std::fwrite(&n, 4, 1, file);
        std::fwrite(s.data(), 1, s.size(), file);
    }
    static bool ReadNumber(std::FILE* file, float& v)
    {
        return std::fgetc(file) == 'n' && std::fread(&v, 4, 1, file) == 1;
    }
    // As the scripts' reader: the first kSaveArrayStringMax bytes, the rest
    // passed over.
    static bool ReadString(std::FILE* file, std::string& s)
    {
        u32 n = 0;
        if (std::fgetc(file) != 's' || std::fread(&n, 4, 1, file) != 1)
            return false;
        const u32 kept = std::min(n, kSaveArrayStringMax);
        s.assign(kept, '\0');
        // Seeking past the end of a file can succeed, so a string cut in its skipped part may show
        // only when the next record is read.
        return std::fread(s.data(), 1, kept, file) == kept &&
               std::fseek(file, static_cast<long>(n - kept), SEEK_CUR) == 0;
    }
    std::size_t cursor = 0;
};
