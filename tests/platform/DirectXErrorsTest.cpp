/*
 * Pins the two tables that pair result codes with names, then the reporters that turn a code into
 * an exception. The table tests read entries by index and by name. The parameterised test sends
 * each code through one reporter, catches the shared base type and compares class, text and stored
 * result. The last tests check that the exceptions can be caught through their standard and family
 * base classes.
 */
#include "host/Direct3D.h"
#include "platform/DirectXErrors.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(DirectXErrors, TablesHoldEveryNameInOrderWithItsValue)
{
    // The counts are asserted fatally because the fixed indexes and loops below rely on them. With
    // 190 entries the last index is 189, and a shorter table would be read past its end.
    ASSERT_EQ(DirectDrawErrorCount, 190u);
    ASSERT_EQ(DirectInputErrorCount, 29u);
    EXPECT_STREQ(DirectDrawErrorTable[0].name, "DD_OK");
    EXPECT_STREQ(DirectDrawErrorTable[1].name, "DDERR_ALREADYINITIALIZED");
    EXPECT_STREQ(DirectDrawErrorTable[189].name, "D3DERR_NOTINBEGINSTATEBLOCK");
    EXPECT_STREQ(DirectInputErrorTable[0].name, "DI_OK");
    EXPECT_STREQ(DirectInputErrorTable[28].name, "DIERR_EFFECTPLAYING");
    std::set<std::string> names;
    // insert().second is false for a name already in the set, so a repeated entry fails and prints
    // that name.
    for (std::size_t i = 0; i < DirectDrawErrorCount; ++i)
        EXPECT_TRUE(names.insert(DirectDrawErrorTable[i].name).second) << DirectDrawErrorTable[i].name;
    // A sample looked up by name, so these values hold wherever the entries stand in the table.
    const struct
    {
        const char* name;
        u32 value;
    } values[] = {{"DDERR_SURFACELOST", 0x887601C2u},   {"DDERR_GENERIC", 0x80004005u},
                  {"DDERR_UNSUPPORTED", 0x80004001u},   {"DDERR_INVALIDPARAMS", 0x80070057u},
                  {"DDERR_OUTOFMEMORY", 0x8007000Eu},   {"DDERR_NOTINITIALIZED", 0x800401F0u},
                  {"DDERR_WRONGMODE", 0x8876024Bu},     {"DDERR_DEVICEDOESNTOWNSURFACE", 0x887602BBu},
                  {"D3DERR_BADMAJORVERSION", 0x887602BCu}, {"D3DERR_INVALIDVERTEXFORMAT", 0x88760800u},
                  {"D3DERR_NOTINBEGINSTATEBLOCK", 0x88760836u},
                  {"DDERR_ALREADYINITIALIZED", 0x88760005u},   {"DDERR_CANNOTATTACHSURFACE", 0x8876000Au},
                  {"DDERR_INVALIDMODE", 0x88760078u},          {"DDERR_NOEXCLUSIVEMODE", 0x887600E1u},
                  {"DDERR_NOTFOUND", 0x887600FFu},             {"DDERR_OUTOFVIDEOMEMORY", 0x8876017Cu},
                  {"DDERR_SURFACEBUSY", 0x887601AEu},          {"DDERR_WASSTILLDRAWING", 0x8876021Cu},
                  {"DDERR_NODIRECTDRAWHW", 0x88760233u},       {"DDERR_PRIMARYSURFACEALREADYEXISTS", 0x88760234u},
                  {"DDERR_EXCLUSIVEMODEALREADYSET", 0x88760245u}, {"DDERR_DCALREADYCREATED", 0x8876026Cu},
                  {"DDERR_MOREDATA", 0x887602B2u},             {"D3DERR_INVALID_DEVICE", 0x887602C1u},
                  {"D3DERR_TEXTURE_LOAD_FAILED", 0x887602D5u}, {"D3DERR_SCENE_IN_SCENE", 0x887602F8u},
                  {"D3DERR_NOCURRENTVIEWPORT", 0x88760307u},   {"D3DERR_ZBUFFER_NOTPRESENT", 0x88760816u},
                  {"D3DERR_CONFLICTINGRENDERSTATE", 0x88760821u}};
    for (const auto& v : values)
    {
        // Without this flag a name absent from the table would skip the value check and pass
        // unnoticed.
        bool found = false;
        for (std::size_t i = 0; i < DirectDrawErrorCount; ++i)
            if (std::string(DirectDrawErrorTable[i].name) == v.name)
            {
                found = true;
                // HRESULT is signed, so the cast lets codes with the top bit set compare equal to
                // the unsigned literals.
                EXPECT_EQ(static_cast<u32>(DirectDrawErrorTable[i].result), v.value) << v.name;
            }
        EXPECT_TRUE(found) << v.name;
    }
    EXPECT_EQ(static_cast<u32>(DirectInputErrorTable[16].result), 0x8007001Eu); // DIERR_INPUTLOST
    EXPECT_STREQ(DirectInputErrorTable[16].name, "DIERR_INPUTLOST");
    // Parallel to the table by index, so the order matters. Values may repeat: 0x80070002 stands
    // at 5 and 6, and 0x80070005 at 15, 19 and 20.
    const u32 inputValues[] = {0x00000000u, 0x8007047Eu, 0x80070481u, 0x80070077u, 0x80040154u, 0x80070002u,
                               0x80070002u, 0x80070057u, 0x80004002u, 0x80004005u, 0x8007000Eu, 0x80004001u,
                               0x80070015u, 0x800704DFu, 0x80040110u, 0x80070005u, 0x8007001Eu, 0x800700AAu,
                               0x8007000Cu, 0x80070005u, 0x80070005u, 0x80040200u, 0x80040201u, 0x80040202u,
                               0x80040203u, 0x80040204u, 0x80040205u, 0x80040207u, 0x80040208u};
    for (std::size_t i = 0; i < DirectInputErrorCount; ++i)
        EXPECT_EQ(static_cast<u32>(DirectInputErrorTable[i].result), inputValues[i]) << DirectInputErrorTable[i].name;
}

namespace
{
struct ReportCase
{
    const char* name;
    // True sends the case to ReportDirectInputError, false to ReportDirectDrawError.
    bool input;
    const char* context;
    // Kept unsigned because a literal such as 0x80070005u would be a narrowing error when
    // brace-initialising an HRESULT.
    u32 result;
    // The exact what() text, trailing newline included; it is empty when the chosen table has no
    // such code.
    const char* message;
};

// Where several names share a value, the last one is expected: 0x80070005 gives
// DIERR_HANDLEEXISTS. Zero is also reported, as DD_OK. The last case is 0x88760000 + 450 =
// 0x887601C2, which is DDERR_SURFACELOST for DirectDraw but absent from the DirectInput table, so
// its text is empty.
const ReportCase kReportCases[] = {
    {"HandleExistsIsTheLastOfThree", true, "DXDispatch, keyboard handling", 0x80070005u,
     "Direct Input (DIERR_HANDLEEXISTS) : DXDispatch, keyboard handling\n"},
    {"ObjectNotFoundIsTheLastOfTwo", true, "CDirectInput::DriverBegin", 0x80070002u,
     "Direct Input (DIERR_OBJECTNOTFOUND) : CDirectInput::DriverBegin\n"},
    {"InputLost", true, "DXDispatch, mouse handling", 0x8007001Eu,
     "Direct Input (DIERR_INPUTLOST) : DXDispatch, mouse handling\n"},
    {"SuccessStillRaises", false, "CDirectDrawWindow::Open", 0, "Direct Draw (DD_OK) : CDirectDrawWindow::Open\n"},
    {"SurfaceLostOnALock", false, "CDirectDrawSurface::Lock", 0x887601C2u,
     "Direct Draw (DDERR_SURFACELOST) : CDirectDrawSurface::Lock\n"},
    {"NotImplementedIsUnsupported", false, "Blit", 0x80004001u, "Direct Draw (DDERR_UNSUPPORTED) : Blit\n"},
    {"UnknownDirectDrawResult", false, "Clear", 0x12345678u, ""},
    {"UnknownDirectInputResult", true, "x", 0x88760000u + 450u, ""},
};

class DirectXReporters : public ::testing::TestWithParam<ReportCase>
{
};
} // namespace

TEST_P(DirectXReporters, NameTheResultAndRaise)
{
    const ReportCase& c = GetParam();
    const HRESULT result = static_cast<HRESULT>(c.result);
    try
    {
        if (c.input)
            ReportDirectInputError(c.context, result);
        else
            ReportDirectDrawError(c.context, result);
        // Reached only if the reporter returned; both must throw for every code, success and
        // unknown ones included.
        FAIL() << "no exception";
    }
    catch (const Halcyte::CDirectXException& e)
    {
        // A pointer dynamic_cast yields null on a mismatch, so the two checks together demand the
        // matching class and rule out the other.
        EXPECT_EQ(c.input, dynamic_cast<const Halcyte::CDirectInputException*>(&e) != nullptr);
        EXPECT_EQ(!c.input, dynamic_cast<const Halcyte::CDirectDrawException*>(&e) != nullptr);
        EXPECT_STREQ(e.what(), c.message);
        // The code must survive in the exception even when no name was found and the text is
        // empty.
        EXPECT_EQ(e.GetResult(), result);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectXReporters, ::testing::ValuesIn(kReportCases),
                         [](const ::testing::TestParamInfo<ReportCase>& i) { return std::string(i.param.name); });

TEST(DirectXErrors, EveryExceptionOfTheFamilyIsAStandardException)
{
    EXPECT_THROW(ReportDirectDrawError("Blit", DDERR_GENERIC), std::exception);
    // EXPECT_THROW also accepts derived classes, so this checks the base class and not the exact
    // type thrown.
    EXPECT_THROW(ReportDirectInputError("x", DDERR_GENERIC), std::runtime_error);
    EXPECT_THROW(throw Halcyte::CException("CMSWindowBase::Open, cannot create window"), Halcyte::CException);
    try
    {
        ReportDirectDrawError("Blit", DDERR_GENERIC);
    }
    catch (std::exception& e)
    {
        EXPECT_STREQ(e.what(), "Direct Draw (DDERR_GENERIC) : Blit\n");
    }
}

TEST(DirectXErrors, TheVideoExceptionsBelongToTheFamily)
{
    try
    {
        // Thrown as the derived type and caught by its base; if the two were unrelated, the
        // exception would escape the handler and fail the test.
        throw Halcyte::CHnmMovieException(nullptr);
    }
    catch (const Halcyte::CMovieException& e)
    {
        EXPECT_STREQ(e.what(), ""); // no message is an empty text
    }
}
