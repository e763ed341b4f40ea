#pragma once
// Adds game types to every map of a play list: ORs a mask into the game-type field of each
// map's header. Only real maps are touched, each by an atomic replace, and a failing file does
// not stop the run.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace questral::hosting {

// The setter's nine boxes, in their order: caption and bit.
struct GameTypeBox {
    const char* caption;
    uint16_t bit;
};
inline constexpr GameTypeBox kGameTypeBoxes[9] = {
    {"Cooperative", 256},
    {"Deathmatch", 512},
    {"Team Deathmatch", 8192},
    {"King Of The Hill", 1024},
    {"Team King Of The Hill", 16384},
    {"Capture The Flag", 4096},
    {"Search And Destroy", 32768},
    {"Attack And Defend", 128},
    {"FlagBall", 2048},
};

struct GameTypeOutcome {
    std::string file;
    enum class Kind { Changed, Unchanged, Skipped, Failed } kind = Kind::Unchanged;
    std::string reason;  // for Skipped and Failed
};

struct GameTypeReport {
    std::vector<GameTypeOutcome> files;
    size_t count(GameTypeOutcome::Kind k) const;
    // One line per file that was skipped or failed; "" when there is none.
    std::string problems() const;
};

// Sets `mask` in each file. `progress(done, total)` runs after each file.
GameTypeReport addGameTypes(const std::vector<std::string>& files, uint16_t mask,
                            const std::function<void(size_t, size_t)>& progress = {});

}  // namespace questral::hosting
