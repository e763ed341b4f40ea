/*
 * Checks that the picture readers find their files through the file layer, like any other file,
 * and report why they produced no picture. Pictures are built in memory with pcx_Encode and
 * written into the fixture's folder, loose or packed into an archive.
 */
#include <gtest/gtest.h>

#include "qarnedit/engine/ImageFiles.h"
#include "qarnedit/engine/Pcx.h"
#include "qarnedit/engine/tests/EngineFixture.h"
#include "qarnedit/engine/tests/PffBytes.h"

using namespace qarnedit;

namespace {

class ImageFilesTest : public qarnedit::testing::EngineTest {
protected:
    // A 2 x 1 PCX of the given pixel values, as file bytes.
    static std::string pcx(uint8_t a, uint8_t b) {
        // The palette is 768 zero bytes, that is 256 colours of three bytes each.
        const std::vector<uint8_t> bytes =
            pcx_Encode(std::vector<uint8_t>{a, b}, std::vector<uint8_t>(768, 0), 2, 1);
        return std::string(bytes.begin(), bytes.end());
    }
};

}  // namespace

// Dust.PCX exists only in the archive and is found case-blind. textures\sky.pcx is loose and wins
// over the archived sky.pcx (pixel value 3 over 1). The picture's name is the base name without
// extension, spelled as the caller wrote it.
TEST_F(ImageFilesTest, LooseFilesWinOverArchivedOnesAndNamesAreCaseBlind) {
    writeFile("terrains.pff",
              qarnedit::testing::pffBytes({{"sky.pcx", pcx(1, 1)}, {"dust.pcx", pcx(2, 2)}}));
    writeFile("textures/SKY.PCX", pcx(3, 3));
    ASSERT_EQ(pff_OpenGameArchives(*ctx, "terrains.pff", nullptr, nullptr), 0);
    file_SetDiskFirst(*ctx, 1);

    Image8 p;
    ASSERT_EQ(pcx_Read8(*ctx, p, "Dust.PCX"), ImageResult::Read);
    EXPECT_EQ(p.pixels, (std::vector<uint8_t>{2, 2}));
    EXPECT_STREQ(p.name, "Dust");
    ASSERT_EQ(pcx_Read8(*ctx, p, "textures\\sky.pcx"), ImageResult::Read);
    EXPECT_EQ(p.pixels, (std::vector<uint8_t>{3, 3}));
    EXPECT_STREQ(p.name, "sky");
}

// A missing file gives NotFound and leaves the picture untouched. An empty file gives WrongKind,
// and a file larger than the test's pool gives NoMemory.
TEST_F(ImageFilesTest, MissingEmptyAndTooLargeFiles) {
    writeFile("empty.tga", "");
    writeFile("big.r16", "R16a" + std::string(2 << 20, '\0'));  // larger than the test's pool
    file_SetDiskFirst(*ctx, 1);
    Image32 p;
    p.pixels.assign(4, 7);
    EXPECT_EQ(tga_Read32(*ctx, p, "missing.tga"), ImageResult::NotFound);
    EXPECT_EQ(p.pixels, std::vector<uint8_t>(4, 7)) << "a missing file leaves the picture alone";
    EXPECT_EQ(pcx_Read32(*ctx, p, "missing.pcx"), ImageResult::NotFound);
    EXPECT_EQ(tga_Read32(*ctx, p, "empty.tga"), ImageResult::WrongKind);
    EXPECT_EQ(r16_Read32(*ctx, p, "big.r16"), ImageResult::NoMemory);
}
