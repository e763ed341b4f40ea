// Writes a fixture game folder for tests and demos: make_fixture_game <game folder> [map folder]
#include <cstdio>
#include <exception>

#include "FixtureGame.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <game folder> [map folder]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path game = argv[1];
    const std::filesystem::path maps = argc == 3 ? std::filesystem::path(argv[2]) : game / "maps";
    try {
        for (const auto& name : tools::writeFixtureGame(game, maps))
            std::printf("%s\n", (maps / name).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_fixture_game: %s\n", e.what());
        return 1;
    }
    return 0;
}
