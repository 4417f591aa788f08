/*
 * Turns a line-based text into a CDbScene. BuildDbScene cleans a line, splits it into words and
 * hands both forms to CSourceParser::Statement, which either opens a record or passes the line to
 * the property handler of the record opened last. The handlers write straight into the scene
 * through pointers to its map entries, so a base scene has to be loaded before the first record,
 * and those entries must stay where they are until the end. The first bad line ends the build with
 * a message. After the last line Finish computes the tangents of the TCB keys, which cannot be
 * done key by key.
 */
#include "hdata/DbSceneSource.h"

#include "assets3d/DbUpgrade.h"
#include "hdata/ByteOrderMark.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace
{
// The kind of the record opened last. It decides how a property line is read, since words such as
// ambient, position or flags occur in more than one kind.
enum class ERecord
{
    // No record is open: at the start of the source and after an environnement line. A property
    // line then fails as an unknown statement.
    None,
    Frame,
    Camera,
    Animation,
    Material,
    Light,
};

// Pairs a flag's name in the source with its bit; Flags searches a table of these.
struct CFlagWord
{
    const char* word;
    u32 bit;
};

constexpr CFlagWord kMaterialFlagWords[] = {
    {"opacity", kDbMaterialOpacity}, {"additive", kDbMaterialAdditive}, {"substractive", kDbMaterialSubstractive},
    {"tile", kDbMaterialTile},       {"clamp", kDbMaterialClamp},       {"mirror", kDbMaterialMirror},
    {"mipmap", kDbMaterialMipmap},
};

constexpr CFlagWord kLightFlagWords[] = {
    {"ambient", kDbLightAmbient}, {"directional", kDbLightDirectional}, {"point", kDbLightPoint},
    {"spot", kDbLightSpot},       {"constant", kDbLightConstant},       {"linear", kDbLightLinear},
    {"quadratic", kDbLightQuadratic}, {"ranges", kDbLightRanges},
};

// Reads an unsigned 32-bit number, the whole word or nothing; out is untouched on failure. Flags
// relies on a plain name such as tile being refused here before it looks the name up.
bool ParseWord(const std::string& word, u32& out)
{
    // strtoull accepts a minus sign and wraps the value round instead of failing, so a negative
    // number has to be refused by hand.
    if (word.empty() || word[0] == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 takes the base from the prefix: 0x10 is 16, 010 is octal 8 and 16 is 16.
    const unsigned long long v = std::strtoull(word.c_str(), &end, 0);
    // The end test refuses trailing characters, as in 12x, and words without digits. The range
    // test is needed because the parsed type is wider than 32 bits and the cast below would drop
    // the high bits.
    if (errno != 0 || end != word.c_str() + word.size() || v > 0xFFFFFFFFull)
        return false;
    out = static_cast<u32>(v);
    return true;
}

// Unlike ParseWord and ParseInt, this writes out before the word is judged, so out holds no useful
// value after a failure.
bool ParseFloat(const std::string& word, float& out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    // strtof reports a value out of range, such as 1e50, only through errno and never clears it,
    // so an old error must be reset first.
    errno = 0;
    out = std::strtof(word.c_str(), &end);
    return errno == 0 && end == word.c_str() + word.size();
}

// Reads a signed decimal number. Base 10 is fixed, so 010 is 10 here, whereas ParseWord reads it
// as 8; 12.5 is refused because parsing stops at the point.
bool ParseInt(const std::string& word, i32& out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(word.c_str(), &end, 10);
    // Where long has 64 bits the explicit limits catch a value too large for i32; where it has 32
    // bits errno does.
    if (errno != 0 || end != word.c_str() + word.size() || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<i32>(v);
    return true;
}

// Holds the state between lines: the open record, the names already given and the animations whose
// tangents are still to be computed. It keeps a reference to the scene, which must outlive it.
class CSourceParser
{
public:
    CSourceParser(CDbScene& scene, const std::string& folder) : m_Scene(scene), m_Folder(folder) {}

    // After the last line: the tangents of the TCB keys.
    void Finish()
    {
        for (CDbAnimation* a : m_TcbAnimations)
            ComputeDbAnimationTangents(*a);
    }

    // One line's words; false with `error` set.
    bool Statement(const std::vector<std::string>& w, const std::string& rest, std::string& error)
    {
        // Needs at least one word; BuildDbScene skips lines without any.
        const std::string& s = w[0];
        if (s == "environnement")
        {
            if (w.size() < 2)
                return Fail("environnement takes a key and a value", error);
            // emplace leaves an existing entry alone and reports it, so a repeated key is an error
            // and not a replacement. The value is cut from the raw line, which keeps the spacing
            // between its words.
            if (!m_Scene.environnement.emplace(w[1], Tail(rest, 2)).second)
                return Fail("the environnement key " + w[1] + " is given twice", error);
            // Closes the open record, so a property line after this one does not fall to the
            // record before it.
            m_Record = ERecord::None;
            return true;
        }
        if (s == "base")
            return Base(w, error);
        // Record and property lines come through here, and from then on Base refuses. That matters
        // because the record pointers lead into the scene, which Base would refill or reset.
        m_Started = true;
        // Tested before the record's own properties, so these five words start a new record
        // whichever one is open.
        if (s == "frame" || s == "camera" || s == "animation" || s == "material" || s == "light")
            return Begin(w, error);
        switch (m_Record)
        {
        case ERecord::Frame:
            return FrameProperty(w, error);
        case ERecord::Camera:
            return CameraProperty(w, error);
        case ERecord::Animation:
            return AnimationProperty(w, rest, error);
        case ERecord::Material:
            return MaterialProperty(w, rest, error);
        case ERecord::Light:
            return LightProperty(w, error);
        case ERecord::None:
            break;
        }
        return Fail("unknown statement " + s, error);
    }

private:
    static bool Fail(const std::string& message, std::string& error)
    {
        error = message;
        return false;
    }

    // The line after its first `skip` words, as written.
    static std::string Tail(const std::string& line, int skip)
    {
        std::size_t p = 0;
        for (int i = 0; i <= skip; ++i)
        {
            // Each round finds the start of a word, then its end, and stops at the start of word
            // number skip. For "event 12 door  opens" with skip 2, p goes to event, to 12, then to
            // door, and the result is "door  opens" with both spaces. When the words run out p
            // becomes npos, stays so, and the result is empty.
            p = line.find_first_not_of(" \t", p);
            if (i == skip)
                break;
            p = line.find_first_of(" \t", p);
        }
        if (p == std::string::npos)
            return std::string();
        const std::size_t end = line.find_last_not_of(" \t");
        return line.substr(p, end + 1 - p);
    }

    // Starts a record. A name the base scene holds is replaced by a new
    // record; a name given twice in the source is refused.
    template <class Map> typename Map::mapped_type* Fresh(Map& map, const std::string& kind, const std::string& name)
    {
        // Words contain no line feed, so it separates kind and name without ambiguity; a frame and
        // a camera may share a name. Names from the base are not entered in m_Given, which is why
        // they can be replaced.
        if (!m_Given.insert(kind + '\n' + name).second)
            return nullptr;
        auto& record = map[name];
        // Assigning an empty record clears what a base record of this name held; otherwise
        // properties the source leaves out would keep the base's values.
        record = typename Map::mapped_type();
        return &record;
    }

    // Opens a record and sets the values that differ from an empty record. A handler may use its
    // record pointer without a null test because m_Record changes only after Fresh has succeeded.
    bool Begin(const std::vector<std::string>& w, std::string& error)
    {
        if (w.size() != 2)
            return Fail(w[0] + " takes one name", error);
        const std::string& name = w[1];
        const std::string& kind = w[0];
        const std::string twice = "the " + kind + " " + name + " is given twice";
        if (kind == "frame")
        {
            if (!(m_Frame = Fresh(m_Scene.hierarchy, kind, name)))
                return Fail(twice, error);
            m_Frame->name = name;
            m_Record = ERecord::Frame;
        }
        else if (kind == "camera")
        {
            if (!(m_Camera = Fresh(m_Scene.cameras, kind, name)))
                return Fail(twice, error);
            m_Camera->name = name;
            m_Camera->fieldOfView = 1.0f;
            m_Camera->nearPlane = 1.0f;
            m_Camera->farPlane = 32000.0f;
            m_Record = ERecord::Camera;
        }
        else if (kind == "material")
        {
            if (!(m_Material = Fresh(m_Scene.materials, kind, name)))
                return Fail(twice, error);
            // String 0 is the material's name; the string property cannot reach it, as its index
            // starts at 1.
            m_Material->strings[0] = name;
            m_Material->lastFloat = 1.0f;
            m_Record = ERecord::Material;
        }
        else if (kind == "light")
        {
            if (!(m_Light = Fresh(m_Scene.lights, kind, name)))
                return Fail(twice, error);
            m_Light->name = name;
            m_Record = ERecord::Light;
        }
        else
        {
            // Animation is the remaining case: Statement calls Begin with one of the five record
            // words and nothing else.
            if (!(m_Animation = Fresh(m_Scene.animations, kind, name)))
                return Fail(twice, error);
            m_Animation->name = name;
            m_Record = ERecord::Animation;
        }
        return true;
    }

    // base FILE.db: the scene the source adds to, named from the source's
    // folder; only before every record.
    bool Base(const std::vector<std::string>& w, std::string& error)
    {
        if (w.size() != 2)
            return Fail("base takes one file name", error);
        if (m_Started)
            return Fail("base comes before every record", error);
        // Set here too, so a second base line is refused.
        m_Started = true;
        // A path starting with '/' is used as it stands, others are joined to the folder: folder
        // src and a.db give src/a.db. With no folder given the name is relative to the working
        // directory.
        const std::string path = w[1].front() == '/' || m_Folder.empty() ? w[1] : m_Folder + "/" + w[1];
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return Fail("cannot read the base " + w[1], error);
        try
        {
            m_Scene.Read(in);
        }
        catch (const std::exception& e)
        {
            // The read may have failed halfway, so whatever it put into the scene is discarded. No
            // record pointer exists yet that this could leave dangling.
            m_Scene = CDbScene();
            return Fail("the base " + w[1] + ": " + e.what(), error);
        }
        return true;
    }

    // flags WORD...: the words' bits ORed, a word being a name or a number.
    static bool Flags(const std::vector<std::string>& w, const CFlagWord* words, std::size_t count, u32& out,
                      std::string& error)
    {
        if (w.size() < 2)
            return Fail("flags takes at least one word", error);
        u32 flags = 0;
        for (std::size_t i = 1; i < w.size(); ++i)
        {
            u32 bit = 0;
            // Numbers are tried first and names second, so names and numbers mix freely on a line:
            // flags 0x2 0x600 gives 0x602.
            bool known = ParseWord(w[i], bit);
            for (std::size_t k = 0; k < count && !known; ++k)
                if (w[i] == words[k].word)
                {
                    bit = words[k].bit;
                    known = true;
                }
            if (!known)
                return Fail("unknown flag " + w[i], error);
            flags |= bit;
        }
        // Stored once the whole line is good, and assigned rather than ORed in: a later flags line
        // of the same record replaces an earlier one.
        out = flags;
        return true;
    }

    // The value goes through ParseWord, so a decimal number is accepted as well as the hexadecimal
    // form.
    static bool Colour(const std::vector<std::string>& w, CColor& out, std::string& error)
    {
        u32 v = 0;
        if (w.size() != 2 || !ParseWord(w[1], v))
            return Fail(w[0] + " takes one colour word 0xAARRGGBB", error);
        out = CColor(v);
        return true;
    }

    bool MaterialProperty(const std::vector<std::string>& w, const std::string& rest, std::string& error)
    {
        CDbMaterial& m = *m_Material;
        const std::string& p = w[0];
        if (p == "texture")
        {
            if (w.size() != 2)
                return Fail("texture takes one file name", error);
            // The same slot as "string 2", so the later of the two lines wins. A file name
            // containing spaces has to be given through string, which takes the rest of the line.
            m.strings[2] = w[1];
            return true;
        }
        if (p == "string")
        {
            i32 index = 0;
            if (w.size() < 2 || !ParseInt(w[1], index) || index < 1 || index > 6)
                return Fail("string takes an index 1 to 6 and a text", error);
            m.strings[index] = Tail(rest, 2);
            return true;
        }
        // The order here is the order of the record's colours array; the index found is used for
        // both.
        const char* const colours[] = {"ambient", "diffuse", "emissive", "specular"};
        for (int i = 0; i < 4; ++i)
            if (p == colours[i])
                return Colour(w, m.colours[i], error);
        if (p == "power")
            return Floats(w, 1, 1, &m.firstFloat, error);
        if (p == "transparency")
            return Floats(w, 1, 1, &m.transparency, error);
        if (p == "last")
            return Floats(w, 1, 1, &m.lastFloat, error);
        if (p == "flags")
            return Flags(w, kMaterialFlagWords, std::size(kMaterialFlagWords), m.flags, error);
        return Fail("unknown material property " + p, error);
    }

    bool LightProperty(const std::vector<std::string>& w, std::string& error)
    {
        CDbLight& l = *m_Light;
        bool handled = false;
        // Three outcomes: false is a bad placement line, true with handled is a finished one, and
        // true without handled leaves the word to the light's own properties below.
        if (!Placement(w, l.position, l.rotation, handled, error))
            return false;
        if (handled)
            return true;
        const std::string& p = w[0];
        if (p == "second-name")
        {
            if (w.size() != 2)
                return Fail("second-name takes one name", error);
            l.secondName = w[1];
            return true;
        }
        if (p == "ambient")
            return Colour(w, l.ambient, error);
        if (p == "diffuse")
            return Colour(w, l.diffuse, error);
        if (p == "third")
            return Colour(w, l.thirdColour, error);
        if (p == "floats")
            return Floats(w, 1, 5, l.floats, error);
        if (p == "flags")
            return Flags(w, kLightFlagWords, std::size(kLightFlagWords), l.flags, error);
        return Fail("unknown light property " + p, error);
    }

    // The words after the first `from`, exactly `count` of them, as floats.
    static bool Floats(const std::vector<std::string>& w, std::size_t from, std::size_t count, float* out,
                       std::string& error)
    {
        // from is 1 for a plain property and 2 when a time stands before the values. The message
        // counts the time too: a position-key has from 2 and count 3, needs 5 words in all and
        // reports 4 values.
        if (w.size() != from + count)
            return Fail(w[0] + " takes " + std::to_string(count + from - 1) + " values", error);
        for (std::size_t i = 0; i < count; ++i)
            if (!ParseFloat(w[from + i], out[i]))
                return Fail("bad number " + w[from + i], error);
        return true;
    }

    // Reads the time that leads a key or event line. Callers run it before Floats, so a missing
    // time is reported as such and not as a wrong count.
    static bool Time(const std::vector<std::string>& w, i32& time, std::string& error)
    {
        if (w.size() < 2 || !ParseInt(w[1], time))
            return Fail(w[0] + " needs a whole frame time first", error);
        return true;
    }

    // Shared by frames, cameras and lights. The result tells whether the line was good, handled
    // whether it was a placement line at all; position and rotation change only when all their
    // numbers have parsed.
    bool Placement(const std::vector<std::string>& w, C3DVector& position, CQuaternion& rotation, bool& handled,
                   std::string& error)
    {
        handled = true;
        float f[4];
        if (w[0] == "position")
        {
            if (!Floats(w, 1, 3, f, error))
                return false;
            position = C3DVector(f[0], f[1], f[2]);
            return true;
        }
        if (w[0] == "rotation")
        {
            if (!Floats(w, 1, 4, f, error))
                return false;
            rotation = CQuaternion(f[0], f[1], f[2], f[3]);
            return true;
        }
        handled = false;
        return true;
    }

    bool FrameProperty(const std::vector<std::string>& w, std::string& error)
    {
        bool handled = false;
        if (!Placement(w, m_Frame->position, m_Frame->rotation, handled, error))
            return false;
        if (handled)
            return true;
        if (w[0] == "scale")
            return Floats(w, 1, 1, &m_Frame->scale, error);
        if (w[0] == "parent" || w[0] == "mesh")
        {
            // parent and mesh names are stored as text without a lookup, so a frame may name a
            // parent that comes later in the source.
            if (w.size() != 2)
                return Fail(w[0] + " takes one name", error);
            (w[0] == "parent" ? m_Frame->parentName : m_Frame->meshName) = w[1];
            return true;
        }
        return Fail("unknown frame property " + w[0], error);
    }

    bool CameraProperty(const std::vector<std::string>& w, std::string& error)
    {
        bool handled = false;
        if (!Placement(w, m_Camera->position, m_Camera->rotation, handled, error))
            return false;
        if (handled)
            return true;
        if (w[0] == "fov")
            return Floats(w, 1, 1, &m_Camera->fieldOfView, error);
        if (w[0] == "near")
            return Floats(w, 1, 1, &m_Camera->nearPlane, error);
        if (w[0] == "far")
            return Floats(w, 1, 1, &m_Camera->farPlane, error);
        return Fail("unknown camera property " + w[0], error);
    }

    bool AnimationProperty(const std::vector<std::string>& w, const std::string& rest, std::string& error)
    {
        CDbAnimation& a = *m_Animation;
        const std::string& p = w[0];
        if (p == "frames")
        {
            if (w.size() != 2 || !ParseInt(w[1], a.frameCount))
                return Fail("frames takes a whole number", error);
            return true;
        }
        if (p == "target")
        {
            if (w.size() != 2)
                return Fail("target takes one name", error);
            a.targetName = w[1];
            return true;
        }
        i32 time = 0;
        // Sized for the longest line, spline-rotation-key with its 12 values after the time.
        float f[12] = {};
        if (p == "event")
        {
            if (!Time(w, time, error))
                return false;
            if (w.size() < 3)
                return Fail("event takes a time and a text", error);
            a.events.push_back(CDbEventKey{time, Tail(rest, 2)});
            return true;
        }
        // These linear keys go into lists of their own and may stand beside either spline or tcb
        // keys.
        if (p == "position-key" || p == "scale-key")
        {
            if (!Time(w, time, error) || !Floats(w, 2, 3, f, error))
                return false;
            const C3DVector v(f[0], f[1], f[2]);
            if (p == "position-key")
                a.positions.push_back(CDbPositionKey{time, v});
            else
                a.scales.push_back(CDbScaleKey{time, v});
            return true;
        }
        if (p == "rotation-key")
        {
            if (!Time(w, time, error) || !Floats(w, 2, 4, f, error))
                return false;
            a.rotations.push_back(CDbRotationKey{time, CQuaternion(f[0], f[1], f[2], f[3])});
            return true;
        }
        if (p == "tcb-position-key" || p == "tcb-scale-key" || p == "tcb-rotation-key")
        {
            // The three parameters follow the key's value, so this is also the index of the first:
            // a rotation has its value in f[0] to f[3] and tension, continuity and bias in f[4] to
            // f[6]; a position or scale has them in f[3] to f[5].
            const std::size_t values = p == "tcb-rotation-key" ? 4 : 3;
            if (!Time(w, time, error) || !Floats(w, 2, values + 3, f, error))
                return false;
            // Both kinds of key go into the same tcb lists, and Finish computes tangents for a
            // whole animation, which does not fit keys that bring their own. This test and the one
            // for spline keys below keep the two apart in whichever order they come.
            if (m_SplineAnimations.count(&a))
                return Fail("an animation takes spline keys or tcb keys, not both", error);
            // A set, so an animation with many TCB keys is still computed once in Finish.
            m_TcbAnimations.insert(&a);
            CDbTcbParams params;
            params.tension = f[values];
            params.continuity = f[values + 1];
            params.bias = f[values + 2];
            if (p == "tcb-rotation-key")
            {
                CDbTcbRotationKey k;
                k.time = time;
                k.value = CQuaternion(f[0], f[1], f[2], f[3]);
                k.params = params;
                a.tcbRotations.push_back(k);
            }
            else if (p == "tcb-position-key")
            {
                CDbTcbPositionKey k;
                k.time = time;
                k.value = C3DVector(f[0], f[1], f[2]);
                k.params = params;
                a.tcbPositions.push_back(k);
            }
            else
            {
                CDbTcbScaleKey k;
                k.time = time;
                k.value = C3DVector(f[0], f[1], f[2]);
                k.params = params;
                a.tcbScales.push_back(k);
            }
            return true;
        }
        if ((p == "spline-position-key" || p == "spline-rotation-key") && m_TcbAnimations.count(&a))
            return Fail("an animation takes spline keys or tcb keys, not both", error);
        // Marked before the numbers are parsed; that does no harm, as a bad number ends the build.
        if (p == "spline-position-key" || p == "spline-rotation-key")
            m_SplineAnimations.insert(&a);
        if (p == "spline-position-key")
        {
            if (!Time(w, time, error) || !Floats(w, 2, 9, f, error))
                return false;
            CDbTcbPositionKey k;
            k.time = time;
            k.value = C3DVector(f[0], f[1], f[2]);
            // The nine values are three vectors in a row: the key's position, its incoming tangent
            // and its outgoing one.
            k.inTangent = C3DVector(f[3], f[4], f[5]);
            k.outTangent = C3DVector(f[6], f[7], f[8]);
            a.tcbPositions.push_back(k);
            return true;
        }
        if (p == "spline-rotation-key")
        {
            if (!Time(w, time, error) || !Floats(w, 2, 12, f, error))
                return false;
            CDbTcbRotationKey k;
            k.time = time;
            k.value = CQuaternion(f[0], f[1], f[2], f[3]);
            // Four values each again: the key's rotation, then the incoming and the outgoing
            // control.
            k.inTangent = CQuaternion(f[4], f[5], f[6], f[7]);
            k.outTangent = CQuaternion(f[8], f[9], f[10], f[11]);
            a.tcbRotations.push_back(k);
            return true;
        }
        return Fail("unknown animation property " + p, error);
    }

    // Not owned; BuildDbScene's caller holds the scene.
    CDbScene& m_Scene;
    std::string m_Folder;
    bool m_Started = false;          // a statement other than base was read
    std::set<std::string> m_Given;   // kind, line feed, name: the records of the source
    // Animations with TCB keys, whose tangents Finish computes. The pointers lead into the scene's
    // animation map and must hold until then.
    std::set<CDbAnimation*> m_TcbAnimations;
    // Animations whose keys carry their own tangents; kept to refuse TCB keys in them, and not
    // used by Finish.
    std::set<CDbAnimation*> m_SplineAnimations;
    ERecord m_Record = ERecord::None;
    // These five point at the record last opened of each kind, inside the scene's maps; m_Record
    // tells which one is current, and the others may still point at earlier records.
    CDbMaterial* m_Material = nullptr;
    CDbLight* m_Light = nullptr;
    CDbNode* m_Frame = nullptr;
    CDbCamera* m_Camera = nullptr;
    CDbAnimation* m_Animation = nullptr;
};
} // namespace

// What the scene held before is dropped. After a failure it keeps whatever the lines before the
// bad one put there, without computed tangents, so it is of use only when the result is true.
bool BuildDbScene(std::istream& source, CDbScene& scene, std::string& error, const std::string& folder)
{
    scene = CDbScene();
    CSourceParser parser(scene, folder);
    std::string line;
    for (int number = 1; std::getline(source, line); ++number)
    {
        // getline removes the line feed alone; without this a file with CR LF line ends would
        // carry the carriage return into texts taken by Tail.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A byte order mark would otherwise stick to the first word and make it an unknown
        // statement.
        if (number == 1)
            line.erase(0, ByteOrderMarkLength(line));
        const std::size_t hash = line.find('#');
        // The cut comes before the words and the rest of the line are taken, so a '#' also ends
        // names and free texts and cannot be part of them.
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        std::string message;
        // The line goes along with its words because free texts need their original spacing, which
        // the split loses.
        if (!parser.Statement(w, line, message))
        {
            error = "line " + std::to_string(number) + ": " + message;
            return false;
        }
    }
    parser.Finish();
    return true;
}
