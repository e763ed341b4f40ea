#pragma once
// The editor started on a game folder made at test time: the demo world with the editor's
// tables, copied for each test.

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/CaseBlindPath.h"
#include "platform/Prompts.h"
#include "platform/Random.h"
#include "platform/fakes/FakePrompts.h"
#include "platform/fakes/FakeRandom.h"
#include "qarnedit/data/ShippedFiles.h"
#include "qarnedit/ui/EditorApp.h"
#include "tools/DemoWorld.h"

namespace qarnedit::test {

namespace fs = std::filesystem;

inline constexpr CharMetrics kMetrics{8, 16};

// The demo world with the editor's tables, made once per test program; each test works on a
// copy of its own.
inline const fs::path& templateFolder() {
    static QTemporaryDir dir;
    static const bool made = [] {
        const fs::path root = dir.path().toStdString();
        tools::writeDemoWorld(root, root / "maps");
        for (const ShippedFile& f : shippedEditorFiles())
            if (!platform::resolveCaseBlind(root, f.name))
                platform::writeFileAtomic(root / f.name, std::as_bytes(f.bytes));
        return true;
    }();
    (void)made;
    static const fs::path path = dir.path().toStdString();
    return path;
}

class GameFolder {
public:
    GameFolder() { fs::copy(templateFolder(), path(), fs::copy_options::recursive); }
    fs::path path() const { return dir_.path().toStdString(); }
    void remove(const char* name) {
        if (auto file = platform::resolveCaseBlind(path(), name)) fs::remove(*file);
    }
    void write(const char* name, const std::string& bytes) {
        remove(name);
        std::ofstream(path() / name, std::ios::binary) << bytes;
    }

private:
    QTemporaryDir dir_;
};

struct Started {
    platform::FakePrompts prompts;
    platform::FakeRandom random;
    std::unique_ptr<EditorApp> app;
    int status = -1;

    Started(const GameFolder& game, std::vector<std::string> args = {}) {
        args.insert(args.begin(), game.path().string());
        app = std::make_unique<EditorApp>(prompts, random, args, fs::current_path());
        status = app->start(kMetrics, false);
    }
};

}  // namespace qarnedit::test
