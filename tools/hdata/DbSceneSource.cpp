#include "hdata/DbSceneSource.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace
{
enum class ERecord
{
    None,
    Frame,
    Camera,
    Animation,
};

bool ParseFloat(const std::string& word, float& out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtof(word.c_str(), &end);
    return errno == 0 && end == word.c_str() + word.size();
}

bool ParseInt(const std::string& word, i32& out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(word.c_str(), &end, 10);
    if (errno != 0 || end != word.c_str() + word.size() || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<i32>(v);
    return true;
}

class CSourceParser
{
public:
    explicit CSourceParser(CDbScene& scene) : m_Scene(scene) {}

    // One line's words; false with `error` set.
    bool Statement(const std::vector<std::string>& w, const std::string& rest, std::string& error)
    {
        const std::string& s = w[0];
        if (s == "environnement")
        {
            if (w.size() < 2)
                return Fail("environnement takes a key and a value", error);
            if (!m_Scene.environnement.emplace(w[1], Tail(rest, 2)).second)
                return Fail("the environnement key " + w[1] + " is given twice", error);
            m_Record = ERecord::None;
            return true;
        }
        if (s == "frame" || s == "camera" || s == "animation")
            return Begin(w, error);
        switch (m_Record)
        {
        case ERecord::Frame:
            return FrameProperty(w, error);
        case ERecord::Camera:
            return CameraProperty(w, error);
        case ERecord::Animation:
            return AnimationProperty(w, rest, error);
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

    bool Begin(const std::vector<std::string>& w, std::string& error)
    {
        if (w.size() != 2)
            return Fail(w[0] + " takes one name", error);
        const std::string& name = w[1];
        bool added = false;
        if (w[0] == "frame")
        {
            auto [it, inserted] = m_Scene.hierarchy.try_emplace(name);
            it->second.name = name;
            m_Frame = &it->second;
            m_Record = ERecord::Frame;
            added = inserted;
        }
        else if (w[0] == "camera")
        {
            auto [it, inserted] = m_Scene.cameras.try_emplace(name);
            it->second.name = name;
            it->second.fieldOfView = 1.0f;
            it->second.nearPlane = 1.0f;
            it->second.farPlane = 32000.0f;
            m_Camera = &it->second;
            m_Record = ERecord::Camera;
            added = inserted;
        }
        else
        {
            auto [it, inserted] = m_Scene.animations.try_emplace(name);
            it->second.name = name;
            m_Animation = &it->second;
            m_Record = ERecord::Animation;
            added = inserted;
        }
        if (!added)
            return Fail("the " + w[0] + " " + name + " is given twice", error);
        return true;
    }

    // The words after the first `from`, exactly `count` of them, as floats.
    static bool Floats(const std::vector<std::string>& w, std::size_t from, std::size_t count, float* out,
                       std::string& error)
    {
        if (w.size() != from + count)
            return Fail(w[0] + " takes " + std::to_string(count + from - 1) + " values", error);
        for (std::size_t i = 0; i < count; ++i)
            if (!ParseFloat(w[from + i], out[i]))
                return Fail("bad number " + w[from + i], error);
        return true;
    }

    static bool Time(const std::vector<std::string>& w, i32& time, std::string& error)
    {
        if (w.size() < 2 || !ParseInt(w[1], time))
            return Fail(w[0] + " needs a whole frame time first", error);
        return true;
    }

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
        float f[12];
        if (p == "event")
        {
            if (!Time(w, time, error))
                return false;
            if (w.size() < 3)
                return Fail("event takes a time and a text", error);
            a.events.push_back(CDbEventKey{time, Tail(rest, 2)});
            return true;
        }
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
        if (p == "spline-position-key")
        {
            if (!Time(w, time, error) || !Floats(w, 2, 9, f, error))
                return false;
            CDbTcbPositionKey k;
            k.time = time;
            k.value = C3DVector(f[0], f[1], f[2]);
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
            k.inTangent = CQuaternion(f[4], f[5], f[6], f[7]);
            k.outTangent = CQuaternion(f[8], f[9], f[10], f[11]);
            a.tcbRotations.push_back(k);
            return true;
        }
        return Fail("unknown animation property " + p, error);
    }

    CDbScene& m_Scene;
    ERecord m_Record = ERecord::None;
    CDbNode* m_Frame = nullptr;
    CDbCamera* m_Camera = nullptr;
    CDbAnimation* m_Animation = nullptr;
};
} // namespace

bool BuildDbScene(std::istream& source, CDbScene& scene, std::string& error)
{
    scene = CDbScene();
    CSourceParser parser(scene);
    std::string line;
    for (int number = 1; std::getline(source, line); ++number)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        std::string message;
        if (!parser.Statement(w, line, message))
        {
            error = "line " + std::to_string(number) + ": " + message;
            return false;
        }
    }
    return true;
}
