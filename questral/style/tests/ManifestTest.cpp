#include <gtest/gtest.h>

#include "questral/style/ClsStyle.h"

namespace questral::style {
namespace {

std::string render(const std::vector<ManifestLine>& lines) {
    static const char* names[] = {"include", "designer", "sitelink", "language", "version"};
    std::string out;
    for (const auto& l : lines) out += std::string(names[l.kind]) + "[" + l.value + "]";
    return out;
}

TEST(Manifest, LinesActByKeywordWithLowerCaseValues) {
    const struct {
        const char* text;
        const char* expected;
    } rows[] = {
        {"designer Jo Smith\r\nversion 2.1\r\ninclude main.vbs\r\n",
         "designer[jo smith]version[2.1]include[main.vbs]"},
        {"Include Main.VBS", "include[main.vbs]"},
        {"SITELINK http://x.invalid/A\r\nLanguage JScript",
         "sitelink[http://x.invalid/a]language[jscript]"},
        // Lines ending in LF or CR only are lines too.
        {"designer a\nversion 1\rinclude m.vbs", "designer[a]version[1]include[m.vbs]"},
        {"include", ""},            // no blank after the keyword: ignored
        {"include ", "include[]"},  // a blank and nothing: an empty module name
        {"include  spaced.vbs ", "include[ spaced.vbs ]"},  // the value is kept untrimmed
        {"  include x.vbs\r\n# comment\r\nincluded y", ""},
        {"version 1\r\n\r\nversion 2", "version[1]version[2]"},
        {"", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(render(ParseManifest(r.text)), r.expected) << r.text;
}

}  // namespace
}  // namespace questral::style
