#pragma once
// The running game as a service: found by the exact title of its main window, then read and
// written at fixed addresses of its memory and sent key presses. While nothing is bound, reads
// give 0 and writes and keys do nothing, so a missing or closed game can never make us touch
// another process.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform {

// Windows virtual-key codes the launcher sends.
inline constexpr int kVkReturn = 13;
inline constexpr int kVkConsole = 192;  // the key left of 1 on a US layout

class GameProcess {
public:
    virtual ~GameProcess() = default;

    // Binds to the process whose top-level window carries exactly `title` (double blanks
    // included) and whose program name is one of the accepted names. True when bound.
    virtual bool attachByTitle(const std::string& title) = 0;
    // True while bound to a process that still runs; a process that has gone is let go.
    virtual bool attached() = 0;
    virtual void detach() = 0;
    // The bound process id, 0 when none.
    virtual int pid() const = 0;
    // The title the binding was made with, "" when none. A tool checks it before it writes, so
    // it never writes at its build's addresses into a game bound for another build.
    virtual const std::string& boundTitle() const = 0;

    virtual uint8_t readByte(uint32_t address) = 0;
    // A signed 32-bit little-endian value.
    virtual int32_t readLong(uint32_t address) = 0;
    // Writes `text` (UTF-8) as Windows-1252 bytes and a NUL, at most `maxBytes` bytes before
    // the NUL. False, writing nothing, when unbound, when a character has no Windows-1252
    // byte, or when the write fails.
    virtual bool writeText(uint32_t address, const std::string& text, size_t maxBytes) = 0;
    // Gives the bound game window the input focus (raising it where a window manager runs).
    // Held: it had the focus already; Given: it has it now; Refused: unbound, or it does not
    // take it.
    enum class Focus { Held, Given, Refused };
    virtual Focus focus() = 0;
    // Presses and releases the key in the bound game window, once it holds the input focus
    // (given again when it has lost it). False, pressing nothing, when unbound or when the
    // window does not take the focus: a key pressed anyway would land in whatever window has
    // it, and one sent to the game window alone is dropped by Wine.
    virtual bool pressKey(int virtualKey) = 0;
};

// The bytes writeText puts into the game: Windows-1252, cut to maxBytes, then a NUL;
// false for text with a character the code page lacks.
bool gameTextBytes(const std::string& text, size_t maxBytes, std::string& out);

}  // namespace platform
