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
    // Makes the bound game window the one keys go to: gives it the input focus (raising it
    // where a window manager runs) and, for a window that takes the focus itself (Wine's), tells
    // it to take it, every time: Wine keeps an active window of its own, which another Wine
    // program opened since may hold while the input focus is still on the game, and keys then
    // go nowhere. Held: nothing had to be done; Given: it was asked, and needs a moment before
    // a key; Refused: unbound, or it does not take the focus.
    enum class Focus { Held, Given, Refused };
    virtual Focus focus() = 0;
    // Why a key was or was not pressed.
    enum class Key {
        Pressed,
        Unbound,   // no game is bound, or it has gone
        NoFocus,   // the game window does not hold the input focus
        Grabbed,   // another program holds the keyboard or the pointer (an open menu does)
        Shortcut,  // another program takes this key as a shortcut (a hotkey tool does)
        Failed,    // the key cannot be pressed on this display at all
    };
    // Presses and releases the key in the bound game window, only while it holds the input
    // focus and no other program holds the keyboard or the pointer or takes the key as a
    // shortcut: a key pressed then would go to that program (a Return could pick the item of its
    // open menu), and one sent to the game window alone is dropped by Wine. Gives no focus
    // itself; focus() does.
    virtual Key pressKey(int virtualKey) = 0;
    // Whether another program takes the key, pressed as it would be now, as a shortcut: it would
    // get the key instead of the game.
    virtual bool usedAsShortcut(int virtualKey) = 0;

    // A key pressed while the game window holds the focus can still end elsewhere: a click
    // into another window, or a window that opens, may move the focus, or Wine's active window,
    // before the game has taken the key. Such things are watched for while a message is typed.
    enum class Disturbance {
        Nothing,
        Input,     // a click outside the game window, or a key press, on the desktop's own devices
        Window,    // a window opened
        NoAnswer,  // the game did not answer after the keys: it may not have taken them
    };
    // Starts watching, from now, for what could move keys meant for the game; what was seen
    // before is forgotten. False, watching nothing, when unbound or the display cannot say.
    virtual bool watch() = 0;
    // The first thing seen since watch(), Nothing while nothing was.
    virtual Disturbance disturbance() = 0;
    // Whether the game has taken every key pressed into it so far, so that nothing can move
    // them any more: asks it after a key and is true once it has answered, or at once for a game
    // that cannot be asked. Before the first key since watch() it tells whether the game answers
    // at all: a hung game would take keys and do nothing with them. Always false while the
    // game's process is stopped. Only while watching.
    virtual bool keysTaken() = 0;
    virtual void unwatch() = 0;

    // Makes this connection the only one of the launcher's, in any of its running copies, that
    // presses keys on its display until releaseKeys(): two copies typing into one game would mix
    // their keys. False while another holds them.
    virtual bool takeKeys() = 0;
    virtual void releaseKeys() = 0;
};

// The name a user knows a virtual key by ("T", "Enter"), for messages.
std::string keyName(int virtualKey);

// The bytes writeText puts into the game: Windows-1252, cut to maxBytes, then a NUL;
// false for text with a character the code page lacks.
bool gameTextBytes(const std::string& text, size_t maxBytes, std::string& out);

}  // namespace platform
