// Two writers of one archive: whatever each saves is there afterwards, whichever saves last.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "questral/archives/ClsPFF.h"
#include "questral/archives/tests/PffTestSupport.h"

using namespace questral::archives;
using namespace pfftest;

namespace {

using Model = std::map<std::string, Bytes>;

std::optional<Model> modelOf(const fs::path& path) {
    ClsPFF pff;
    if (!pff.LoadPff(path.string())) return std::nullopt;
    Model m;
    for (int32_t i = 0; i < pff.PFFTotalFiles(); ++i) {
        Bytes data;
        EXPECT_TRUE(pff.ExtractFile(i, data));
        m[valueOf(pff.FileName(i))] = data;
    }
    return m;
}

// A saved archive: A (10 bytes), B (20), C (30); C's data ends at the table.
struct Base {
    TempDir dir;
    fs::path path = dir / "qarn.pff";
    Model model{{"A", content(10, 1)}, {"B", content(20, 2)}, {"C", content(30, 3)}};
    Base() {
        ClsPFF pff;
        pff.NewPffFile(path.string());
        for (const auto& [name, data] : model) EXPECT_TRUE(pff.PackFile(data, name));
        EXPECT_TRUE(pff.SavePffFile());
    }
};

struct Edit {
    std::function<void(ClsPFF&)> apply;
    std::function<void(Model&)> expect;  // what the edit does to the model once saved
};

Edit pack(const std::string& name, size_t size, uint8_t seed) {
    return {[=](ClsPFF& p) { p.PackFile(content(size, seed), name); },
            [=](Model& m) { m[name] = content(size, seed); }};
}

Edit renamed(const std::string& from, const std::string& to) {
    return {[=](ClsPFF& p) { p.FileName(from, to); },
            [=](Model& m) {
                m[to] = m[from];
                m.erase(from);
            }};
}

Edit andThen(const Edit& a, const Edit& b) {
    return {[=](ClsPFF& p) {
                a.apply(p);
                b.apply(p);
            },
            [=](Model& m) {
                a.expect(m);
                b.expect(m);
            }};
}

}  // namespace

// Both writers load the same archive; the second saves first, while the first still holds its
// edits (as the main window does while its overwrite question waits).
TEST(PffTwoWriters, LaterSaveKeepsTheEarlierSavesEntries) {
    struct Row {
        const char* name;
        Edit first, second;
    } rows[] = {
        {"both add an entry", pack("NEW1.BMS", 40, 4), pack("NEW2.BMS", 50, 5)},
        {"one replaces with longer data, one adds", pack("A", 25, 6), pack("NEW.BMS", 15, 7)},
        {"one grows the last entry, one adds", pack("C", 45, 8), pack("NEW.BMS", 15, 9)},
        {"both grow the last entry", pack("C", 45, 8), pack("C", 60, 9)},
        {"one replaces in place, one adds", pack("B", 5, 10), pack("NEW.BMS", 70, 11)},
        {"both add the same name", pack("SAME.BMS", 12, 12), pack("SAME.BMS", 30, 13)},
        {"one renames, one replaces", renamed("A", "A2"), pack("B", 35, 14)},
        {"one replaces, one renames it", pack("B", 35, 14), renamed("B", "B2")},
        {"one adds, renames what it added and adds its old name again, one adds",
         andThen(andThen(pack("NEW", 15, 4), renamed("NEW", "NEW2")), pack("NEW", 25, 5)),
         pack("OTHER.BMS", 30, 6)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Base base;
        ClsPFF first, second;
        ASSERT_TRUE(first.LoadPff(base.path.string()));
        ASSERT_TRUE(second.LoadPff(base.path.string()));
        row.first.apply(first);
        row.second.apply(second);
        EXPECT_TRUE(second.SavePffFile());
        EXPECT_TRUE(first.SavePffFile());
        Model expected = base.model;
        row.second.expect(expected);
        row.first.expect(expected);
        EXPECT_EQ(modelOf(base.path), expected);
        EXPECT_EQ(fs::file_size(base.path), liveEnd(base.path));
        // What the first writer holds now is the archive as saved.
        EXPECT_TRUE(first.PackFile(content(3, 15), "LAST.BMS"));
        EXPECT_TRUE(first.SavePffFile());
        expected["LAST.BMS"] = content(3, 15);
        EXPECT_EQ(modelOf(base.path), expected);
    }
}

// An edit of an entry that the other writer renamed in between cannot be applied to the entry
// it meant: the save is refused, said, and the archive keeps the other writer's state.
TEST(PffTwoWriters, EditOfAnEntryRenamedMeanwhileIsRefused) {
    Base base;
    ClsPFF first, second;
    ASSERT_TRUE(first.LoadPff(base.path.string()));
    ASSERT_TRUE(second.LoadPff(base.path.string()));
    EXPECT_TRUE(first.FileName("A", "MINE"));
    EXPECT_TRUE(second.FileName("A", "THEIRS"));
    EXPECT_TRUE(second.SavePffFile());
    const Bytes saved = readBytes(base.path);
    const auto refused = first.SavePffFile();
    ASSERT_FALSE(refused) << "saved over the other writer's rename";
    EXPECT_EQ(refused.error(), PffFailure(kPffErrChanged));
    EXPECT_EQ(readBytes(base.path), saved);
    EXPECT_TRUE(first.Edited());
}

// Processes packing into one archive at the same moment, many times over: every save that
// reported success is found afterwards, and the archive always loads.
TEST(PffTwoWriters, ConcurrentProcessesLoseNoEntry) {
    Base base;
    constexpr int kRounds = 12, kWriters = 3;
    Model expected = base.model;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::pair<pid_t, std::string>> children;
        for (int w = 0; w < kWriters; ++w) {
            const std::string name = "R" + std::to_string(round) + "W" + std::to_string(w);
            const Bytes data = content(100 + 37 * w + round, static_cast<uint8_t>(round + w));
            const pid_t pid = fork();
            if (pid == 0) {
                ClsPFF pff;
                const bool ok = pff.LoadPff(base.path.string()) && pff.PackFile(data, name) &&
                                pff.SavePffFile();
                _exit(ok ? 0 : 1);
            }
            children.emplace_back(pid, name);
            expected[name] = data;
        }
        for (const auto& [pid, name] : children) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
        }
        const auto model = modelOf(base.path);
        ASSERT_TRUE(model) << "round " << round << ": the archive no longer loads";
        ASSERT_EQ(*model, expected) << "round " << round;
    }
}
