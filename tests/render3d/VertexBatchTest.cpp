/*
 * Drives CVertexBatch against a recording device and checks which triangle-list entries it builds
 * from polygons and what reaches the device. The fixture feeds polygons through BeginPrimitive,
 * the texture coordinate setters and AddVertex, and the tests then read the entries between
 * vertices and writePtr, or the draws recorded after Flush or End. Reading the batch directly
 * works only before a flush, since flushing moves writePtr back to the start.
 */
#include "RecordingDevice.h"

#include "host/System.null.h"
#include "platform/Trace.h"
#include "render3d/VertexBatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
class VertexBatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Logging has to be on because the oversized polygon test searches the host's debug text
        // for a trace.
        SetDebugLogFlag(true);
        OpenDebugLog(nullptr, false, true);
    }
    void TearDown() override { SetDebugLogFlag(false); }

    // Adds a polygon whose vertex i has x = first + i and its own texture
    // coordinates and specular colour, written before AddVertex as callers do.
    void AddPolygon(u32 count, float first = 0.0f)
    {
        batch->BeginPrimitive(0x3f);
        for (u32 i = 0; i < count; ++i)
        {
            const float x = first + float(i);
            batch->SetTexCoord0(C2DVector(x, 2 * x));
            batch->SetTexCoord1(C2DVector(3 * x, 4 * x));
            // Goes straight into the entry at writePtr, so it must come before AddVertex moves on.
            // From the fourth vertex, that entry ends up holding a copy of an earlier corner, and
            // the new vertex's data must land two entries further on.
            batch->writePtr->specular = 0x100 + i;
            batch->writePtr->diffuse = 0x00ABCDEF;
            const float p[4] = {x, 1.0f, 0.5f, 0.25f};
            batch->AddVertex(p);
        }
    }
    // The x of every entry written, as letters (A for 0).
    std::string Letters() const
    {
        std::string s;
        for (const C3DTLVertex* v = batch->vertices; v != batch->writePtr; ++v)
            s += char('A' + int(v->x));
        return s;
    }

    // Members are built in this order and destroyed in reverse, so the host and device outlive the
    // batch.
    CScopedNullHost host;
    RecordingDevice device;
    std::unique_ptr<CVertexBatch> batch = std::make_unique<CVertexBatch>();
};

struct FanCase
{
    const char* name;
    u32 count;
    // Expected Letters() result. A polygon of n vertices gives 3 * (n - 2) entries: each vertex
    // after the third adds the previous vertex, the first one and itself, so a quad is ABC then
    // CAD.
    const char* entries;
};

class VertexBatchFan : public VertexBatchTest, public ::testing::WithParamInterface<FanCase>
{
};

TEST_P(VertexBatchFan, TurnsAFanIntoATriangleList)
{
    const FanCase& c = GetParam();
    AddPolygon(c.count);
    EXPECT_EQ(Letters(), c.entries);
    // Whole vertices are copied: every entry carries its own vertex's data.
    for (const C3DTLVertex* v = batch->vertices; v != batch->writePtr; ++v)
    {
        // The polygon starts at x = 0, so x is also the index of the source vertex.
        const u32 i = u32(v->x);
        EXPECT_FLOAT_EQ(v->tv0, 2.0f * float(i));
        EXPECT_FLOAT_EQ(v->tv1, 4.0f * float(i));
        EXPECT_EQ(v->specular, 0x100 + i);
        EXPECT_FLOAT_EQ(v->rhw, 0.25f);
    }
}

INSTANTIATE_TEST_SUITE_P(Polygons, VertexBatchFan,
                         ::testing::Values(FanCase{"Triangle", 3, "ABC"}, FanCase{"Quad", 4, "ABCCAD"},
                                           FanCase{"Pentagon", 5, "ABCCADDAE"},
                                           FanCase{"Hexagon", 6, "ABCCADDAEEAF"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VertexBatchTest, PolygonsFollowEachOther)
{
    AddPolygon(3);
    AddPolygon(4, 3.0f);
    EXPECT_EQ(Letters(), "ABCDEFFDG");
    // The second fan must pivot on its own first vertex, D at entry 3; a stale start would give
    // FAG as its last triangle.
    EXPECT_EQ(batch->fanStart, batch->vertices + 3);
}

struct ColourCase
{
    const char* name;
    u8 useColour;
    u8 useAlphaOnly;
    u32 diffuse;
};

class VertexBatchColour : public VertexBatchTest, public ::testing::WithParamInterface<ColourCase>
{
};

TEST_P(VertexBatchColour, AppliesTheColourRule)
{
    // Flags and colour are set before the vertices are added. With both flags 0 the caller's
    // diffuse stays; useColour replaces it whole and beats useAlphaOnly, which takes only the top
    // byte: 0x80 with 0x00ABCDEF gives 0x80ABCDEF.
    batch->useColour = GetParam().useColour;
    batch->useAlphaOnly = GetParam().useAlphaOnly;
    batch->SetColor(0x80112233);
    AddPolygon(4);
    for (const C3DTLVertex* v = batch->vertices; v != batch->writePtr; ++v)
        EXPECT_EQ(v->diffuse, GetParam().diffuse);
}

INSTANTIATE_TEST_SUITE_P(Flags, VertexBatchColour,
                         ::testing::Values(ColourCase{"Own", 0, 0, 0x00ABCDEF}, ColourCase{"Whole", 1, 0, 0x80112233},
                                           ColourCase{"WholeWins", 1, 1, 0x80112233},
                                           ColourCase{"AlphaOnly", 0, 1, 0x80ABCDEF}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VertexBatchTest, SetColorKeepsTheAlphaPart)
{
    batch->SetColor(0xFFFFFFFF);
    EXPECT_EQ(batch->colourAlpha, 0xFF000000u);
    // A second colour with zero alpha shows that the stored alpha is replaced, not merged with the
    // earlier 0xFF.
    batch->SetColor(0x00102030);
    EXPECT_EQ(batch->colour, 0x00102030u);
    EXPECT_EQ(batch->colourAlpha, 0u);
}

TEST_F(VertexBatchTest, FlushDrawsOneListAndEmptiesTheBatch)
{
    batch->Begin();
    EXPECT_EQ(device.beginScenes, 1);
    batch->Flush(); // empty: no draw call
    EXPECT_TRUE(device.draws.empty());

    AddPolygon(4);
    EXPECT_EQ(batch->primitiveFlags, 0x3fu);
    batch->Flush();
    ASSERT_EQ(device.draws.size(), 1u);
    const RecordingDevice::Draw& d = device.draws[0];
    EXPECT_EQ(d.type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(d.format, 0x2c4u);
    EXPECT_EQ(d.flags, 0x18u);
    ASSERT_EQ(d.vertices.size(), 6u);
    EXPECT_FLOAT_EQ(d.vertices[5].x, 3.0f);
    EXPECT_EQ(batch->writePtr, batch->vertices);
    EXPECT_EQ(batch->primitiveFlags, 0u);

    device.failDraws = true; // a failed draw still empties the batch
    AddPolygon(3);
    // End draws the three pending entries itself, and the recorder counts the failed draw too,
    // hence two draws.
    batch->End();
    EXPECT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(batch->writePtr, batch->vertices);
    EXPECT_EQ(device.endScenes, 1);
}

TEST_F(VertexBatchTest, AFullBatchDrawsItsFinishedPolygonsAndCarriesOn)
{
    // 12,000 quads are 72,000 entries, more than one batch holds: every
    // triangle is drawn exactly once, in order, and nothing is written past
    // the last entry.
    batch->Begin();
    const u32 quads = 12000;
    for (u32 q = 0; q < quads; ++q)
        AddPolygon(4, float(4 * q));
    batch->Flush();
    ASSERT_GE(device.draws.size(), 2u);
    std::vector<float> xs;
    for (const RecordingDevice::Draw& d : device.draws)
    {
        EXPECT_LE(d.vertices.size(), CVertexBatch::kCapacity);
        // A draw ending inside a triangle would shift the grouping of all later entries.
        EXPECT_EQ(d.vertices.size() % 3, 0u);
        for (const C3DTLVertex& v : d.vertices)
            xs.push_back(v.x);
    }
    ASSERT_EQ(xs.size(), 6u * quads);
    for (u32 q = 0; q < quads; ++q)
    {
        const float a = float(4 * q);
        // The quad pattern ABCCAD in numbers: quad 1 gives 4, 5, 6, 6, 4, 7. The largest x,
        // 47,999, is exact in a float, so plain equality works.
        const float expected[6] = {a, a + 1, a + 2, a + 2, a, a + 3};
        for (int k = 0; k < 6; ++k)
            ASSERT_EQ(xs[6 * q + k], expected[k]) << "quad " << q;
    }
}

TEST_F(VertexBatchTest, APolygonLargerThanTheBatchIsCutWithATrace)
{
    batch->Begin();
    AddPolygon(3);
    AddPolygon(30000, 3.0f); // 89,994 entries
    EXPECT_NE(host.system.DebugText().find("CVertexBatch"), std::string::npos);
    EXPECT_LT(batch->writePtr, batch->vertices + CVertexBatch::kCapacity);
    AddPolygon(3, 7.0f); // the next polygon is added normally
    batch->Flush();
    const RecordingDevice::Draw& last = device.draws.back();
    ASSERT_GE(last.vertices.size(), 3u);
    // The final triangle has x = 7, 8, 9, so ending on 9 shows that cutting the large polygon did
    // not affect the next one.
    EXPECT_FLOAT_EQ(last.vertices[last.vertices.size() - 1].x, 9.0f);
    for (const RecordingDevice::Draw& d : device.draws)
        EXPECT_EQ(d.vertices.size() % 3, 0u);
}
} // namespace
