#include "hdata/LevelSource.h"

#include "media/sound/Sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <strings.h>

// ---------------------------------------------------------------- building

namespace
{
class Builder
{
public:
    explicit Builder(std::vector<u8>& file) : m_File(file) {}

    bool Level(const JsonValue& level, std::string& error)
    {
        m_Place = "the level";
        const JsonValue* decors = nullptr;
        if (!Object(level) || !Known(level, {"name", "decors"}, "a level") || !Text(level, "name") ||
            !(decors = List(level, "decors")))
            return Failed(error);
        m_LevelName = Get(level, "name")->text;
        Name(m_LevelName);
        U32(static_cast<u32>(decors->items.size()));
        for (std::size_t d = 0; d < decors->items.size(); ++d)
        {
            m_Place = "decor " + std::to_string(d + 1);
            if (!Decor(decors->items[d]))
                return Failed(error);
        }
        return ZoneTargets(error);
    }

private:
    // A zone's target, kept to be checked once every decor is known.
    struct ZoneTarget
    {
        std::string place, decor, scene, item, targetDecor, targetScene;
        bool travel;
    };
    // The name of `names` that equals `name` without regard to ASCII case,
    // or "" (the engine compares decor and scene names exactly: this is
    // only the hint of what was meant).
    static std::string SpeltOtherwise(const std::set<std::string>& names, const std::string& name)
    {
        for (const std::string& n : names)
            if (strcasecmp(n.c_str(), name.c_str()) == 0)
                return n;
        return "";
    }
    static std::string MeantHint(const std::string& other)
    {
        return other.empty() ? "" : " (did you mean \"" + other + "\"? names are compared exactly)";
    }
    // A zone's click changes the scene within the current level: the decor
    // it names must be one of this level's, and the scene one of that
    // decor's, both spelt exactly as the engine looks them up. Not checked:
    // a zone with neither (it only notifies the scene's script) and the
    // isolated zone's mark "unknow" (any case, as the zone reads it).
    bool ZoneTargets(std::string& error)
    {
        std::set<std::string> decors;
        for (const auto& [decor, scenes] : m_Scenes)
            decors.insert(decor);
        for (const ZoneTarget& z : m_Zones)
        {
            if ((z.targetDecor.empty() && z.targetScene.empty()) ||
                strcasecmp(z.targetScene.c_str(), "unknow") == 0)
                continue;
            const std::string what = z.place + ": the " + (z.travel ? "travel" : "zone") + " \"" + z.item +
                                     "\" of scene \"" + z.scene + "\" in decor \"" + z.decor + "\" leads to ";
            const auto decor = m_Scenes.find(z.targetDecor);
            if (decor == m_Scenes.end())
            {
                error = what + "decor \"" + z.targetDecor + "\", which level \"" + m_LevelName +
                        "\" does not have" + MeantHint(SpeltOtherwise(decors, z.targetDecor));
                return false;
            }
            if (decor->second.count(z.targetScene))
                continue;
            error = what + "scene \"" + z.targetScene + "\", which decor \"" + z.targetDecor +
                    "\" does not have" + MeantHint(SpeltOtherwise(decor->second, z.targetScene));
            return false;
        }
        return true;
    }
    bool Failed(std::string& error)
    {
        error = m_Place + ": " + m_Error;
        return false;
    }
    bool Fail(const std::string& what)
    {
        if (m_Error.empty())
            m_Error = what;
        return false;
    }
    // Puts the place of a failure found further in before its message.
    bool Within(const std::string& place)
    {
        m_Error = place + ": " + m_Error;
        return false;
    }
    bool Object(const JsonValue& v)
    {
        return v.type == JsonValue::Type::Object || Fail("an object expected");
    }
    // Refuses a member the game does not read: a misspelt or stray field
    // would otherwise be dropped without a word. `what` names the object.
    bool Known(const JsonValue& v, const std::vector<std::string>& keys, const std::string& what)
    {
        for (const std::string& key : v.keys)
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
            {
                std::string list;
                for (const std::string& k : keys)
                    list += (list.empty() ? "" : ", ") + k;
                return Fail("\"" + key + "\" is no field of " + what + " (" + list + ")");
            }
        return true;
    }
    const JsonValue* Get(const JsonValue& v, const char* key) { return v.Find(key); }
    bool Text(const JsonValue& v, const char* key)
    {
        const JsonValue* m = v.Find(key);
        if (!m || m->type != JsonValue::Type::String)
            return Fail(std::string("\"") + key + "\" must be a string");
        if (m->text.size() >= 65536)
            return Fail(std::string("\"") + key + "\" is longer than 65,535 bytes");
        return true;
    }
    const JsonValue* List(const JsonValue& v, const char* key)
    {
        const JsonValue* m = v.Find(key);
        if (!m || m->type != JsonValue::Type::Array)
        {
            Fail(std::string("\"") + key + "\" must be an array");
            return nullptr;
        }
        return m;
    }
    // A whole number of 32 bits (signed or not, as the field is).
    bool Whole(const JsonValue& v, const char* key, i64 low, i64 high, i64& out)
    {
        const JsonValue* m = v.Find(key);
        if (!m || m->type != JsonValue::Type::Number || m->number != std::floor(m->number) ||
            m->number < low || m->number > high)
            return Fail(std::string("\"") + key + "\" must be a whole number from " + std::to_string(low) +
                        " to " + std::to_string(high));
        out = static_cast<i64>(m->number);
        return true;
    }
    void U32(u32 v)
    {
        for (int i = 0; i < 4; ++i)
            m_File.push_back(static_cast<u8>(v >> (8 * i)));
    }
    void F32(float f)
    {
        u32 raw = 0;
        std::memcpy(&raw, &f, 4);
        U32(raw);
    }
    void Name(const std::string& s)
    {
        U32(static_cast<u32>(s.size()));
        m_File.insert(m_File.end(), s.begin(), s.end());
    }
    bool Ambiance(const JsonValue* list)
    {
        if (!list)
            return false;
        U32(static_cast<u32>(list->items.size()));
        for (std::size_t i = 0; i < list->items.size(); ++i)
        {
            const JsonValue& s = list->items[i];
            if (!Object(s) ||
                !Known(s, {"name", "volume", "panning", "pitch", "probability", "delay"}, "an ambiance sound") ||
                !Text(s, "name"))
                return Within("ambiance sound " + std::to_string(i + 1));
            if (s.Find("name")->text.size() >= 240)
                return Fail("ambiance sound " + std::to_string(i + 1) +
                            ": names of 240 bytes or more are refused");
            Name(s.Find("name")->text);
            // Volume, panning and pitch outside what a sound takes are
            // ignored by the game (the sound keeps its own).
            const struct
            {
                const char* key;
                i64 low, high;
            } fields[] = {{"volume", 0, static_cast<i64>(CSound::kMaxVolume)},
                          {"panning", -CSound::kMaxPan, CSound::kMaxPan},
                          {"pitch", -CSound::kMaxSemitones, CSound::kMaxSemitones},
                          {"probability", INT32_MIN, INT32_MAX},
                          {"delay", INT32_MIN, INT32_MAX}};
            for (const auto& field : fields)
            {
                i64 value = 0;
                if (!Whole(s, field.key, field.low, field.high, value))
                    return Within("ambiance sound " + std::to_string(i + 1));
                U32(static_cast<u32>(static_cast<i32>(value)));
            }
        }
        return true;
    }
    static int HexDigit(char c)
    {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    }
    // The kinds whose records level-build writes from named fields, the
    // fields in record order under the names level-dump shows them by: a
    // text (an i32 length, then the bytes), a byte, a 32-bit float, or an
    // array of `count` floats (a quad is 4 arrays of 3). Fields marked
    // `travel` follow only when the record's "travel" byte is not 0.
    enum class FieldType
    {
        Text,
        Byte,
        Float,
        Floats,
        Quad
    };
    struct FieldSpec
    {
        const char* key;
        FieldType type;
        u32 count = 0;
        bool travel = false;
    };
    struct FieldKind
    {
        const char* kind;
        std::vector<FieldSpec> fields;
    };
    static const FieldKind* FindFieldKind(const std::string& kind)
    {
        using T = FieldType;
        static const FieldKind kinds[] = {
            {"CWarpItem", {{"itemName", T::Text}, {"panorama", T::Text}}},
            {"CFixedViewItem", {{"itemName", T::Text}, {"picture", T::Text}, {"kept", T::Text}}},
            {"CViewItem",
             {{"itemName", T::Text},
              {"rotation", T::Floats, 4},
              {"position", T::Floats, 3},
              {"fieldOfView", T::Float}}},
            {"CZoneItem",
             {{"itemName", T::Text},
              {"quad", T::Quad},
              {"decor", T::Text},
              {"scene", T::Text},
              {"view", T::Text},
              {"travel", T::Byte},
              {"travelVideo", T::Text, 0, true},
              {"travelView", T::Text, 0, true}}},
        };
        for (const FieldKind& k : kinds)
            if (kind == k.kind)
                return &k;
        return nullptr;
    }
    // A sprite item's record from the fields its describer gives: strings as
    // an i32 length and the bytes, flags as one byte, numbers of 32 bits.
    bool SpriteFields(const JsonValue& item, std::vector<u8>& out)
    {
        auto put32 = [&](u32 v)
        {
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<u8>(v >> (8 * i)));
        };
        auto text = [&](const JsonValue& v, const char* key)
        {
            if (!Text(v, key))
                return false;
            const std::string& t = v.Find(key)->text;
            put32(static_cast<u32>(t.size()));
            out.insert(out.end(), t.begin(), t.end());
            return true;
        };
        auto flag = [&](const JsonValue& v, const char* key)
        {
            const JsonValue* m = v.Find(key);
            if (!m || m->type != JsonValue::Type::Bool)
                return Fail(std::string("\"") + key + "\" must be true or false");
            out.push_back(m->boolean ? 1 : 0);
            return true;
        };
        auto whole = [&](const JsonValue& v, const char* key, i64 low, i64 high)
        {
            i64 value = 0;
            if (!Whole(v, key, low, high, value))
                return false;
            put32(static_cast<u32>(value));
            return true;
        };
        auto number = [&](const JsonValue& v, const char* key)
        {
            const JsonValue* m = v.Find(key);
            if (!m || m->type != JsonValue::Type::Number)
                return Fail(std::string("\"") + key + "\" must be a number");
            const float f = static_cast<float>(m->number);
            u32 raw = 0;
            std::memcpy(&raw, &f, 4);
            put32(raw);
            return true;
        };
        const JsonValue* animations = List(item, "animations");
        if (!text(item, "itemName") || !text(item, "picture") || !animations)
            return false;
        static const std::vector<std::string> kAnimationFields = {
            "name",      "default",  "start",     "loop",     "end",         "startFirst",
            "startLast", "loopFirst", "loopLast", "loopCount", "endFirst",   "endLast",
            "notifyStart", "notifyLoop", "notifyEnd", "sounds", "transitions"};
        put32(static_cast<u32>(animations->items.size()));
        if (!flag(item, "interactive") || !whole(item, "behaviour", 0, UINT32_MAX))
            return false;
        for (std::size_t i = 0; i < animations->items.size(); ++i)
        {
            const JsonValue& a = animations->items[i];
            const std::string place = "animation " + std::to_string(i + 1);
            if (!Object(a) || !Known(a, kAnimationFields, "an animation") || !text(a, "name"))
                return Within(place);
            for (const char* key : {"default", "start", "loop", "end"})
                if (!flag(a, key))
                    return Within(place);
            for (const char* key : {"startFirst", "startLast", "loopFirst", "loopLast"})
                if (!whole(a, key, 0, UINT32_MAX))
                    return Within(place);
            if (!whole(a, "loopCount", INT32_MIN, UINT32_MAX))
                return Within(place);
            for (const char* key : {"endFirst", "endLast"})
                if (!whole(a, key, 0, UINT32_MAX))
                    return Within(place);
            for (const char* key : {"notifyStart", "notifyLoop", "notifyEnd"})
                if (!flag(a, key))
                    return Within(place);
            const JsonValue* sounds = a.Find("sounds");
            if (!sounds || !Object(*sounds) ||
                !Known(*sounds, {"volume", "pitch", "chance", "minDistance", "maxDistance", "interval", "names"},
                       "an animation's sounds"))
                return Within(place + ": \"sounds\"");
            if (!whole(*sounds, "volume", 0, static_cast<i64>(CSound::kMaxVolume)) ||
                !whole(*sounds, "pitch", -CSound::kMaxSemitones, CSound::kMaxSemitones) ||
                !whole(*sounds, "chance", INT32_MIN, INT32_MAX))
                return Within(place);
            if (!number(*sounds, "minDistance") || !number(*sounds, "maxDistance") ||
                !whole(*sounds, "interval", INT32_MIN, INT32_MAX))
                return Within(place);
            const JsonValue* names = List(*sounds, "names");
            if (!names)
                return Within(place);
            put32(static_cast<u32>(names->items.size()));
            for (const JsonValue& n : names->items)
            {
                if (n.type != JsonValue::Type::String || n.text.size() >= 65536)
                    return Fail(place + ": a sound name must be a string shorter than 65,536 bytes");
                put32(static_cast<u32>(n.text.size()));
                out.insert(out.end(), n.text.begin(), n.text.end());
            }
            const JsonValue* transitions = List(a, "transitions");
            if (!transitions)
                return Within(place);
            put32(static_cast<u32>(transitions->items.size()));
            for (const JsonValue& t : transitions->items)
                if (!Object(t) || !Known(t, {"target", "probability", "interval"}, "a transition") ||
                    !text(t, "target") || !whole(t, "probability", 0, UINT32_MAX) ||
                    !whole(t, "interval", 0, UINT32_MAX))
                    return Within(place);
        }
        if (!text(item, "defaultAnimation"))
            return false;
        // The item starts with this animation, or without one ("": nothing
        // is drawn until a script plays one); a name that is not among its
        // animations would leave it undrawn without a word.
        const std::string& first = item.Find("defaultAnimation")->text;
        std::string names;
        for (const JsonValue& a : animations->items)
        {
            const std::string& name = a.Find("name")->text;
            if (name == first)
                return true;
            names += (names.empty() ? "" : ", ") + name;
        }
        return first.empty() ||
               Fail("\"defaultAnimation\" \"" + first + "\" is none of the item's animations (" +
                    (names.empty() ? std::string("it has none") : names) + ")");
    }
    static void PutF32(std::vector<u8>& record, double value)
    {
        const float f = static_cast<float>(value);
        u32 raw = 0;
        std::memcpy(&raw, &f, 4);
        for (int i = 0; i < 4; ++i)
            record.push_back(static_cast<u8>(raw >> (8 * i)));
    }
    // `count` numbers of the array `v` into the record.
    bool PutFloats(const JsonValue& v, const char* key, u32 count, std::vector<u8>& record)
    {
        if (v.type != JsonValue::Type::Array || v.items.size() != count)
            return Fail(std::string("\"") + key + "\" must be an array of " + std::to_string(count) +
                        " numbers");
        for (const JsonValue& n : v.items)
        {
            if (n.type != JsonValue::Type::Number)
                return Fail(std::string("\"") + key + "\" must be an array of " + std::to_string(count) +
                            " numbers");
            PutF32(record, n.number);
        }
        return true;
    }
    bool PutFields(const JsonValue& item, const FieldKind& kind, std::vector<u8>& record)
    {
        bool travel = false;
        for (const FieldSpec& field : kind.fields)
        {
            if (field.travel && !travel)
                continue;
            const JsonValue* v = item.Find(field.key);
            switch (field.type)
            {
            case FieldType::Text:
            {
                if (!Text(item, field.key))
                    return false;
                const std::string& text = v->text;
                for (int i = 0; i < 4; ++i)
                    record.push_back(static_cast<u8>(text.size() >> (8 * i)));
                record.insert(record.end(), text.begin(), text.end());
                break;
            }
            case FieldType::Byte:
            {
                i64 value = 0;
                if (!Whole(item, field.key, 0, 255, value))
                    return false;
                record.push_back(static_cast<u8>(value));
                travel = value != 0;
                break;
            }
            case FieldType::Float:
                if (!v || v->type != JsonValue::Type::Number)
                    return Fail(std::string("\"") + field.key + "\" must be a number");
                PutF32(record, v->number);
                break;
            case FieldType::Floats:
                if (!v || !PutFloats(*v, field.key, field.count, record))
                    return Fail(std::string("\"") + field.key + "\" must be an array of " +
                                std::to_string(field.count) + " numbers");
                break;
            case FieldType::Quad:
                if (!v || v->type != JsonValue::Type::Array || v->items.size() != 4)
                    return Fail(std::string("\"") + field.key + "\" must be an array of 4 corners");
                for (const JsonValue& corner : v->items)
                    if (!PutFloats(corner, field.key, 3, record))
                        return Fail(std::string("\"") + field.key + "\" must be an array of 4 corners");
                break;
            }
        }
        return true;
    }
    // The fields an item may have: its kind's named fields, or its raw
    // "record", or "skipped" for a kind no loader knows.
    static std::vector<std::string> ItemFields(const JsonValue& item, const FieldKind* fields)
    {
        std::vector<std::string> keys = {"kind", "name", "recordLength"};
        const std::string& kind = item.Find("kind")->text;
        if (item.Find("record"))
            keys.push_back("record");
        else if (kind == "CSpwItem")
            keys.insert(keys.end(),
                        {"itemName", "picture", "animations", "interactive", "behaviour", "defaultAnimation"});
        else if (fields)
        {
            // Fields marked `travel` are read only after a travel byte not 0.
            const JsonValue* travel = item.Find("travel");
            const bool travelling = travel && travel->type == JsonValue::Type::Number && travel->number != 0;
            for (const FieldSpec& field : fields->fields)
                if (!field.travel || travelling)
                    keys.push_back(field.key);
        }
        else
            keys.push_back("skipped");
        return keys;
    }
    bool Item(const JsonValue& item)
    {
        if (!Object(item) || !Text(item, "kind") || !Text(item, "name"))
            return false;
        std::vector<u8> record;
        const std::string& kind = item.Find("kind")->text;
        const FieldKind* fields = FindFieldKind(kind);
        // A kind the engine has no loader for is written only where the
        // source says so: with its raw "record", or marked "skipped" as
        // level-dump shows such an item. A misspelt kind would otherwise
        // be lost in the game without a word.
        const JsonValue* skipped = item.Find("skipped");
        if (!fields && kind != "CSpwItem" && !item.Find("record") &&
            !(skipped && skipped->type == JsonValue::Type::Bool && skipped->boolean))
            return Fail("item \"" + item.Find("name")->text + "\" of scene \"" + m_SceneName +
                        "\" in decor \"" + m_DecorName + "\" has the unknown kind \"" + kind +
                        "\" (CFixedViewItem, CSpwItem, CViewItem, CWarpItem or CZoneItem; another kind needs "
                        "\"record\" or \"skipped\": true)");
        if (!Known(item, ItemFields(item, fields), "a " + kind + (item.Find("record") ? " given as a record" : "")))
            return false;
        if (item.Find("kind")->text == "CSpwItem" && !item.Find("record"))
        {
            if (!SpriteFields(item, record))
                return Within("item \"" + item.Find("name")->text + "\"");
        }
        else if (fields && !item.Find("record"))
        {
            if (!PutFields(item, *fields, record))
                return false;
            if (kind == "CZoneItem")
            {
                const JsonValue* travel = item.Find("travel");
                m_Zones.push_back({m_Place, m_DecorName, m_SceneName, item.Find("name")->text,
                                   item.Find("decor")->text, item.Find("scene")->text,
                                   travel && travel->number != 0});
            }
        }
        else if (const JsonValue* hex = item.Find("record"))
        {
            if (hex->type != JsonValue::Type::String || hex->text.size() % 2 != 0)
                return Fail("\"record\" must be a string of hex digit pairs");
            for (std::size_t i = 0; i < hex->text.size(); i += 2)
            {
                const int hi = HexDigit(hex->text[i]);
                const int lo = HexDigit(hex->text[i + 1]);
                if (hi < 0 || lo < 0)
                    return Fail("\"record\" must be a string of hex digit pairs");
                record.push_back(static_cast<u8>(hi * 16 + lo));
            }
        }
        if (item.Find("recordLength"))
        {
            i64 length = 0;
            if (!Whole(item, "recordLength", 0, UINT32_MAX, length))
                return false;
            if (static_cast<u64>(length) != record.size())
                return Fail("\"recordLength\" " + std::to_string(length) + " differs from the " +
                            std::to_string(record.size()) + " bytes of \"record\"");
        }
        if (!SceneOrder(item))
            return false;
        Name(item.Find("name")->text);
        Name(item.Find("kind")->text);
        U32(static_cast<u32>(record.size()));
        m_File.insert(m_File.end(), record.begin(), record.end());
        return true;
    }
    // The scene builds its items in their order: a zone or a sprite takes
    // the scene's panorama or fixed view, built before it, or is not built
    // at all (the game traces "pas de warp ou de vue fixe pour la zone" and
    // the zone is dead). The scene files its views by their entry's name,
    // one a name (the last), and finds its other items by their item name,
    // the first of a name: another of the name is never reached. The entry
    // names of the other items, and items of a kind no loader reads (never
    // built), may repeat.
    bool SceneOrder(const JsonValue& item)
    {
        const std::string& kind = item.Find("kind")->text;
        const std::string& name = item.Find("name")->text;
        if (kind == "CWarpItem" || kind == "CFixedViewItem")
            m_SceneHasView = true;
        else if ((kind == "CZoneItem" || kind == "CSpwItem") && !m_SceneHasView)
            return Fail("the " + std::string(kind == "CZoneItem" ? "zone" : "sprite") + " \"" + name +
                        "\" comes before a CWarpItem or CFixedViewItem of its scene: the game builds it only "
                        "after the scene's panorama or fixed view, and leaves it out otherwise");
        if (kind == "CViewItem" && !m_SceneViewNames.insert(name).second)
            return Fail("a second view named \"" + name + "\" in scene \"" + m_SceneName +
                        "\": the game keeps only the last");
        const JsonValue* itemName = item.Find("itemName");
        if (kind != "CViewItem" && itemName && itemName->type == JsonValue::Type::String &&
            !m_SceneItemNames.insert(itemName->text).second)
            return Fail("a second item of the item name \"" + itemName->text + "\" in scene \"" + m_SceneName +
                        "\": the game finds only the first");
        return true;
    }
    bool Scene(const JsonValue& scene)
    {
        i64 type = 0;
        const JsonValue* items = nullptr;
        if (!Object(scene) ||
            !Known(scene, {"name", "type", "script", "volume", "ambiance", "items"}, "a scene") ||
            !Text(scene, "name") || !Text(scene, "script") || !Whole(scene, "type", 0, UINT32_MAX, type) ||
            !(items = List(scene, "items")))
            return false;
        // Any other type makes a scene that is never drawn while its zones
        // and sprites still act.
        if (type > 2)
            return Fail("\"type\" " + std::to_string(type) +
                        " is no scene type: 0 (a panorama), 1 (no ambiance, not drawn) or 2 (a fixed view or "
                        "a camera's view)");
        const JsonValue* volume = scene.Find("volume");
        if (!volume || volume->type != JsonValue::Type::Number)
            return Fail("\"volume\" must be a number");
        // A volume is a percentage; the game takes one below 0 as 0.
        if (volume->number > CSound::kMaxVolume)
            return Fail("\"volume\" " + volume->text + " is above " +
                        std::to_string(static_cast<int>(CSound::kMaxVolume)) +
                        ", the loudest volume (a percentage)");
        const JsonValue* ambiance = scene.Find("ambiance");
        if (type == 1 && ambiance)
            return Fail("a scene of type 1 has no \"ambiance\"");
        if (type != 1 && !ambiance)
            return Fail("\"ambiance\" must be an array");
        U32(static_cast<u32>(type));
        m_SceneName = scene.Find("name")->text;
        // The decor takes no second scene of a name: the whole level fails.
        if (!m_Scenes[m_DecorName].insert(m_SceneName).second)
            return Fail("a second scene named \"" + m_SceneName + "\" in decor \"" + m_DecorName +
                        "\": the game reads no level with one");
        m_SceneHasView = false;
        m_SceneViewNames.clear();
        m_SceneItemNames.clear();
        Name(scene.Find("name")->text);
        Name(scene.Find("script")->text);
        F32(static_cast<float>(volume->number));
        U32(static_cast<u32>(items->items.size()));
        for (std::size_t i = 0; i < items->items.size(); ++i)
            if (!Item(items->items[i]))
                return Within("item " + std::to_string(i + 1));
        return type == 1 || Ambiance(List(scene, "ambiance"));
    }
    bool Decor(const JsonValue& decor)
    {
        const JsonValue* scenes = nullptr;
        const JsonValue* ambiance = nullptr;
        if (!Object(decor) || !Known(decor, {"name", "frames", "ambiance", "scenes"}, "a decor") ||
            !Text(decor, "name") || !Text(decor, "frames") || !(scenes = List(decor, "scenes")) ||
            !(ambiance = List(decor, "ambiance")))
            return false;
        Name(decor.Find("name")->text);
        m_DecorName = decor.Find("name")->text;
        // The level takes no second decor of a name: the whole level fails.
        if (!m_Scenes.emplace(m_DecorName, std::set<std::string>()).second)
            return Fail("a second decor named \"" + m_DecorName + "\": the game reads no level with one");
        U32(static_cast<u32>(scenes->items.size()));
        for (std::size_t s = 0; s < scenes->items.size(); ++s)
        {
            const std::string place = m_Place;
            m_Place += ", scene " + std::to_string(s + 1);
            if (!Scene(scenes->items[s]))
                return false;
            m_Place = place;
        }
        if (!Ambiance(ambiance))
            return false;
        Name(decor.Find("frames")->text);
        return true;
    }

    std::vector<u8>& m_File;
    std::string m_Place;
    std::string m_Error;
    std::string m_LevelName, m_DecorName, m_SceneName;
    // The scene being built: whether its panorama or fixed view has come,
    // the entry names of its views and the item names of its other items
    // so far.
    bool m_SceneHasView = false;
    std::set<std::string> m_SceneViewNames, m_SceneItemNames;
    std::map<std::string, std::set<std::string>> m_Scenes; // decor -> its scenes, as spelt
    std::vector<ZoneTarget> m_Zones;
};
} // namespace

bool BuildLevel(const JsonValue& source, std::vector<u8>& file, std::string& error)
{
    file.clear();
    return Builder(file).Level(source, error);
}
