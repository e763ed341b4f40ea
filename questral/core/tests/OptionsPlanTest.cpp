// The options window's Save: the plan as a table of old and new states, and its carrying out
// with every failure collected.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "TestWorld.h"
#include "questral/core/OptionsPlan.h"

using namespace questral;
using namespace testworld;
using platform::FileType;

namespace {

// Records what Save asks of the desktop; `refuse` makes those calls fail.
class FakeIntegration final : public platform::SystemIntegration {
public:
    // refuse makes associate and removeAssociation fail for those types without touching
    // associated.
    std::set<FileType> associated, refuse;
    bool protocol = false;
    // User values keyed as "application/section/key", joined the same way by all three value
    // methods.
    std::map<std::string, std::string> values;
    bool associate(FileType t) override {
        if (refuse.count(t)) return false;
        associated.insert(t);
        return true;
    }
    bool removeAssociation(FileType t) override {
        if (refuse.count(t)) return false;
        // Removal succeeds only when the type was associated, that is, when erase removed exactly
        // one element.
        return associated.erase(t) == 1;
    }
    bool isAssociated(FileType t) override { return associated.count(t) != 0; }
    // Registering always succeeds; the assignment's value, true, is what is returned.
    bool registerUrlProtocol() override { return protocol = true; }
    void unregisterUrlProtocol() override { protocol = false; }
    bool isUrlProtocolRegistered(std::string&) override { return protocol; }
    // App-path queries and registration always succeed, and gameAppPath reports no path.
    bool isAppPathRegistered(std::string&) override { return true; }
    bool registerAppPath() override { return true; }
    std::string gameAppPath() override { return {}; }
    std::string userValue(const std::string& a, const std::string& s,
                          const std::string& k) override {
        auto it = values.find(a + "/" + s + "/" + k);
        return it == values.end() ? std::string() : it->second;
    }
    platform::Result<void> setUserValue(const std::string& a, const std::string& s,
                                        const std::string& k, const std::string& v) override {
        values[a + "/" + s + "/" + k] = v;
        return {};
    }
    platform::Result<void> removeUserValue(const std::string& a, const std::string& s,
                                           const std::string& k) override {
        values.erase(a + "/" + s + "/" + k);
        return {};
    }
    bool hasOpenWithEntry() override { return false; }
    platform::Result<void> setOpenWithEntry(bool) override { return {}; }
};

}  // namespace

TEST(OptionsPlan, TransitionsTable) {
    using Types = std::vector<FileType>;
    const struct {
        const char* name;
        void (*change)(OptionsState& stored, OptionsState& shown);
        Types associate, remove;
        bool reg, unreg, setDefault, clearDefault, styleChanged;
    } rows[] = {
        {"nothing changed",
         [](OptionsState&, OptionsState&) {},
         {},
         {},
         false,
         false,
         false,
         false,
         false},
        {"ticked and not associated",
         [](OptionsState&, OptionsState& n) { n.bms = n.stl = true; },
         {FileType::Bms, FileType::Stl},
         {},
         false,
         false,
         false,
         false,
         false},
        {"cleared and associated",
         [](OptionsState& o, OptionsState&) { o.lst = true; },
         {},
         {FileType::Lst},
         false,
         false,
         false,
         false,
         false},
        {"matching ticks touch nothing",
         [](OptionsState& o, OptionsState& n) { o.bms = n.bms = o.protocol = n.protocol = true; },
         {},
         {},
         false,
         false,
         false,
         false,
         false},
        {"protocol on",
         [](OptionsState&, OptionsState& n) { n.protocol = true; },
         {},
         {},
         true,
         false,
         false,
         false,
         false},
        {"protocol off",
         [](OptionsState& o, OptionsState&) { o.protocol = true; },
         {},
         {},
         false,
         true,
         false,
         false,
         false},
        {"default launcher ticked",
         [](OptionsState&, OptionsState& n) { n.defaultLauncher = true; },
         {},
         {},
         false,
         false,
         true,
         false,
         false},
        {"ours cleared",
         [](OptionsState& o, OptionsState&) { o.defaultLauncher = true; },
         {},
         {},
         false,
         false,
         false,
         true,
         false},
        {"style changed",
         [](OptionsState&, OptionsState& n) { n.style = "/s/new.stl"; },
         {},
         {},
         false,
         false,
         false,
         false,
         true},
    };
    for (const auto& r : rows) {
        OptionsState stored, shown;
        // Both states start with the same style, so only a row that sets one differs in style.
        stored.style = shown.style = "/s/default.stl";
        // Each row changes the stored or shown state; associations and the protocol appear in the
        // plan only where the stored and shown values differ, as "matching ticks touch nothing"
        // shows.
        r.change(stored, shown);
        const OptionsPlan p = PlanOptionsSave(stored, shown);
        EXPECT_EQ(p.associate, r.associate) << r.name;
        EXPECT_EQ(p.removeAssociation, r.remove) << r.name;
        EXPECT_EQ(p.registerProtocol, r.reg) << r.name;
        EXPECT_EQ(p.unregisterProtocol, r.unreg) << r.name;
        EXPECT_EQ(p.setDefaultLauncher, r.setDefault) << r.name;
        EXPECT_EQ(p.clearDefaultLauncher, r.clearDefault) << r.name;
        EXPECT_EQ(p.styleChanged, r.styleChanged) << r.name;
    }
    // A trailing slash is dropped from the game folder, but a bare root stays "/"; an empty shown
    // style is planned as "{none}" and counts as a change.
    OptionsState stored, shown;
    stored.style = "/s/default.stl";
    shown.gameFolder = "/games/qarn/";
    const OptionsPlan p = PlanOptionsSave(stored, shown);
    EXPECT_EQ(p.values.gameFolder, "/games/qarn");
    EXPECT_EQ(p.values.style, "{none}");  // an emptied style box
    EXPECT_TRUE(p.styleChanged);
    shown.gameFolder = "/";
    EXPECT_EQ(PlanOptionsSave(stored, shown).values.gameFolder, "/");
}

TEST(OptionsPlan, SaveWritesEverythingAndSummarisesEveryFailure) {
    World w;
    FakeIntegration sys;
    // Lst starts out associated and Bms is refused throughout, so loading sees lst ticked.
    sys.associated = {FileType::Lst};
    sys.refuse = {FileType::Bms};
    // Values of another copy at a different folder; loading with them gives defaultLauncher false,
    // and Save must leave them alone.
    sys.values["Kolvane/DEFAULT/APP"] = "/other/copy";  // another copy's values
    sys.values["Kolvane/DEFAULT/EXE"] = "questral";
    OptionsState stored = LoadOptionsState(w.settings, sys, "/opt/questral", "questral", "/g");
    EXPECT_TRUE(stored.lst);
    EXPECT_FALSE(stored.defaultLauncher);
    OptionsState shown = stored;
    shown.gameFolder = "/games/qarn/";
    shown.parameters = "/D /S";
    shown.bms = shown.stl = true;
    shown.lst = false;
    // Refusing Lst only after loading lets stored.lst be true, so the plan removes the association
    // and that removal fails.
    sys.refuse.insert(FileType::Lst);
    // Failures are collected instead of stopping the save: after the Bms failure Stl is still
    // associated, the game folder and parameters are still written, and both failures come back in
    // order.
    const auto failures = CarryOutOptionsPlan(PlanOptionsSave(stored, shown), w.settings, sys,
                                              "/opt/questral", "questral");
    EXPECT_EQ(failures, (std::vector<std::string>{
                            "Failed to associate *.bms files to this program.",
                            "Failed to remove *.lst files association with this program."}));
    EXPECT_TRUE(sys.associated.count(FileType::Stl));
    EXPECT_EQ(w.settings.getGameFolderSetting(), "/games/qarn");
    EXPECT_EQ(w.settings.getGameParameters(), "/D /S");
    EXPECT_EQ(sys.values["Kolvane/DEFAULT/APP"], "/other/copy");  // not ours: kept
}
