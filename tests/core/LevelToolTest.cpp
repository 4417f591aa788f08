// hdata level-build and level-dump: a source built and dumped back through
// the engine's readers against the expected JSON, damaged files, and the
// sources that level-build refuses.
#include "core/CoreTestUtil.h"
#include "hdata/Hdata.h"

#include <sstream>

namespace
{
// Three tests rest on this text: one compares its dump with kDump, one edits exact pieces of it
// before building, and the damaged files are cut from its built bytes at fixed offsets. A change
// here has to be carried into kDump, the searched strings and the offsets. It mixes the forms an
// item can take: named fields, a raw hex record with its length (the 44 digits of "Door" are the
// 22 bytes stated), and a raw record of a kind without a loader. "Menu" has no ambiance because a
// scene of type 1 may not carry one.
const char* const kSource = R"({
  "name": "Village",
  "decors": [
    {"name": "Rue", "frames": "Rue",
     "ambiance": [{"name": "Wind.WAV", "volume": 100, "panning": 0, "pitch": 0, "probability": 100, "delay": 0}],
     "scenes": [
       {"name": "Menu", "type": 1, "script": "", "volume": 50, "items": [
          {"kind": "CWarpItem", "name": "M", "itemName": "Menu", "panorama": ""},
          {"kind": "CSpwItem", "name": "Door", "record": "01000000440000000000000000010200000000000000", "recordLength": 22}]},
       {"name": "Warp_1", "type": 0, "script": "Scp\\Warp_1.scp", "volume": -3.5,
        "ambiance": [{"name": "Rain.wav", "volume": 90, "panning": -10, "pitch": 5, "probability": 30, "delay": 2}],
        "items": [
          {"kind": "CWarpItem", "name": "W", "itemName": "Hall", "panorama": "Pano\\hall.jp6"},
          {"kind": "CFlareItem", "name": "Odd", "record": "ffff"},
          {"kind": "CSpwItem", "name": "Bird", "itemName": "Bird", "picture": "spw\\AbXc.spw", "interactive": false,
           "behaviour": 0, "animations": [
             {"name": "idle", "default": true, "start": false, "loop": true, "end": false, "startFirst": 0,
              "startLast": 0, "loopFirst": 0, "loopLast": 3, "loopCount": -1, "endFirst": 0, "endLast": 0,
              "notifyStart": false, "notifyLoop": true, "notifyEnd": false,
              "sounds": {"volume": 100, "pitch": 0, "chance": 50, "minDistance": 10, "maxDistance": 500.5,
                         "interval": -1, "names": ["a.wav"]},
              "transitions": [{"target": "d_wave", "probability": 30, "interval": 250}]}],
           "defaultAnimation": "idle"}]}
     ]}
  ]
}
)";

// As the engine holds it, but for the sounds' names, spelt as the file
// spells them (the engine plays them by their lower-case names): the
// negative volume 0, the unknown kind skipped, the records by their fields.
const char* const kDump = R"({
  "name": "Village",
  "decors": [
    {
      "name": "Rue",
      "frames": "Rue",
      "ambiance": [
        {
          "name": "Wind.WAV",
          "volume": 100,
          "panning": 0,
          "pitch": 0,
          "probability": 100,
          "delay": 0
        }
      ],
      "scenes": [
        {
          "name": "Menu",
          "type": 1,
          "script": "",
          "volume": 50,
          "items": [
            {
              "kind": "CWarpItem",
              "name": "M",
              "recordLength": 12,
              "itemName": "Menu",
              "panorama": ""
            },
            {
              "kind": "CSpwItem",
              "name": "Door",
              "recordLength": 22,
              "itemName": "D",
              "picture": "",
              "interactive": true,
              "behaviour": 2,
              "animations": [],
              "defaultAnimation": ""
            }
          ]
        },
        {
          "name": "Warp_1",
          "type": 0,
          "script": "Scp\\Warp_1.scp",
          "volume": 0,
          "ambiance": [
            {
              "name": "Rain.wav",
              "volume": 90,
              "panning": -10,
              "pitch": 5,
              "probability": 30,
              "delay": 2
            }
          ],
          "items": [
            {
              "kind": "CWarpItem",
              "name": "W",
              "recordLength": 25,
              "itemName": "Hall",
              "panorama": "Pano\\hall.jp6"
            },
            {
              "kind": "CFlareItem",
              "name": "Odd",
              "skipped": true
            },
            {
              "kind": "CSpwItem",
              "name": "Bird",
              "recordLength": 143,
              "itemName": "Bird",
              "picture": "spw\\AbXc.spw",
              "interactive": false,
              "behaviour": 0,
              "animations": [
                {
                  "name": "idle",
                  "default": true,
                  "start": false,
                  "loop": true,
                  "end": false,
                  "startFirst": 0,
                  "startLast": 0,
                  "loopFirst": 0,
                  "loopLast": 3,
                  "loopCount": -1,
                  "endFirst": 0,
                  "endLast": 0,
                  "notifyStart": false,
                  "notifyLoop": true,
                  "notifyEnd": false,
                  "sounds": {
                    "volume": 100,
                    "pitch": 0,
                    "chance": 50,
                    "minDistance": 10,
                    "maxDistance": 500.5,
                    "interval": -1,
                    "names": [
                      "a.wav"
                    ]
                  },
                  "transitions": [
                    {
                      "target": "d_wave",
                      "probability": 30,
                      "interval": 250
                    }
                  ]
                }
              ],
              "defaultAnimation": "idle"
            }
          ]
        }
      ]
    }
  ]
}
)";

// Runs the tool inside the test process, with its files under the root that CoreTest provides. A
// test writes a source, builds it, dumps the result and looks at the two streams after a call. Run
// empties both streams first, so they hold the output of the latest call; what is needed from an
// earlier one has to be copied or written to a file before the next.
class LevelToolTest : public CoreTest
{
protected:
    // The loaders are kept by CItem itself and would outlive the fixture. Clearing them keeps what
    // one test's run registered from reaching the next test in the same process. The base TearDown
    // has to be called by hand because this override replaces it.
    void TearDown() override
    {
        CItem::ClearLoaders();
        CoreTest::TearDown();
    }
    // Hands the arguments to the tool as main would receive them and returns its exit status: 0
    // for success, 1 for the failures tested here. The vector is taken by value because the
    // program name is inserted in front, so a call with "level-dump" and a path reaches RunHdata
    // as three arguments.
    int Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "hdata");
        std::vector<const char*> argv;
        // The pointers refer to the strings inside args, so they are collected after the
        // insertion, which may move those strings, and args stays unchanged until RunHdata
        // returns.
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        // The streams append, so text left from an earlier call would stand in front of the new
        // text and break the exact comparisons.
        out.str("");
        err.str("");
        return RunHdata(static_cast<int>(argv.size()), argv.data(), out, err);
    }
    // level-dump puts the path it was given in front of its errors, so the tests build the
    // expected line with this same call.
    std::string Path(const std::string& name) const { return (root / name).string(); }
    void Write(const std::string& name, const std::string& content)
    {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the next Run opens it. Binary mode and the string's own length keep line
        // ends and zero bytes as they are, which matters for the levels that are cut and written
        // back.
        std::ofstream(root / name, std::ios::binary) << content;
    }
    // Reads the whole file unchanged, white space included. A file that cannot be opened gives an
    // empty string, so two missing files would compare equal; the tests therefore assert that the
    // build succeeded before they call this.
    std::string Bytes(const std::string& name) const
    {
        std::ifstream in(root / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::ostringstream out, err;
};

// Compares the dump with kDump character by character, then checks that a dump is itself accepted
// as a source. The second round compares no bytes, because the skipped item comes back as a mark
// without its record; the next test does so on a source without such an item.
TEST_F(LevelToolTest, ABuiltLevelDumpsAsTheEngineReadsIt)
{
    Write("village.json", kSource);
    ASSERT_EQ(Run({"level-build", Path("village.json"), Path("village.lvl")}), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    ASSERT_EQ(Run({"level-dump", Path("village.lvl")}), 0) << err.str();
    // The record lengths in kDump follow from the fields: a string takes a 4-byte length and its
    // characters, a number 4 bytes, a flag 1. The panorama "W" gives 4 + 4 for "Hall" and 4 + 13
    // for its path, 25 in all. "Bird" gives 8 for its item name, 16 for its picture, 1 + 4 for
    // interactive and behaviour, 4 for the animation count, 102 for its one animation and 8 for
    // the default animation, 143 in all.
    EXPECT_EQ(out.str(), kDump);
    // The dump is a source again: what it holds builds the same bytes,
    // but for the skipped item, whose record it does not show.
    Write("again.json", out.str());
    EXPECT_EQ(Run({"level-build", Path("again.json"), Path("again.lvl")}), 0) << err.str();
    ASSERT_EQ(Run({"level-dump", Path("again.lvl")}), 0) << err.str();
    // kSource gives "Warp_1" a volume of -3.5, which the first dump shows as 0. The second level
    // was built from that 0, and it has to come back unchanged. No other volume in the expected
    // dump is 0, so the text can match that scene alone.
    EXPECT_NE(out.str().find("\"volume\": 0,"), std::string::npos);
}

// A level whose sounds' names hold capitals (as the sample's "Snd\\wind.wav"
// does), dumped then built again: the same bytes.
TEST_F(LevelToolTest, ADumpBuildsTheSameBytesAsItsSource)
{
    // The texts searched for have to match kSource to the character, indents included. An
    // assertion goes before each edit because string::replace and string::erase throw
    // std::out_of_range when given npos; a changed kSource is then reported as a failed check.
    std::string source = kSource;
    // Less what the dump cannot give back: the negative volume, the kind
    // without a loader.
    const std::string negative = "\"volume\": -3.5";
    // Starts with the line break before the item, so erasing it removes the whole line with its
    // comma. The panorama before it keeps its own comma and the sprite follows directly, which
    // leaves valid JSON.
    const std::string odd = "\n          {\"kind\": \"CFlareItem\", \"name\": \"Odd\", \"record\": \"ffff\"},";
    ASSERT_NE(source.find(negative), std::string::npos);
    source.replace(source.find(negative), negative.size(), "\"volume\": 35");
    ASSERT_NE(source.find(odd), std::string::npos);
    source.erase(source.find(odd), odd.size());
    const std::string sounds = "\"names\": [\"a.wav\"]";
    ASSERT_NE(source.find(sounds), std::string::npos);
    // The four backslashes here are two in the JSON text and one in the name written to the level.
    // The capitals matter: a reader that lowered them would change the bytes built from the dump.
    source.replace(source.find(sounds), sounds.size(), "\"names\": [\"Snd\\\\Bird.WAV\"]");
    Write("village.json", source);
    ASSERT_EQ(Run({"level-build", Path("village.json"), Path("village.lvl")}), 0) << err.str();
    ASSERT_EQ(Run({"level-dump", Path("village.lvl")}), 0) << err.str();
    for (const char* name : {"\"Wind.WAV\"", "\"Rain.wav\"", "\"Snd\\\\Bird.WAV\""})
        EXPECT_NE(out.str().find(name), std::string::npos) << name << "\n" << out.str();
    // The dump has to be saved before the next Run, which empties out.
    Write("again.json", out.str());
    ASSERT_EQ(Run({"level-build", Path("again.json"), Path("again.lvl")}), 0) << err.str();
    // Compares whole files, so a field that the dump rounds or leaves out shows up here even when
    // its text looks right.
    EXPECT_EQ(Bytes("again.lvl"), Bytes("village.lvl"));
}

// One damaged file and the error it must give: either the level built from kSource and cut short,
// or a few bytes written directly.
struct DamagedDump
{
    // Becomes part of the test's name, so it has to be unique in the list and keep to letters,
    // digits and underscores, as GoogleTest requires.
    const char* label;
    // Has to stay below the size of the built level: substr would otherwise return the file whole,
    // and the dump would succeed.
    std::size_t keep; // bytes of the built level kept; 0: the bytes below
    // Turned into a string as a C string, so it ends at its first zero byte and cannot hold one.
    const char* bytes;
    const char* line; // what follows "FILE: "
};

class LevelDumpDamagedTest : public LevelToolTest, public ::testing::WithParamInterface<DamagedDump>
{
};

// The dump has to fail as a whole: status 1, nothing on standard output and one error line that
// begins with the path. A dump printed piece by piece would leave half a JSON text behind before
// it met the damage.
TEST_P(LevelDumpDamagedTest, OneLineWithTheInnermostTraceAndNothingOnStdout)
{
    Write("village.json", kSource);
    ASSERT_EQ(Run({"level-build", Path("village.json"), Path("village.lvl")}), 0);
    const std::string content =
        GetParam().keep ? Bytes("village.lvl").substr(0, GetParam().keep) : std::string(GetParam().bytes);
    Write("damaged.lvl", content);
    EXPECT_EQ(Run({"level-dump", Path("damaged.lvl")}), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), Path("damaged.lvl") + ": " + GetParam().line + "\n");
}

// The numbers in brackets come from the files. "garbage" starts with the bytes 67 61 72 62, which
// as a little-endian length are 0x62726167, or 1651663207, far more than the 7 bytes there. The 2
// and the 3 match the scenes of "Rue" and the items of "Warp_1", with the file ending too early to
// hold them. The offsets 60 and 182 fit kSource as it stands: text added or removed before them
// moves the cut and may change the message. The empty file fails at the first string read.
INSTANTIATE_TEST_SUITE_P(
    Files, LevelDumpDamagedTest,
    ::testing::Values(DamagedDump{"CutInTheScenes", 60, "",
                                  "Erreur( CDecor \\ Create ) : Nombre d'enregistrements invalide (2) !"},
                      DamagedDump{"CutInAnItemHeader", 182, "",
                                  "Erreur( CScene \\ Create ) : Nombre d'enregistrements invalide (3) !"},
                      DamagedDump{"NotALevel", 0, "garbage",
                                  "Erreur( CLevel \\ Create ) : Longueur de nom invalide (1651663207) !"},
                      DamagedDump{"Empty", 0, "", "Erreur( CLevel \\ Create ) : Erreur lecture de chaine !"}),
    [](const ::testing::TestParamInfo<DamagedDump>& info) { return std::string(info.param.label); });

// The panorama's record goes through the engine's own reader: a string
// longer than the record is refused there.
TEST_F(LevelToolTest, APanoramaRecordIsReadByThePanoramaReader)
{
    // The record is 5 bytes: a little-endian length of 255 and one character, so the item name
    // claims 255 bytes where 1 is left. level-build accepts the raw record without checking its
    // fields, which is how such an item gets into a level.
    Write("pano.json", R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
        {"name": "S", "type": 0, "script": "", "volume": 1, "ambiance": [],
         "items": [{"kind": "CWarpItem", "name": "W", "record": "ff00000041"}]}]}]})");
    ASSERT_EQ(Run({"level-build", Path("pano.json"), Path("pano.lvl")}), 0) << err.str();
    // The refused record is left out, stepped over by its length.
    EXPECT_EQ(Run({"level-dump", Path("pano.lvl")}), 0) << err.str();
    // The line break straight after the 5, with no comma, shows that the length is the item's last
    // member; the fields of a readable panorama would follow it.
    EXPECT_NE(out.str().find("\"recordLength\": 5\n"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("itemName"), std::string::npos) << "no fields of a refused record";
}

// The view, fixed-view and zone records written from named fields are read
// back by the panorama library's own loaders into the same fields; a zone
// without travel has no travel texts. The zones lead to decors of the level.
TEST_F(LevelToolTest, NamedFieldsOfViewsAndZonesAreReadBackByTheirLoaders)
{
    // The fractions 0.5 and 1.25 are exact in binary floating point, so they can be dumped as they
    // were written. The fixed view stands before the zones because a zone ahead of its panorama or
    // fixed view is refused. "Hall" and "Road" hold just the empty scenes that the two zones name;
    // without them the build would refuse the zones.
    Write("views.json", R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
        {"name": "S", "type": 2, "script": "", "volume": 1, "ambiance": [], "items": [
          {"kind": "CViewItem", "name": "V", "itemName": "Cam", "rotation": [0, 0.5, 0, 1],
           "position": [1, 2, -3], "fieldOfView": 1.25},
          {"kind": "CFixedViewItem", "name": "F", "itemName": "Desk", "picture": "Pic\\desk.jpg", "kept": ""},
          {"kind": "CZoneItem", "name": "Z1", "itemName": "ToHall",
           "quad": [[-1, 1, 2], [1, 1, 2], [1, -1, 2], [-1, -1, 2]],
           "decor": "Hall", "scene": "Hall_1", "view": "", "travel": 0},
          {"kind": "CZoneItem", "name": "Z2", "itemName": "Out",
           "quad": [[0, 0, 1], [0.5, 0, 1], [0.5, 0.5, 1], [0, 0.5, 1]],
           "decor": "Road", "scene": "Road_1", "view": "Cam", "travel": 1,
           "travelVideo": "Vid\\walk.avi", "travelView": "Cam"}]}]},
      {"name": "Hall", "frames": "", "ambiance": [], "scenes": [
        {"name": "Hall_1", "type": 0, "script": "", "volume": 1, "ambiance": [], "items": []}]},
      {"name": "Road", "frames": "", "ambiance": [], "scenes": [
        {"name": "Road_1", "type": 0, "script": "", "volume": 1, "ambiance": [], "items": []}]}]})");
    ASSERT_EQ(Run({"level-build", Path("views.json"), Path("views.lvl")}), 0) << err.str();
    ASSERT_EQ(Run({"level-dump", Path("views.lvl")}), 0) << err.str();
    const std::string dump = out.str();
    // Looked for without the dump's line breaks and indents.
    std::string compact;
    // Spaces inside strings go as well, which does not affect the search, since none of the string
    // values looked for holds one.
    for (char c : dump)
        if (c != ' ' && c != '\n')
            compact += c;
    // The last entry is the length of the view's record: 4 + 3 for "Cam", 16 for the rotation, 12
    // for the position and 4 for the field of view make 39. The loop takes its entries by value
    // because it strips their spaces, as was done to the dump.
    for (std::string field :
         {"\"rotation\": [0, 0.5, 0, 1]", "\"position\": [1, 2, -3]", "\"fieldOfView\": 1.25",
          "\"picture\": \"Pic\\\\desk.jpg\"", "\"kept\": \"\"", "\"scene\": \"Hall_1\"", "\"travel\": 0",
          "\"travelVideo\": \"Vid\\\\walk.avi\"", "\"travelView\": \"Cam\"", "\"recordLength\": 39"})
    {
        std::erase(field, ' ');
        EXPECT_NE(compact.find(field), std::string::npos) << field << "\n" << dump;
    }
    // Equal first and last positions mean one occurrence at most, and the loop above has already
    // looked for one. A dump that gave "Z1" a travel video, even an empty one, would fail here.
    EXPECT_EQ(dump.find("travelVideo"), dump.rfind("travelVideo")) << "only the travelling zone has one";
    // The dump builds the same bytes again.
    Write("again.json", dump);
    ASSERT_EQ(Run({"level-build", Path("again.json"), Path("again.lvl")}), 0) << err.str();
    // This also covers what the list above leaves out, such as the zones' corners: a value read
    // wrongly would be dumped wrongly and built into other bytes.
    EXPECT_EQ(Bytes("again.lvl"), Bytes("views.lvl"));
}

// A file that is not there is reported in the tool's own words, not by the engine's "Erreur" trace
// that the damaged files give. The status, the empty output and the path in front are the same as
// for those.
TEST_F(LevelToolTest, AMissingFileCannotBeOpened)
{
    EXPECT_EQ(Run({"level-dump", Path("none.lvl")}), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), Path("none.lvl") + ": cannot open the level\n");
}

struct BadSource
{
    const char* label;
    // A std::string, not a pointer as in DamagedDump, because some rows are put together at run
    // time by SpriteSource.
    std::string source;
    // The test searches for this text within the error output, so a row may give the place, the
    // reason or both. It has to be specific enough that a refusal for another reason does not
    // contain it.
    const char* error;
};

// A level of one fixed view holding a sprite of one animation "Lie", with
// the sounds (an object's members) and default animation given.
std::string SpriteSource(const std::string& sounds, const std::string& defaultAnimation)
{
    // The fixed view comes first so that the sprite passes the order check, which makes the sprite
    // item 2 in the expected messages. Both arguments are pasted in unescaped: sounds has to be a
    // list of JSON members without the braces, and defaultAnimation a name without quotes or
    // backslashes. A row changes one argument and keeps the other at kSounds or "Lie", so that its
    // own change is what the message names.
    return R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
        {"name": "S", "type": 2, "script": "", "volume": 1, "ambiance": [],
         "items": [{"kind": "CFixedViewItem", "name": "F", "itemName": "F", "picture": "", "kept": ""},
                   {"kind": "CSpwItem", "name": "K", "itemName": "K", "picture": "Spr\\k.spr",
                    "interactive": true, "behaviour": 0, "animations": [
           {"name": "Lie", "default": true, "start": false, "loop": true, "end": false, "startFirst": 0,
            "startLast": 0, "loopFirst": 0, "loopLast": 0, "loopCount": -1, "endFirst": 0, "endLast": 0,
            "notifyStart": false, "notifyLoop": false, "notifyEnd": false,
            "sounds": {)" + sounds + R"(},
            "transitions": []}],
                    "defaultAnimation": ")" + defaultAnimation + R"("}]}]}]})";
}
// Volume and pitch lie within the accepted ranges, and there are no sound files. The list has no
// comma at its end, so a row that adds a member has to begin with one, as the row with "loud"
// does.
const char* const kSounds =
    R"("volume": 0, "pitch": 0, "chance": 0, "minDistance": 0, "maxDistance": 0, "interval": 0, "names": [])";

class LevelBuildRefusesTest : public LevelToolTest, public ::testing::WithParamInterface<BadSource>
{
};

// Besides the status and the message, checks that no level file is left behind, since a
// half-written one could later be taken for a finished level.
TEST_P(LevelBuildRefusesTest, NamesThePlaceAndWritesNothing)
{
    Write("bad.json", GetParam().source);
    EXPECT_EQ(Run({"level-build", Path("bad.json"), Path("bad.lvl")}), 1);
    EXPECT_NE(err.str().find(GetParam().error), std::string::npos) << err.str();
    EXPECT_FALSE(std::filesystem::exists(root / "bad.lvl"));
}

// Places count from 1, as in "decor 1, scene 2". Where a source breaks two rules, its row fixes
// which is reported: the zone with three corners has no panorama before it, yet the message names
// its "quad". Volumes differ by place: a scene's is refused above 100, though kSource builds with
// -3.5, while an ambiance sound's has to be whole and from 0 to 100. A misspelt field is refused
// even beside the right one, as "frame" beside "frames". The order rule goes by kind, so a zone
// given as an empty record still needs a panorama or fixed view before it.
INSTANTIATE_TEST_SUITE_P(
    Sources, LevelBuildRefusesTest,
    ::testing::Values(
        BadSource{"NotJson", "{\"name\": \"L\",\n \"decors\": [}", "line 2: "},
        BadSource{"NoDecors", R"({"name": "L"})", "the level: \"decors\" must be an array"},
        BadSource{"LengthDiffers",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
                      {"name": "S", "type": 0, "script": "", "volume": 1, "ambiance": [],
                       "items": [{"kind": "CZoneItem", "name": "Z", "record": "00", "recordLength": 2}]}]}]})",
                  "decor 1, scene 1: item 1: \"recordLength\" 2 differs from the 1 bytes"},
        BadSource{"AmbianceOfTypeOne",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
                      {"name": "S", "type": 1, "script": "", "volume": 1, "ambiance": [], "items": []}]}]})",
                  "a scene of type 1 has no \"ambiance\""},
        BadSource{"LongSoundName",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "scenes": [], "ambiance": [
                      {"name": "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
                       "volume": 1, "panning": 0, "pitch": 0, "probability": 1, "delay": 1}]}]})",
                  "names of 240 bytes or more are refused"},
        BadSource{"FractionalDelay",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "scenes": [], "ambiance": [
                      {"name": "a", "volume": 1, "panning": 0, "pitch": 0, "probability": 1, "delay": 0.5}]}]})",
                  "\"delay\" must be a whole number"},
        BadSource{"BadHex",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
                      {"name": "S", "type": 2, "script": "", "volume": 1, "ambiance": [],
                       "items": [{"kind": "CZoneItem", "name": "Z", "record": "0g"}]}]}]})",
                  "\"record\" must be a string of hex digit pairs"},
        BadSource{"ZoneQuadOfThreeCorners",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
                      {"name": "S", "type": 0, "script": "", "volume": 1, "ambiance": [],
                       "items": [{"kind": "CZoneItem", "name": "Z", "itemName": "Z", "quad": [[0,0,1],[1,0,1],[1,1,1]],
                                  "decor": "D", "scene": "S", "view": "", "travel": 0}]}]}]})",
                  "item 1: \"quad\" must be an array of 4 corners"},
        BadSource{"ViewPositionOfTwoNumbers",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
                      {"name": "S", "type": 0, "script": "", "volume": 1, "ambiance": [],
                       "items": [{"kind": "CViewItem", "name": "V", "itemName": "V", "rotation": [0,0,0,1],
                                  "position": [1, 2], "fieldOfView": 1}]}]}]})",
                  "\"position\" must be an array of 3 numbers"},
        // A misspelt kind has no loader in the engine: the item would be lost.
        BadSource{"UnknownKind",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
                      {"name": "S", "type": 0, "script": "", "volume": 1, "ambiance": [],
                       "items": [{"kind": "CZonItem", "name": "Z", "itemName": "Z"}]}]}]})",
                  "decor 1, scene 1: item 1: item \"Z\" of scene \"S\" in decor \"D\" has the unknown kind "
                  "\"CZonItem\""},
        // A zone, and a travel, to a decor of this level but a scene it does not have.
        BadSource{"ZoneToAMissingScene",
                  R"({"name": "L", "decors": [
                      {"name": "D", "frames": "", "ambiance": [], "scenes": [
                        {"name": "S", "type": 0, "script": "", "volume": 1, "ambiance": [],
                         "items": [{"kind": "CWarpItem", "name": "W", "itemName": "W", "panorama": ""},
                                   {"kind": "CZoneItem", "name": "Z", "itemName": "Z", "quad": [[0,0,1],[1,0,1],[1,1,1],[0,1,1]],
                                    "decor": "D", "scene": "S", "view": "", "travel": 0},
                                   {"kind": "CZoneItem", "name": "Y", "itemName": "Y", "quad": [[0,0,1],[1,0,1],[1,1,1],[0,1,1]],
                                    "decor": "Cave", "scene": "Cave_9", "view": "", "travel": 0}]}]},
                      {"name": "Cave", "frames": "", "ambiance": [], "scenes": []}]})",
                  "decor 1, scene 1: the zone \"Y\" of scene \"S\" in decor \"D\" leads to scene \"Cave_9\", "
                  "which decor \"Cave\" does not have"},
        BadSource{"TravelToAMissingScene",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
                      {"name": "S", "type": 0, "script": "", "volume": 1, "ambiance": [],
                       "items": [{"kind": "CWarpItem", "name": "W", "itemName": "W", "panorama": ""},
                                   {"kind": "CZoneItem", "name": "T", "itemName": "T", "quad": [[0,0,1],[1,0,1],[1,1,1],[0,1,1]],
                                  "decor": "D", "scene": "S_2", "view": "", "travel": 1, "travelVideo": "v.hnm",
                                  "travelView": ""}]}]}]})",
                  "the travel \"T\" of scene \"S\" in decor \"D\" leads to scene \"S_2\""},
        // The engine finds decors and scenes by their exact names: another
        // spelling is refused with the one that exists.
        BadSource{"ZoneToASceneSpeltOtherwise",
                  R"({"name": "L", "decors": [
                      {"name": "D", "frames": "", "ambiance": [], "scenes": [
                        {"name": "S", "type": 0, "script": "", "volume": 1, "ambiance": [],
                         "items": [{"kind": "CWarpItem", "name": "W", "itemName": "W", "panorama": ""},
                                   {"kind": "CZoneItem", "name": "Z", "itemName": "Z", "quad": [[0,0,1],[1,0,1],[1,1,1],[0,1,1]],
                                    "decor": "Box", "scene": "box_1", "view": "", "travel": 0}]}]},
                      {"name": "Box", "frames": "", "ambiance": [], "scenes": [
                        {"name": "Box_1", "type": 2, "script": "", "volume": 1, "ambiance": [], "items": []}]}]})",
                  "decor 1, scene 1: the zone \"Z\" of scene \"S\" in decor \"D\" leads to scene \"box_1\", "
                  "which decor \"Box\" does not have (did you mean \"Box_1\"? names are compared exactly)"},
        BadSource{"ZoneToADecorSpeltOtherwise",
                  R"({"name": "L", "decors": [
                      {"name": "D", "frames": "", "ambiance": [], "scenes": [
                        {"name": "S", "type": 0, "script": "", "volume": 1, "ambiance": [],
                         "items": [{"kind": "CWarpItem", "name": "W", "itemName": "W", "panorama": ""},
                                   {"kind": "CZoneItem", "name": "Z", "itemName": "Z", "quad": [[0,0,1],[1,0,1],[1,1,1],[0,1,1]],
                                    "decor": "box", "scene": "Box_1", "view": "", "travel": 0}]}]},
                      {"name": "Box", "frames": "", "ambiance": [], "scenes": [
                        {"name": "Box_1", "type": 2, "script": "", "volume": 1, "ambiance": [], "items": []}]}]})",
                  "decor 1, scene 1: the zone \"Z\" of scene \"S\" in decor \"D\" leads to decor \"box\", "
                  "which level \"L\" does not have (did you mean \"Box\"? names are compared exactly)"},
        // A click changes the scene within the level: a decor it lacks is
        // never reached (the game would report the scene missing).
        BadSource{"ZoneToADecorTheLevelLacks",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
                      {"name": "S", "type": 0, "script": "", "volume": 1, "ambiance": [],
                       "items": [{"kind": "CWarpItem", "name": "W", "itemName": "W", "panorama": ""},
                                   {"kind": "CZoneItem", "name": "Z", "itemName": "Z", "quad": [[0,0,1],[1,0,1],[1,1,1],[0,1,1]],
                                  "decor": "Elsewhere", "scene": "S", "view": "", "travel": 0}]}]}]})",
                  "leads to decor \"Elsewhere\", which level \"L\" does not have"},
        BadSource{"SceneOfAnUnknownType",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
                      {"name": "S", "type": 0, "script": "", "volume": 1, "ambiance": [], "items": []},
                      {"name": "T", "type": 7, "script": "", "volume": 1, "ambiance": [], "items": []}]}]})",
                  "decor 1, scene 2: \"type\" 7 is no scene type: 0 (a panorama), 1 (no ambiance, not drawn) or 2"},
        // The scene builds its items in order: a zone or a sprite before the
        // panorama or fixed view it takes is left out by the game.
        BadSource{"ZoneBeforeItsFixedView",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
                      {"name": "S", "type": 2, "script": "", "volume": 1, "ambiance": [],
                       "items": [{"kind": "CZoneItem", "name": "Z", "itemName": "Z", "quad": [[0,0,1],[1,0,1],[1,1,1],[0,1,1]],
                                  "decor": "", "scene": "", "view": "", "travel": 0},
                                 {"kind": "CFixedViewItem", "name": "F", "itemName": "F", "picture": "Pic\\f.jpg", "kept": ""}]}]}]})",
                  "decor 1, scene 1: item 1: the zone \"Z\" comes before a CWarpItem or CFixedViewItem of its scene"},
        BadSource{"ZoneGivenAsARecordInASceneWithoutPanorama",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
                      {"name": "S", "type": 0, "script": "", "volume": 1, "ambiance": [],
                       "items": [{"kind": "CViewItem", "name": "V", "itemName": "V", "rotation": [0,0,0,1],
                                  "position": [0,0,0], "fieldOfView": 1},
                                 {"kind": "CZoneItem", "name": "Z", "record": ""}]}]}]})",
                  "item 2: the zone \"Z\" comes before a CWarpItem or CFixedViewItem of its scene"},
        BadSource{"SpriteInASceneWithoutPanorama",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
                      {"name": "S", "type": 0, "script": "", "volume": 1, "ambiance": [],
                       "items": [{"kind": "CSpwItem", "name": "K", "itemName": "K", "picture": "Spr\\k.spr",
                                  "interactive": true, "behaviour": 0, "animations": [], "defaultAnimation": ""}]}]}]})",
                  "item 1: the sprite \"K\" comes before a CWarpItem or CFixedViewItem of its scene"},
        // The scene keeps one view of a name (the last) and finds the first
        // of its other items of an item name only.
        BadSource{"TwoViewsOfOneName",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
                      {"name": "S", "type": 0, "script": "", "volume": 1, "ambiance": [],
                       "items": [{"kind": "CViewItem", "name": "V", "itemName": "V1", "rotation": [0,0,0,1],
                                  "position": [0,0,0], "fieldOfView": 1},
                                 {"kind": "CViewItem", "name": "V", "itemName": "V2", "rotation": [0,0,0,1],
                                  "position": [0,0,0], "fieldOfView": 1}]}]}]})",
                  "decor 1, scene 1: item 2: a second view named \"V\" in scene \"S\": the game keeps only the last"},
        BadSource{"TwoZonesOfOneItemName",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
                      {"name": "S", "type": 0, "script": "", "volume": 1, "ambiance": [],
                       "items": [{"kind": "CWarpItem", "name": "W", "itemName": "W", "panorama": ""},
                                 {"kind": "CZoneItem", "name": "Z1", "itemName": "Door", "quad": [[0,0,1],[1,0,1],[1,1,1],[0,1,1]],
                                  "decor": "", "scene": "", "view": "", "travel": 0},
                                 {"kind": "CZoneItem", "name": "Z2", "itemName": "Door", "quad": [[0,0,1],[1,0,1],[1,1,1],[0,1,1]],
                                  "decor": "", "scene": "", "view": "", "travel": 0}]}]}]})",
                  "item 3: a second item of the item name \"Door\" in scene \"S\": the game finds only the first"},
        // The level and the decor take no second decor or scene of a name.
        BadSource{"TwoDecorsOfOneName",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": []},
                                              {"name": "D", "frames": "", "ambiance": [], "scenes": []}]})",
                  "decor 2: a second decor named \"D\": the game reads no level with one"},
        BadSource{"TwoScenesOfOneName",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
                      {"name": "S", "type": 1, "script": "", "volume": 1, "items": []},
                      {"name": "S", "type": 1, "script": "", "volume": 1, "items": []}]}]})",
                  "decor 1, scene 2: a second scene named \"S\" in decor \"D\": the game reads no level with one"},
        // A field the game does not read would be dropped without a word.
        BadSource{"UnknownFieldOfALevel", R"({"name": "L", "decor": [], "decors": []})",
                  "the level: \"decor\" is no field of a level (name, decors)"},
        BadSource{"UnknownFieldOfADecor",
                  R"({"name": "L", "decors": [{"name": "D", "frame": "", "frames": "", "ambiance": [], "scenes": []}]})",
                  "decor 1: \"frame\" is no field of a decor (name, frames, ambiance, scenes)"},
        BadSource{"UnknownFieldOfAScene",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
                      {"name": "S", "type": 1, "script": "", "volume": 1, "volum": 50, "items": []}]}]})",
                  "decor 1, scene 1: \"volum\" is no field of a scene (name, type, script, volume, ambiance, items)"},
        BadSource{"UnknownFieldOfAnAmbianceSound",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "scenes": [], "ambiance": [
                      {"name": "a", "volume": 1, "pan": 0, "panning": 0, "pitch": 0, "probability": 1, "delay": 1}]}]})",
                  "ambiance sound 1: \"pan\" is no field of an ambiance sound"},
        BadSource{"UnknownFieldOfAZone",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
                      {"name": "S", "type": 0, "script": "", "volume": 1, "ambiance": [],
                       "items": [{"kind": "CWarpItem", "name": "W", "itemName": "W", "panorama": ""},
                                 {"kind": "CZoneItem", "name": "Z", "itemName": "Z", "quad": [[0,0,1],[1,0,1],[1,1,1],[0,1,1]],
                                  "decor": "", "scene": "", "view": "", "travel": 0, "cursor": 3}]}]}]})",
                  "item 2: \"cursor\" is no field of a CZoneItem (kind, name, recordLength, itemName, quad, decor, "
                  "scene, view, travel)"},
        BadSource{"TravelFieldsOfAZoneThatDoesNotTravel",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
                      {"name": "S", "type": 0, "script": "", "volume": 1, "ambiance": [],
                       "items": [{"kind": "CWarpItem", "name": "W", "itemName": "W", "panorama": ""},
                                 {"kind": "CZoneItem", "name": "Z", "itemName": "Z", "quad": [[0,0,1],[1,0,1],[1,1,1],[0,1,1]],
                                  "decor": "", "scene": "", "view": "", "travel": 0, "travelVideo": "v.hnm",
                                  "travelView": ""}]}]}]})",
                  "item 2: \"travelVideo\" is no field of a CZoneItem"},
        BadSource{"FieldsBesideARecord",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
                      {"name": "S", "type": 0, "script": "", "volume": 1, "ambiance": [],
                       "items": [{"kind": "CWarpItem", "name": "W", "record": "00000000", "panorama": "p.jp6"}]}]}]})",
                  "item 1: \"panorama\" is no field of a CWarpItem given as a record (kind, name, recordLength, record)"},
        BadSource{"UnknownFieldOfASpritesSounds",
                  SpriteSource(std::string(kSounds) + ", \"loud\": 1", "Lie"),
                  "item 2: item \"K\": animation 1: \"sounds\": \"loud\" is no field of an animation's sounds"},
        // Volumes are percentages, panning from -100 to 100, pitch from -5
        // to 5 semitones: the game ignores a sound's value outside them.
        BadSource{"SceneVolumeAboveTheLoudest",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
                      {"name": "S", "type": 1, "script": "", "volume": 250, "items": []}]}]})",
                  "decor 1, scene 1: \"volume\" 250 is above 100, the loudest volume"},
        BadSource{"AmbianceVolumeAboveTheLoudest",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "scenes": [], "ambiance": [
                      {"name": "a", "volume": 250, "panning": 0, "pitch": 0, "probability": 1, "delay": 1}]}]})",
                  "ambiance sound 1: \"volume\" must be a whole number from 0 to 100"},
        BadSource{"AmbianceNegativeVolume",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "scenes": [], "ambiance": [
                      {"name": "a", "volume": -1, "panning": 0, "pitch": 0, "probability": 1, "delay": 1}]}]})",
                  "ambiance sound 1: \"volume\" must be a whole number from 0 to 100"},
        BadSource{"AmbiancePanningPastTheRight",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "scenes": [], "ambiance": [
                      {"name": "a", "volume": 100, "panning": 101, "pitch": 0, "probability": 1, "delay": 1}]}]})",
                  "ambiance sound 1: \"panning\" must be a whole number from -100 to 100"},
        BadSource{"AmbiancePitchBelowTheLowest",
                  R"({"name": "L", "decors": [{"name": "D", "frames": "", "scenes": [], "ambiance": [
                      {"name": "a", "volume": 100, "panning": 0, "pitch": -6, "probability": 1, "delay": 1}]}]})",
                  "ambiance sound 1: \"pitch\" must be a whole number from -5 to 5"},
        BadSource{"SpriteSoundVolumeAboveTheLoudest",
                  SpriteSource(R"("volume": 101, "pitch": 0, "chance": 0, "minDistance": 0, "maxDistance": 0, "interval": 0, "names": [])", "Lie"),
                  "item 2: item \"K\": animation 1: \"volume\" must be a whole number from 0 to 100"},
        BadSource{"DefaultAnimationOfNoAnimation",
                  SpriteSource(kSounds, "lie"),
                  "decor 1, scene 1: item 2: item \"K\": \"defaultAnimation\" \"lie\" is none of the item's "
                  "animations (Lie)"}),
    [](const ::testing::TestParamInfo<BadSource>& info) { return std::string(info.param.label); });

// What level-build still writes: an unknown kind marked "skipped" (as
// level-dump shows it) or given as a raw record, and zones to no decor or
// to the isolated mark, and a sprite without a first animation (a script
// plays one).
// The entry names of items other than views are looked up by nothing but
// the ignored items (which take every entry of the name), and an item of a
// kind no loader reads is never built: their names may repeat.
TEST_F(LevelToolTest, EntryNamesTheSceneDoesNotFindItemsByMayRepeat)
{
    // The five items share the entry name "Door". The level is accepted because its two zones have
    // different item names; two zones with the same one are refused, as TwoZonesOfOneItemName
    // shows. The view may share "DoorLeft" with a zone because views are told apart by entry name,
    // and this scene has one view.
    Write("ok.json", R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
        {"name": "S", "type": 0, "script": "", "volume": 1, "ambiance": [],
         "items": [{"kind": "CWarpItem", "name": "Door", "itemName": "W", "panorama": ""},
                   {"kind": "CFlareItem", "name": "Door", "skipped": true},
                   {"kind": "CZoneItem", "name": "Door", "itemName": "DoorLeft", "quad": [[0,0,1],[1,0,1],[1,1,1],[0,1,1]],
                    "decor": "", "scene": "", "view": "", "travel": 0},
                   {"kind": "CZoneItem", "name": "Door", "itemName": "DoorRight", "quad": [[0,0,1],[1,0,1],[1,1,1],[0,1,1]],
                    "decor": "", "scene": "", "view": "", "travel": 0},
                   {"kind": "CViewItem", "name": "Door", "itemName": "DoorLeft", "rotation": [0,0,0,1],
                    "position": [0,0,0], "fieldOfView": 1}]}]}]})");
    EXPECT_EQ(Run({"level-build", Path("ok.json"), Path("ok.lvl")}), 0) << err.str();
}

// These items come close to refused ones. An unknown kind with neither mark nor record is refused,
// and so is a zone to a scene its decor lacks; the "skipped" mark, a raw record, an empty decor
// and the scene name "Unknow" are what lets them pass here.
TEST_F(LevelToolTest, UnknownKindsTheSourceMarksAndZonesOutsideTheLevelAreWritten)
{
    // "U" names a decor that exists and a scene that does not, so it passes by the name "Unknow"
    // alone; "S_2" in TravelToAMissingScene is refused. "K" has no animations and an empty
    // default, whereas a default that is given has to match an animation's name exactly. The
    // panorama stands first because the zones and the sprite need one before them.
    Write("ok.json", R"({"name": "L", "decors": [{"name": "D", "frames": "", "ambiance": [], "scenes": [
        {"name": "S", "type": 0, "script": "", "volume": 1, "ambiance": [],
         "items": [{"kind": "CWarpItem", "name": "W", "itemName": "W", "panorama": ""},
                   {"kind": "CFlareItem", "name": "A", "skipped": true},
                   {"kind": "CFlareItem", "name": "B", "record": "ff"},
                   {"kind": "CZoneItem", "name": "Z", "itemName": "Z", "quad": [[0,0,1],[1,0,1],[1,1,1],[0,1,1]],
                    "decor": "D", "scene": "S", "view": "", "travel": 0},
                   {"kind": "CZoneItem", "name": "N", "itemName": "N", "quad": [[0,0,1],[1,0,1],[1,1,1],[0,1,1]],
                    "decor": "", "scene": "", "view": "", "travel": 0},
                   {"kind": "CZoneItem", "name": "U", "itemName": "U", "quad": [[0,0,1],[1,0,1],[1,1,1],[0,1,1]],
                    "decor": "D", "scene": "Unknow", "view": "", "travel": 0},
                   {"kind": "CSpwItem", "name": "K", "itemName": "K", "picture": "Spr\\k.spr", "interactive": true,
                    "behaviour": 0, "animations": [], "defaultAnimation": ""}]}]}]})");
    ASSERT_EQ(Run({"level-build", Path("ok.json"), Path("ok.lvl")}), 0) << err.str();
    ASSERT_EQ(Run({"level-dump", Path("ok.lvl")}), 0) << err.str();
    const std::string dump = out.str();
    // Counts the places where the text starts, moving on by one character after a match. The texts
    // counted end with the closing quote of the kind, so a longer kind with the same beginning is
    // not counted.
    auto count = [&](const std::string& what)
    {
        std::size_t n = 0;
        for (std::size_t at = dump.find(what); at != std::string::npos; at = dump.find(what, at + 1))
            ++n;
        return n;
    };
    // "A" and "B" are both listed although no loader reads them: the one marked as skipped and the
    // one given as bytes are each written to the level as an entry.
    EXPECT_EQ(count("\"kind\": \"CFlareItem\""), 2u) << dump;
    // These are "Z", "N" and "U"; a lower count would mean that a zone was left out because of
    // where it leads.
    EXPECT_EQ(count("\"kind\": \"CZoneItem\""), 3u) << dump;
    EXPECT_EQ(count("\"kind\": \"CSpwItem\""), 1u) << dump;
}
} // namespace
