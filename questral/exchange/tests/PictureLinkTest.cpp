// The preview manager's store over a scripted world: what it stores, and the message that says why
// it stored nothing, which the window shows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "questral/core/tests/TestWorld.h"
#include "questral/exchange/Previews.h"

using namespace questral::exchange;
namespace fs = std::filesystem;
using platform::Severity;
using testworld::spit;

// Each row runs UpdatePictureLink in a fresh world and checks one of its outcomes. Either the link
// is stored in the settings under the map's file name, or an error comes back whose text starts
// with the row's words and carries the row's severity and the app title, and no link is kept.
TEST(PictureLink, APastedPictureIsStoredOrSaysWhyNot) {
    const struct {
        const char* name;
        std::string map;
        std::string writeError;  // what writing the pasted picture says
        bool settingsReadOnly;
        // An "@" stands for the picture's target path and is replaced before comparing. Only the
        // start of the text is compared, so the system's own words may follow.
        std::string said;  // the start of the message; "" when the link was stored
        Severity severity;
    } rows[] = {
        {"stored", "/maps/fort.bms", "", false, "", Severity::Note},
        {"no map", "", "", false, "Choose a map before saving its picture.", Severity::Information},
        {"picture not written", "/maps/fort.bms", "the disk is full", false,
         "The picture could not be saved to @: the disk is full", Severity::Warning},
        {"link not kept", "/maps/fort.bms", "", true,
         "The picture link could not be saved: ", Severity::Warning},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testworld::World w;
        const fs::path pics = w.root.path() / "pics";
        fs::create_directories(pics);
        w.settings.setImagePath(pics.string());
        const std::string target = (pics / "fort.bms.bmp").string();
        // A read-only settings file lets the picture be written but makes keeping the link fail.
        // The mode is restored right after the call, before any assertion can end the row.
        if (row.settingsReadOnly) ::chmod((w.program / "stowly.ini").c_str(), 0444);
        std::string image;
        const auto saved =
            UpdatePictureLink(w.services, row.map, image, false, [&](const std::string& file) {
                // UpdatePictureLink calls this to write the pasted picture to the path it chose.
                // With no writeError it writes a two-byte "BM" file and returns an empty string,
                // which means success; otherwise it writes nothing and returns the row's error
                // text.
                if (row.writeError.empty()) spit(file, "BM");
                return row.writeError;
            });
        ::chmod((w.program / "stowly.ini").c_str(), 0644);
        // The failures come back as the result's error rather than as a prompt, so no row may
        // leave a question asked.
        EXPECT_TRUE(w.prompts.asked().empty());  // the window shows what went wrong
        if (row.said.empty()) {
            ASSERT_TRUE(saved);
            EXPECT_EQ(*saved, PictureSave::Stored);
            EXPECT_EQ(w.settings.image("fort.bms"), target);
            continue;
        }
        ASSERT_FALSE(saved);
        std::string said = row.said;
        if (const size_t at = said.find('@'); at != std::string::npos) said.replace(at, 1, target);
        // rfind(said, 0) can only match at position 0, so the result is 0 exactly when the text
        // begins with said.
        EXPECT_EQ(saved.error().text.rfind(said, 0), 0u) << saved.error().text;
        EXPECT_EQ(saved.error().severity, row.severity);
        EXPECT_EQ(saved.error().title, questral::kAppTitle);
        EXPECT_EQ(w.settings.image("fort.bms"), "");
    }
}
