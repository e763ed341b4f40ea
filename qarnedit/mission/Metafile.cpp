/*
 * Writes a mission page as a text metafile and reads one back. Writing goes through Writer, which
 * builds the whole text in memory with CR LF line ends and marks itself failed when a text could
 * not survive a round trip. mis_Format adds a date line in front, while mis_Content leaves it out
 * so that two pages compare by content alone. Reading hands each parsed line to Reader, a state
 * machine whose state is the open section; "end" closes most sections, and the end-of-file call
 * checks that the file is whole. Backups use a number held by a lock per running process, and the
 * paint is saved beside them as a PCX.
 */
#include "qarnedit/mission/Metafile.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <unordered_map>

#include "platform/AtomicFile.h"
#include "platform/CaseBlindPath.h"
#include "platform/Paths.h"
#include "platform/RandomAccessFile.h"
#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/LineParser.h"
#include "qarnedit/engine/Pcx.h"
#include "qarnedit/engine/TextTable.h"
#include "qarnedit/engine/Util.h"
#include "qarnedit/mission/Mission.h"

namespace qarnedit {

namespace {

// Every line written ends with CR LF.
constexpr const char* kEol = "\r\n";

// ---- writing ----

class Writer {
public:
    // Reserving 64 KiB up front saves regrowing the string while a page is written.
    explicit Writer(std::string* error) : error_(error) { out_.reserve(1 << 16); }

    void line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        char buffer[512];
        // vsnprintf returns the length it needed, or a negative number on error. The clamp keeps
        // only what fit: a 600-character result appends 511 bytes, and an error appends nothing.
        int n = std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        out_.append(buffer, size_t(std::clamp(n, 0, int(sizeof buffer) - 1)));
        out_ += kEol;
    }
    // indent, key and decimal numbers separated by blanks: most lines of a metafile.
    void numbers(const char* indent, const char* key, std::initializer_list<int32_t> values) {
        out_.append(indent).append(key);
        for (int32_t v : values) {
            // A leading blank plus at most 11 characters for an int32 (-2147483648) fits in 16
            // bytes.
            char digits[16];
            digits[0] = ' ';
            // to_chars writes no terminator, so the length is taken from the returned end pointer.
            auto end = std::to_chars(digits + 1, digits + sizeof digits, v).ptr;
            out_.append(digits, size_t(end - digits));
        }
        out_ += kEol;
    }
    void blank() { out_ += kEol; }
    // key "text": a value the reader takes back unchanged only when it holds no double quote
    // and no line break, since the quotes delimit it and lines end at a line break.
    void quoted(const char* indent, const char* key, std::string_view text, const char* what) {
        // A refused text leaves out the whole line, and the writer is marked failed so its caller
        // throws the output away.
        if (!checkText(text, what)) return;
        out_.append(indent).append(key).append(" \"").append(text).append("\"");
        out_ += kEol;
    }
    // key text: written bare as the game's files have it, or quoted when it holds a separator.
    void bare(const char* key, std::string_view text, const char* what) {
        if (!checkText(text, what)) return;
        // A text with a blank, comma or tab is quoted so it reads back as one token. For example,
        // the terrain "my map" is written as terrain "my map".
        bool separator = text.find_first_of(" ,\t") != std::string_view::npos;
        out_.append("  ").append(key).append(separator ? " \"" : " ");
        out_.append(text).append(separator ? "\"" : "");
        out_ += kEol;
    }
    // Free text read by nothing (a definition's display name): made safe rather than refused.
    void loose(const char* key, std::string_view text) {
        // Double quotes become apostrophes and line breaks become blanks, so this line never fails
        // the write.
        std::string safe(text);
        std::replace(safe.begin(), safe.end(), '"', '\'');
        std::replace_if(
            safe.begin(), safe.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        out_.append("  ").append(key).append(" \"").append(safe).append("\"");
        out_ += kEol;
    }
    // Appended as it is, with no line end.
    void raw(std::string_view text) { out_.append(text); }

    bool failed() const { return failed_; }
    // Moves the text out, so it is called once, after all writing.
    std::string take() { return std::move(out_); }

private:
    bool checkText(std::string_view text, const char* what) {
        // Only the first refusal sets the message, so the user sees the first text at fault; later
        // refusals just keep failed_ set.
        if (text.find_first_of("\"\r\n") == std::string_view::npos) return true;
        if (!failed_ && error_ != nullptr) {
            *error_ = std::string(what) +
                      " contains a double quote or a line break, which a mission file cannot "
                      "hold. Change the text and save again.";
        }
        failed_ = true;
        return false;
    }

    std::string out_;
    std::string* error_;
    bool failed_ = false;
};

// For example, ("The name of event", 3) gives "The name of event 3", which is used in refusal
// messages.
std::string label(const char* kind, int number) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s %d", kind, number);
    return buffer;
}

void writeGeneral(Writer& w, const MissionPage& p) {
    w.line("begin general_information");
    // The reader compares this against kMetafileVersion and refuses files written by a newer
    // version.
    w.line("  file_version %d", kMetafileVersion);
    w.quoted("  ", "name", mission_Text(p.name), "The mission name");
    w.quoted("  ", "designer", mission_Text(p.designer), "The designer's name");
    w.bare("terrain", mission_Text(p.terrain), "The terrain name");
    w.bare("cnv_file", mission_Text(p.cnv_file), "The dialog file name");
    w.bare("tt_file", mission_Text(p.tt_file), "The mission text file name");
    w.line("  terrain_color %i", p.terrain_color);
    // The flag words are cast to int32_t so %i prints them signed; a word with bit 31 set comes
    // out negative, which the reader's range still takes.
    w.line("  attrib %i", int32_t(p.attrib));
    w.line("  visible_if %i", int32_t(p.visible_if));
    w.line("  notvisible_if %i", int32_t(p.notvisible_if));
    w.line("  arty %i", p.arty);
    w.line("  water_level %i", p.water_level);
    w.line("  fog_level %i", p.fog_level);
    w.line("  fog_color %i", int32_t(p.fog_color));
    w.line("  weather_type %i", p.weather_type);
    w.line("  lowest_elev %i", p.lowest_elev);
    // The counts let the reader check at the end that the last item and event arrived.
    w.line("  num_items %i", p.itemCount);
    w.line("  num_events %i", p.eventCount);
    w.line("  subgoals_win %i %i %i %i", p.subgoals_win[0], p.subgoals_win[1], p.subgoals_win[2],
           p.subgoals_win[3]);
    w.line("  subgoals_lose %i %i %i %i", p.subgoals_lose[0], p.subgoals_lose[1],
           p.subgoals_lose[2], p.subgoals_lose[3]);
    w.line("  sunset %i", p.sunset);
    // One line per column c from 0 to 4, with the five rows in a fixed order; the reader's
    // default_loadout case expects that same order.
    for (int c = 0; c < 5; ++c) {
        w.line("  default_loadout %i %i %i %i %i %i", c, p.loadout[kLoadPrimary][c],
               p.loadout[kLoadSecondary][c], p.loadout[kLoadSidearm][c],
               p.loadout[kLoadExplosives][c], p.loadout[kLoadAux][c]);
    }
    w.line("  teammate %i %i", p.teammate[0], p.teammate[1]);
    w.line("  wind %i %i", p.wind[0], p.wind[1]);
    // Side 0 is written as blue and side 1 as red, with eight numbers each.
    for (int side = 0; side < 2; ++side) {
        const int32_t* n = p.wpNames[side];
        w.line("  %s %i %i %i %i %i %i %i %i", side == 0 ? "wp_names_blue" : "wp_names_red", n[0],
               n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
    }
    w.line("end general_information");
    w.blank();
}

// Line breaks of the briefing stand as '|' in the file; a CR LF pair is one break.
void writeBriefing(Writer& w, const MissionPage& p) {
    std::string_view text = mission_Text(p.briefing);
    // An empty briefing writes no section at all.
    if (text.empty()) return;
    std::string flat;
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR followed by LF is skipped so the LF alone becomes one '|'. For example, "a\r\nb\rc"
        // becomes "a|b|c".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        flat += (text[i] == '\r' || text[i] == '\n') ? '|' : text[i];
    }
    w.line("begin briefing");
    // The briefing is split into pieces of 100 characters, one per "brief" line; the reader joins
    // them again.
    for (size_t at = 0; at < flat.size(); at += 100)
        w.quoted("  ", "brief", std::string_view(flat).substr(at, 100), "The briefing");
    // The reader closes a briefing only on "endbriefing", since "end" does not close the briefing
    // state.
    w.line("endbriefing");
    w.blank();
}

struct NumberKey {
    const char* key;
    int32_t value;
};

// "begin <section> n", the description and the numbers that are not 0; endSection closes it.
void beginSection(Writer& w, const char* section, const char* what, int n,
                  std::string_view description, std::initializer_list<NumberKey> keys) {
    // The description line comes first, then only the keys whose value is not 0.
    w.line("begin %s %i", section, n);
    w.quoted("  ", "description", description, label(what, n).c_str());
    for (const NumberKey& k : keys)
        if (k.value != 0) w.line("  %s %i", k.key, k.value);
}

void endSection(Writer& w, const char* section) {
    w.line("end %s", section);
    w.blank();
}

void writeTables(Writer& w, const MissionPage& p) {
    // Entry 0 of these tables is never written, and the reader sends sections numbered 0 of them
    // to a spare.
    for (int n = 1; n < kMaxAreaTriggers; ++n) {
        const AreaTrigger& t = p.areaTriggers[n];
        // Skipped when the entry has neither a number nor a description.
        if (t.number == 0 && t.description[0] == 0) continue;
        beginSection(w, "areatrig", "The description of area trigger", n,
                     mission_Text(t.description), {{"color", t.color}, {"attrib", t.flags}});
        endSection(w, "areatrig");
    }
    for (int n = 1; n < kMaxWaypointLists; ++n) {
        const WaypointList& l = p.waypoints[n];
        if (l.count == 0 && l.description[0] == 0) continue;
        beginSection(w, "waypoint", "The description of waypoint list", n,
                     mission_Text(l.description), {{"color", l.color}, {"attrib", l.flags}});
        endSection(w, "waypoint");
    }
    for (int n = 1; n < kMaxGroups; ++n) {
        const MissionGroup& g = p.groups[n];
        if (g.members == 0 && g.description[0] == 0) continue;
        beginSection(w, "group", "The description of group", n, mission_Text(g.description),
                     {{"attrib", g.flags}, {"color", g.color}, {"commander", g.commander}});
        endSection(w, "group");
    }
    for (int n = 1; n < kMaxWavLists; ++n) {
        const WavList& v = p.wavs[n];
        if (v.file_name[0] == 0 && v.description[0] == 0) continue;
        beginSection(w, "wav_list", "The description of wav list", n, mission_Text(v.description),
                     {});
        w.quoted("  ", "file_name", mission_Text(v.file_name),
                 label("The file name of wav list", n).c_str());
        endSection(w, "wav_list");
    }
    // Layers start at 0, unlike the tables above.
    for (int n = 0; n < kMaxLayers; ++n) {
        const LayerInfo& l = p.layers[n];
        if (l.name[0] == 0) continue;
        beginSection(w, "layer", "The name of layer", n, mission_Text(l.name), {});
        w.line("  color \"%d\"", l.color);
        endSection(w, "layer");
    }
}

// order maps file columns to row slots: the i-th number written is r.v[order[i]].
void writeRow(Writer& w, const EventRow& r, const int (&order)[8]) {
    w.numbers("   ", "",
              {r.v[order[0]], r.v[order[1]], r.v[order[2]], r.v[order[3]], r.v[order[4]],
               r.v[order[5]], r.v[order[6]], r.v[order[7]]});
}

void writeEvents(Writer& w, const MissionPage& p) {
    static constexpr int kTriggerOrder[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // Action rows put slot 2 in the seventh column. For example, the file columns 0 to 7 hold
    // slots 0,1,3,4,5,6,2,7, matching the slots in the reader's row().
    static constexpr int kActionOrder[8] = {0, 1, 3, 4, 5, 6, 2, 7};
    for (int n = 0; n < p.eventCount; ++n) {
        const MissionEvent& e = p.events[n];
        w.line("begin event %i", n);
        w.quoted("  ", "name", mission_Text(e.name), label("The name of event", n).c_str());
        if (e.flags != 0) w.line("  attrib %i", e.flags);
        if (e.reset != 0) w.line("  reset_value %i", e.reset);
        if (e.delay != 0) w.line("  delay_value %i", e.delay);
        // The counts are clamped so a bad count never reads past the rows of an event.
        int triggers = std::clamp(e.triggerCount, 0, kMaxEventRows);
        int actions = std::clamp(e.actionCount, 0, kMaxEventRows);
        if (triggers > 0) {
            w.line("  begin triggers %i", triggers);
            for (int r = 0; r < triggers; ++r) writeRow(w, e.triggers[r], kTriggerOrder);
            w.line("  end triggers");
        }
        if (actions > 0) {
            w.line("  begin actions %i", actions);
            for (int r = 0; r < actions; ++r) writeRow(w, e.actions[r], kActionOrder);
            w.line("  end actions");
        }
        w.line("end event");
        w.blank();
    }
}

void writeItem(Writer& w, const MissionContext& ctx, const MissionItem& it, int n) {
    // Items are numbered by position, and the reader puts item n back at index n.
    w.numbers("", "begin item", {n});
    w.numbers("  ", "type_id", {it.type_id});
    // The definition's name is written for readers of the file; the item reader ignores "name".
    const ItemDef* def = itemdef_FindById(ctx.items, it.type_id);
    w.loose("name", def != nullptr ? mission_Text(def->name) : "(null)");
    w.numbers("  ", "id", {it.id});
    w.numbers("  ", "position", {it.x, it.y, it.z});
    // Facing is written only when either value is not 0; the reader ignores a facing line with a
    // single value.
    if (it.facing != 0 || it.facing2 != 0) w.numbers("  ", "facing", {it.facing, it.facing2});
    const struct {
        const char* key;
        int32_t value;
    } keys[] = {
        {"team", it.team},
        {"map_symbol", it.map_symbol},
        {"name_index", it.name_index},
        {"bmsi_attributes", it.bmsi_attributes},
        {"nolessthan", it.nolessthan},
        {"nomorethan", it.nomorethan},
        {"weapon_type", it.weapon_type},
        {"sweapon_type", it.sweapon_type},
        {"grenades", it.grenades},
        {"group_id", it.group_id},
        {"group_rel", it.group_rel},
        {"waypoint_id", it.waypoint_id},
        {"wpnumber", it.wpnumber},
        {"wpdistance", it.wpdistance},
        {"wpgoal0", it.wpgoal[0]},
        {"wpgoal1", it.wpgoal[1]},
        {"wpgoal2", it.wpgoal[2]},
        {"wpgoal3", it.wpgoal[3]},
        {"ttoolindex", it.ttoolindex},
        {"fov", it.fov},
        {"attributes", it.attributes},
        {"layer", it.layer},
        {"alert_state", it.alert_state},
        {"obliqueness", it.obliqueness},
        {"waccuracy2", it.waccuracy2},
        {"perception2", it.perception2},
        {"perfectionist2", it.perfectionist2},
        {"movetimer", it.movetimer},
        {"crouchtimer", it.crouchtimer},
        {"shoottimer", it.shoottimer},
        {"attention", it.attention},
        {"advancetimer", it.advancetimer},
    };
    // Keys whose value is 0 are left out.
    for (const auto& k : keys)
        if (k.value != 0) w.numbers("  ", k.key, {k.value});
    if (it.edistances[0] != 0 || it.edistances[1] != 0)
        w.numbers("  ", "edistances", {it.edistances[0], it.edistances[1]});
    const struct {
        const char* key;
        int8_t value;
    } blinks[] = {
        {"blink_group_a", it.blink_group_a},
        {"blink_group_b", it.blink_group_b},
        {"blink_parent_a", it.blink_parent_a},
        {"blink_parent_b", it.blink_parent_b},
    };
    // The byte-sized blink values are widened to int32_t for writing; the reader's i8 takes them
    // back.
    for (const auto& k : blinks)
        if (k.value != 0) w.numbers(" ", k.key, {k.value});
    w.line("end item");
    w.blank();
}

std::string dateLine() {
    // Only mis_Format writes this line, so the time never makes mis_Content differ.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "// mission metafile, saved on %i/%i/%i, %i:%2i",
                  local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, local.tm_hour,
                  local.tm_min);
    return buffer;
}

// ---- reading ----

enum State {
    // kBetween means no section is open, and only a "begin" line is taken there.
    kBetween = 0,
    kGeneral = 1,
    kItem = 2,
    kWaypoint = 3,
    kEvent = 4,
    kTriggers = 5,
    kActions = 6,
    kGroup = 7,
    kWav = 8,
    kLayer = 9,
    kWind = 10,
    kAreaTrigger = 11,
    kBriefing = 12,
};

// The keys of an item section: a whole-number or byte field, or a key read its own way.
enum ItemSpecial {
    // The values start at 1, so 0 in ItemKey::special means none.
    kIgnored = 1,
    kPosition,
    kFacing,
    kMoveTimer,
    kEDistances,
    kWaccuracy,
    kPerception,
    kPerfectionist,
    kLoadout,
    kBumper,
    kNameOverride,
    kWpGoal0,
};

// Each entry of kItemKeys sets exactly one of i32, i8 and special.
struct ItemKey {
    const char* key;
    int32_t MissionItem::*i32 = nullptr;
    int8_t MissionItem::*i8 = nullptr;
    int special = 0;
};

// Several words share a field: "alignment" fills team, and "blink_group" and "blink_parent" fill
// the _a fields. The wpgoal words map to kWpGoal0 plus their index.
const ItemKey kItemKeys[] = {
    {"type_id", &MissionItem::type_id},
    {"id", &MissionItem::id},
    {"team", &MissionItem::team},
    {"alignment", &MissionItem::team},
    {"map_symbol", &MissionItem::map_symbol},
    {"name_index", &MissionItem::name_index},
    {"bmsi_attributes", &MissionItem::bmsi_attributes},
    {"nolessthan", &MissionItem::nolessthan},
    {"nomorethan", &MissionItem::nomorethan},
    {"weapon_type", &MissionItem::weapon_type},
    {"sweapon_type", &MissionItem::sweapon_type},
    {"group_id", &MissionItem::group_id},
    {"group_rel", &MissionItem::group_rel},
    {"waypoint_id", &MissionItem::waypoint_id},
    {"wpnumber", &MissionItem::wpnumber},
    {"wpdistance", &MissionItem::wpdistance},
    {"ttoolindex", &MissionItem::ttoolindex},
    {"fov", &MissionItem::fov},
    {"attributes", &MissionItem::attributes},
    {"layer", &MissionItem::layer},
    {"alert_state", &MissionItem::alert_state},
    {"obliqueness", &MissionItem::obliqueness},
    {"waccuracy2", &MissionItem::waccuracy2},
    {"perception2", &MissionItem::perception2},
    {"perfectionist2", &MissionItem::perfectionist2},
    {"crouchtimer", &MissionItem::crouchtimer},
    {"shoottimer", &MissionItem::shoottimer},
    {"attention", &MissionItem::attention},
    {"advancetimer", &MissionItem::advancetimer},
    {"camo_type", &MissionItem::camo_type},
    {"speed", &MissionItem::speed},
    {"ai", &MissionItem::ai},
    {"advance", &MissionItem::advance},
    {"formation", &MissionItem::formation},
    {"icon_value", &MissionItem::icon_value},
    {"ammo_50_cal", &MissionItem::ammo_50_cal},
    {"ammo_tow", &MissionItem::ammo_tow},
    {"ammo_stinger", &MissionItem::ammo_stinger},
    {"ammo_grenade", &MissionItem::ammo_grenade},
    {"delay", &MissionItem::delay},
    {"smoke_time", &MissionItem::smoke_time},
    {"grenades", nullptr, &MissionItem::grenades},
    {"blink_group_a", nullptr, &MissionItem::blink_group_a},
    {"blink_group", nullptr, &MissionItem::blink_group_a},
    {"blink_group_b", nullptr, &MissionItem::blink_group_b},
    {"blink_parent_a", nullptr, &MissionItem::blink_parent_a},
    {"blink_parent", nullptr, &MissionItem::blink_parent_a},
    {"blink_parent_b", nullptr, &MissionItem::blink_parent_b},
    {"wpgoal0", nullptr, nullptr, kWpGoal0},
    {"wpgoal1", nullptr, nullptr, kWpGoal0 + 1},
    {"wpgoal2", nullptr, nullptr, kWpGoal0 + 2},
    {"wpgoal3", nullptr, nullptr, kWpGoal0 + 3},
    {"name", nullptr, nullptr, kIgnored},
    {"ai_name", nullptr, nullptr, kIgnored},
    {"value", nullptr, nullptr, kIgnored},
    {"position", nullptr, nullptr, kPosition},
    {"facing", nullptr, nullptr, kFacing},
    {"movetimer", nullptr, nullptr, kMoveTimer},
    {"edistances", nullptr, nullptr, kEDistances},
    {"waccuracy", nullptr, nullptr, kWaccuracy},
    {"perception", nullptr, nullptr, kPerception},
    {"perfectionist", nullptr, nullptr, kPerfectionist},
    {"loadout", nullptr, nullptr, kLoadout},
    {"bumper", nullptr, nullptr, kBumper},
    {"name_override", nullptr, nullptr, kNameOverride},
};

// Items make up most of a metafile, so their keys are found by a hash of the lower-cased key.
const ItemKey* findItemKey(const char* token) {
    // The map is built once on first use; its string_views point at the literals of the static
    // table, so they stay valid.
    static const std::unordered_map<std::string_view, const ItemKey*> kByName = [] {
        std::unordered_map<std::string_view, const ItemKey*> map;
        for (const ItemKey& k : kItemKeys) map.emplace(k.key, &k);
        return map;
    }();
    // 24 bytes cover the longest key; a token of 24 characters or more returns null without a
    // lookup.
    char lower[24];
    size_t n = 0;
    for (; token[n] != 0; ++n) {
        if (n == sizeof lower) return nullptr;  // longer than any key
        lower[n] = platform::asciiLower(token[n]);
    }
    auto found = kByName.find(std::string_view(lower, n));
    return found == kByName.end() ? nullptr : found->second;
}

class Reader {
public:
    Reader(MissionContext& ctx, MissionPage& page) : ctx_(ctx), p_(page) {}

    int line(const AsciiTokens* t, int number) {
        // A null t marks the end of the file. A section still open at that point gives 1;
        // otherwise finish() checks that the file is whole.
        if (t == nullptr) return state_ != kBetween ? 1 : finish();
        t_ = t;
        number_ = number;
        // "end" closes any section but the briefing. Inside a trigger or action block it returns
        // to the event, so a later "end event" closes the event itself.
        if (state_ != kBetween && state_ != kBriefing && is(0, "end")) {
            state_ = (state_ == kTriggers || state_ == kActions) ? kEvent : kBetween;
            return 0;
        }
        switch (state_) {
            case kBetween:
                return begin();
            case kGeneral:
                return general();
            case kItem:
                return item();
            case kWaypoint:
                return waypoint();
            case kEvent:
                return event();
            case kTriggers:
            case kActions:
                return row();
            case kGroup:
                return group();
            case kWav:
                return wav();
            case kLayer:
                return layer();
            case kWind:
                return wind();
            case kAreaTrigger:
                return areaTrigger();
            case kBriefing:
                return briefing();
        }
        // 1 marks a line the reader does not take.
        return 1;
    }

    // Set by file_version; the item reader uses it to drop movetimer on waypoint markers in files
    // older than version 2.
    int fileVersion = 0;

    // Called once after parsing, it gives one warning for all unfit numbers. For example, with
    // three of them, the first is told with its line and ", and so are 2 more numbers..." is
    // added.
    void tellUnfit() {
        if (unfitCount_ == 0) return;
        tell(unfit_ +
             (unfitCount_ == 1 ? std::string()
                               : ", and so are " + std::to_string(unfitCount_ - 1) +
                                     " more numbers of the file that do not fit theirs") +
             ".");
    }

private:
    // A token past the line's count, or a null one, matches nothing.
    bool is(int token, const char* word) const {
        return token < t_->count && t_->token[token] != nullptr &&
               platform::equalsNoCase(t_->token[token], word);
    }
    // A missing token reads as "".
    const char* text(int token) const { return token < t_->count ? t_->token[token] : ""; }
    // A number for a field of `bits` bits: what they hold read either way, signed or not (a flag
    // word with bit 31 set may stand as 4294967295), kept as its low bits. A number past them
    // would come out as another one: it reads as 0 and is told.
    int64_t fitted(int token, int bits) {
        const int64_t v = util_ParseWide(text(token));
        // For 8 bits the range is -128 to 255. A value of 200 passes and i8 makes it -56, while
        // 300 fails, reads as 0 and is told.
        const int64_t lowest = -(int64_t{1} << (bits - 1)), highest = (int64_t{1} << bits) - 1;
        if (v >= lowest && v <= highest) return v;
        unfit(token, bits, lowest, highest);
        return 0;
    }
    // Only the low bits are kept, so "4294967295" becomes -1.
    int32_t i32(int token) { return int32_t(uint32_t(uint64_t(fitted(token, 32)))); }
    int16_t i16(int token) { return int16_t(uint16_t(uint64_t(fitted(token, 16)))); }
    int8_t i8(int token) { return int8_t(uint8_t(uint64_t(fitted(token, 8)))); }
    // A real number has no unsigned form: what a signed field does not hold is told.
    int32_t real(int token) {
        // The value is truncated toward zero, so "2.9" gives 2 and "-2.9" gives -2.
        const double v = std::trunc(util_ParseReal(text(token)));
        if (v >= INT32_MIN && v <= INT32_MAX) return int32_t(v);  // false for NaN
        unfit(token, 32, INT32_MIN, INT32_MAX);
        return 0;
    }
    // The first number that did not fit is told with its line, the others counted: a file
    // written wrongly may have one on every item.
    void unfit(int token, int bits, int64_t lowest, int64_t highest) {
        // Every unfit number is counted, but only the first builds a message.
        if (unfitCount_++ > 0) return;
        std::string key = text(0);
        // A begin line is named by its section. A row line has no key token, so it is named as a
        // trigger or action row.
        if (is(0, "begin"))
            key = "begin " + std::string(text(1));
        else if (state_ == kTriggers || state_ == kActions)
            key = state_ == kTriggers ? "the trigger row's" : "the action row's";
        // A numbered section that would take the first entry's place in its table is left out.
        const bool skipped =
            is(0, "begin") && (is(1, "item") || is(1, "waypoint") || is(1, "event"));
        unfit_ = at() + util_UnfitNumber(key, text(token), bits, lowest, highest,
                                         skipped ? "the section is skipped" : "it is read as 0");
    }
    template <size_t N>
    void setText(char (&field)[N], int token = 1) const {
        // Token 1 is taken by default, and mission_SetText stores it in the field.
        mission_SetText(field, text(token));
    }
    void tell(const std::string& message) {
        ctx_.engine.reports.add(
            {kReportMissionFile, message, "Mission file", platform::Severity::Warning});
    }
    std::string at() const { return "Line " + std::to_string(number_) + ": "; }

    int begin() {
        // A line that is not "begin <name>" is not taken between sections.
        if (!is(0, "begin") || t_->count < 2) return 1;
        const int unfitBefore = unfitCount_;
        // The section number is optional; when it is absent it counts as 0.
        section_ = t_->count > 2 ? i32(2) : 0;
        // Read as 0, a number past 32 bits would name the first entry: it names none.
        const bool numbered = unfitCount_ == unfitBefore;
        // -1 lies outside every table, so entry() sends such a section to a spare.
        if (!numbered) section_ = -1;
        static constexpr struct {
            const char* name;
            State state;
        } kSections[] = {
            {"general_information", kGeneral},
            {"item", kItem},
            {"waypoint", kWaypoint},
            {"event", kEvent},
            {"group", kGroup},
            {"wav_list", kWav},
            {"layer", kLayer},
            {"wind", kWind},
            {"areatrig", kAreaTrigger},
            {"briefing", kBriefing},
        };
        for (const auto& s : kSections) {
            if (!is(1, s.name)) continue;
            state_ = s.state;
            // Records the general header, and numbered items and events, for finish().
            seen(state_);
            // Told once only. num_items also sets toldItems_, so a clamped count and an item past
            // the limit do not both warn.
            if (state_ == kItem && numbered && (section_ < 0 || section_ >= kMaxItems) &&
                !toldItems_) {
                tell(at() + "item " + std::to_string(section_) + " lies beyond the " +
                     std::to_string(kMaxItems) +
                     " items a mission can hold; it is left out, and so is any other like it.");
                toldItems_ = true;
            }
            // Each wind section adds one gust.
            if (state_ == kWind) startWind();
            return 0;
        }
        // An unknown section name is not taken.
        return 1;
    }

    void seen(State section) {
        if (section == kGeneral) generalSeen_ = true;
        // Only item numbers within the table are recorded.
        if (section == kItem && section_ >= 0 && section_ < kMaxItems) itemSeen_[section_] = true;
        if (section == kEvent && section_ >= 0 && section_ < kMaxEvents)
            eventSeen_[section_] = true;
    }

    // A file cut short between two sections reads without a bad line; what gives it away is a
    // header that is missing, or announced items and events whose last one never came. Read
    // as whole, it would be saved with blank items in place of the lost ones.
    int finish() {
        // The checks run in order and only the first gap is told. For example, "num_items 5" with
        // no "begin item 4" gives the items message.
        std::string missing;
        if (!generalSeen_)
            missing = "it has no general information";
        else if (p_.itemCount > 0 && !itemSeen_[p_.itemCount - 1])
            missing = "it announces " + std::to_string(p_.itemCount) +
                      " items, but the last of them is not in it";
        else if (p_.eventCount > 0 && !eventSeen_[p_.eventCount - 1])
            missing = "it announces " + std::to_string(p_.eventCount) +
                      " events, but the last of them is not in it";
        if (missing.empty()) return 0;
        tell("The mission file is not whole: " + missing + ". It may have been cut short.");
        return 1;
    }

    // A section numbered outside its table (or naming entry 0 of a table that never uses it)
    // is read into a spare entry and dropped.
    template <typename T, size_t N>
    T& entry(T (&table)[N], T& spare, int first = 0) {
        // With first = 1, a section numbered 0 goes to the spare, as does any number past the
        // table. The spare is cleared on every call, so it never holds more than one line of a
        // dropped section.
        if (section_ >= first && size_t(section_) < N) return table[section_];
        spare = T{};
        return spare;
    }

    struct NumberField {
        const char* key;
        int32_t* field;
    };
    // A table entry's lines: its description and whole numbers; 1 for any other key.
    template <size_t N>
    int describedKeys(char (&description)[N], std::initializer_list<NumberField> numbers) {
        // Takes the description and the listed numbers; any other key gives 1.
        if (is(0, "description")) {
            setText(description);
            return 0;
        }
        for (const NumberField& f : numbers) {
            if (!is(0, f.key)) continue;
            *f.field = i32(1);
            return 0;
        }
        return 1;
    }

    int general() {
        MissionPage& p = p_;
        const char* key = text(0);
        auto k = [&](const char* word) { return platform::equalsNoCase(key, word); };
        struct IntKey {
            const char* word;
            int32_t* field;
        };
        // attrib, visible_if, notvisible_if and fog_color are read through int32_t pointers,
        // matching the int32_t casts the writer prints them with.
        const IntKey ints[] = {
            {"terrain_color", &p.terrain_color},
            {"attrib", reinterpret_cast<int32_t*>(&p.attrib)},
            {"visible_if", reinterpret_cast<int32_t*>(&p.visible_if)},
            {"notvisible_if", reinterpret_cast<int32_t*>(&p.notvisible_if)},
            {"arty", &p.arty},
            {"water_level", &p.water_level},
            {"fog_level", &p.fog_level},
            {"fog_color", reinterpret_cast<int32_t*>(&p.fog_color)},
            {"weather_type", &p.weather_type},
            {"lowest_elev", &p.lowest_elev},
            {"sunset", &p.sunset},
            {"time_limit", &p.time_limit},
            {"tank_loadout", &p.tank_loadout},
        };
        for (const IntKey& f : ints) {
            if (!k(f.word)) continue;
            *f.field = i32(1);
            return 0;
        }
        // These keys are accepted and dropped.
        for (const char* ignored :
             {"mapkey_circle", "mapkey_fcircle", "mapkey_diamond", "mapkey_cross", "attribA",
              "attribB", "attribN", "default_equipment"}) {
            if (k(ignored)) return 0;
        }
        if (k("file_version")) {
            fileVersion = i32(1);
            // A later editor may store keys and values this one would read wrongly; reading
            // such a file half-way and saving it over itself would lose the difference.
            if (fileVersion > kMetafileVersion) {
                tell("This mission was saved by a newer editor (file version " +
                     std::to_string(fileVersion) + "); this editor reads files up to version " +
                     std::to_string(kMetafileVersion) + ". The mission was not opened.");
                // Returning 1 fails the load, so a newer file is not opened.
                return 1;
            }
        } else if (k("name")) {
            setText(p.name);
        } else if (k("designer")) {
            setText(p.designer);
        } else if (k("terrain")) {
            readTerrainName();
        } else if (k("cnv_file")) {
            setText(p.cnv_file);
        } else if (k("tt_file")) {
            setText(p.tt_file);
        } else if (k("num_items")) {
            int32_t n = i32(1);
            // Counts above the limit are clamped, and a negative count becomes 0.
            if (n > kMaxItems) {
                tell(at() + "the mission has " + std::to_string(n) + " items; a mission holds " +
                     std::to_string(kMaxItems) + ", so only the first " +
                     std::to_string(kMaxItems) + " are read.");
                // Keeps begin() from warning again about items past the limit.
                toldItems_ = true;
            }
            p.itemCount = std::clamp(n, 0, kMaxItems);
        } else if (k("num_events")) {
            int32_t n = i32(1);
            if (n > kMaxEvents) {
                tell(at() + "the mission has " + std::to_string(n) + " events; a mission holds " +
                     std::to_string(kMaxEvents) + ", so only the first " +
                     std::to_string(kMaxEvents) + " are read.");
            }
            p.eventCount = std::clamp(n, 0, kMaxEvents);
        } else if (k("subgoals_win") || k("subgoals_lose")) {
            int8_t* goals = k("subgoals_win") ? p.subgoals_win : p.subgoals_lose;
            // Four signed bytes come from tokens 1 to 4.
            for (int i = 0; i < 4; ++i) goals[i] = i8(1 + i);
        } else if (k("default_loadout")) {
            // c is the column and must be 0 to 4, or the line is dropped; tokens 2 to 6 then fill
            // the five rows in the writer's order.
            int32_t c = i32(1);
            if (c < 0 || c > 4) return 0;
            const LoadoutRow rows[5] = {kLoadPrimary, kLoadSecondary, kLoadSidearm, kLoadExplosives,
                                        kLoadAux};
            for (int i = 0; i < 5; ++i) p.loadout[rows[i]][c] = i32(2 + i);
        } else if (k("teammate") || k("wind")) {
            int32_t* pair = k("wind") ? p.wind : p.teammate;
            pair[0] = i32(1);
            pair[1] = i32(2);
        } else if (k("wp_names_blue") || k("wp_names_red")) {
            int32_t* names = p.wpNames[k("wp_names_blue") ? 0 : 1];
            // Only the tokens present are read, so missing names keep their earlier values.
            for (int i = 0; i < 8 && 1 + i < t_->count; ++i) names[i] = i32(1 + i);
        } else if (k("loadout")) {
            // Six values for the page's general loadout; writeGeneral does not write this key.
            for (int i = 0; i < 6; ++i) p.generalLoadout[i] = i32(1 + i);
        } else {
            return 1;
        }
        return 0;
    }

    void readTerrainName() {
        std::string_view name = text(1);
        // An empty name is stored as empty; any other name must pass terrain_IsBareName or no
        // terrain is set.
        if (!name.empty() && !terrain_IsBareName(name)) {
            tell(at() + "the terrain \"" + util_QuoteToken(name) +
                 "\" is not a plain file name in the game folder, so no terrain is loaded.");
            mission_SetText(p_.terrain, "");
            return;
        }
        setText(p_.terrain);
    }

    int item() {
        // Items numbered outside the table are read into spareItem_.
        MissionItem& it = entry(p_.items, spareItem_);
        const ItemKey* key = findItemKey(text(0));
        if (key == nullptr) return 1;
        if (key->i32 != nullptr) {
            it.*key->i32 = i32(1);
            return 0;
        }
        if (key->i8 != nullptr) {
            it.*key->i8 = i8(1);
            return 0;
        }
        switch (key->special) {
            case kPosition:
                it.x = i32(1);
                it.y = i32(2);
                it.z = i32(3);
                break;
            case kFacing:
                if (t_->count < 3) return 0;  // one value is ignored
                it.facing = i32(1);
                it.facing2 = i32(2);
                break;
            case kMoveTimer:
                // type_id is written before movetimer, so the type is already known here. Old
                // files keep the waypoint marker's movetimer unread.
                if (!(it.type_id == kWaypointMarkerId && fileVersion < 2)) it.movetimer = i32(1);
                break;
            case kEDistances:
                it.edistances[0] = i32(1);
                it.edistances[1] = i32(2);
                break;
            case kWaccuracy:
                it.waccuracy2 = real(1);
                break;
            case kPerception:
                it.perception2 = real(1);
                break;
            case kPerfectionist:
                it.perfectionist2 = real(1);
                break;
            case kLoadout:
                for (int i = 0; i < 5; ++i) it.loadout[i] = i32(1 + i);
                break;
            case kBumper:
            case kNameOverride: {
                // Four bytes from the text, padded with 0; a longer text is cut to four.
                char* field = key->special == kBumper ? it.bumper : it.name_override;
                std::string_view v = text(1);
                for (size_t i = 0; i < 4; ++i) field[i] = i < v.size() ? v[i] : 0;
                break;
            }
            case kWpGoal0:
            case kWpGoal0 + 1:
            case kWpGoal0 + 2:
            case kWpGoal0 + 3:
                // special - kWpGoal0 gives the index 0 to 3.
                it.wpgoal[key->special - kWpGoal0] = i8(1);
                break;
            default:
                break;  // read and ignored
        }
        return 0;
    }

    int waypoint() {
        WaypointList& l = entry(p_.waypoints, spareWaypoints_, 1);
        // speed is accepted and dropped.
        if (is(0, "speed")) return 0;
        // noloop and attrib both store into flags, so the last one read wins.
        return describedKeys(l.description,
                             {{"color", &l.color}, {"attrib", &l.flags}, {"noloop", &l.flags}});
    }

    int event() {
        MissionEvent& e = entry(p_.events, spareEvent_);
        if (is(0, "name")) {
            setText(e.name);
        } else if (is(0, "attrib")) {
            e.flags = i32(1);
        } else if (is(0, "reset_value")) {
            e.reset = i32(1);
        } else if (is(0, "delay_value")) {
            e.delay = i32(1);
        } else if (is(0, "begin") && (is(1, "triggers") || is(1, "actions"))) {
            bool triggers = is(1, "triggers");
            (triggers ? e.triggerCount : e.actionCount) = std::clamp(i32(2), 0, kMaxEventRows);
            rowCounter_ = 0;
            state_ = triggers ? kTriggers : kActions;
        } else {
            return 1;
        }
        return 0;
    }

    int row() {
        MissionEvent& e = entry(p_.events, spareEvent_);
        // Rows are counted whatever count the block announced.
        int r = rowCounter_++;
        if (r >= kMaxEventRows) {  // rows past the tenth have no slot
            // Told once, at the first row that has no slot.
            if (r == kMaxEventRows)
                tell(at() + "event " + std::to_string(section_) + " has more than the " +
                     std::to_string(kMaxEventRows) + " " +
                     (state_ == kTriggers ? "trigger" : "action") +
                     " rows an event holds; the rows past the " + std::to_string(kMaxEventRows) +
                     "th are left out.");
            return 0;
        }
        if (state_ == kTriggers) {
            EventRow& row = e.triggers[r];
            // A trigger row has seven numbers, and an eighth is read only when the line has
            // exactly eight tokens.
            for (int i = 0; i < 7; ++i) row.v[i] = i32(i);
            if (t_->count == 8) row.v[7] = i32(7);
        } else {
            EventRow& row = e.actions[r];
            // File columns 0 to 5 go to slots 0,1,3,4,5,6, and columns 6 and 7 go to slots 2 and
            // 7, mirroring kActionOrder.
            const int slots[6] = {0, 1, 3, 4, 5, 6};
            for (int i = 0; i < 6; ++i) row.v[slots[i]] = i32(i);
            if (t_->count >= 7) {
                row.v[2] = i32(6);
                row.v[7] = i32(7);
            }
        }
        return 0;
    }

    int group() {
        MissionGroup& g = entry(p_.groups, spareGroup_, 1);
        return describedKeys(
            g.description,
            {{"attrib", &g.flags}, {"color", &g.color}, {"commander", &g.commander}});
    }

    int wav() {
        WavList& v = entry(p_.wavs, spareWav_, 1);
        if (is(0, "description")) {
            setText(v.description);
        } else if (is(0, "file_name")) {
            setText(v.file_name);
        } else {
            return 1;
        }
        return 0;
    }

    int layer() {
        LayerInfo& l = entry(p_.layers, spareLayer_);
        return describedKeys(l.name, {{"color", &l.color}});
    }

    void startWind() {
        static constexpr size_t kMaxGusts = 4096;  // far beyond any real mission
        // Section 1 starts the list anew, so a file's first gust replaces any earlier ones; other
        // numbers append.
        if (section_ == 1) p_.windGusts.clear();
        // Past the cap, gust_ is null and the section's lines are passed over.
        if (p_.windGusts.size() >= kMaxGusts) {
            gust_ = nullptr;
            return;
        }
        p_.windGusts.push_back(WindEntry{});
        gust_ = &p_.windGusts.back();
    }

    int wind() {
        // Every line of a wind section is taken, whether or not its key is known.
        if (gust_ == nullptr) return 0;
        if (is(0, "name")) {
            setText(gust_->name);
        } else if (is(0, "start")) {
            gust_->start = i32(1);
        } else if (is(0, "stop")) {
            gust_->stop = i32(1);
        } else if (is(0, "heading")) {
            gust_->heading = i16(1);
        } else if (is(0, "speed")) {
            gust_->speed = i16(1);
        }
        return 0;
    }

    int areaTrigger() {
        AreaTrigger& a = entry(p_.areaTriggers, spareTrigger_, 1);
        return describedKeys(a.description, {{"color", &a.color}, {"attrib", &a.flags}});
    }

    int briefing() {
        if (is(0, "endbriefing")) {
            // One byte per break: a CR LF would take two of the field's 255 and cut a briefing
            // that fits at the first open and save.
            std::replace(briefing_.begin(), briefing_.end(), '|', '\n');
            // The joined text is stored through mission_SetText.
            mission_SetText(p_.briefing, briefing_);
            briefing_.clear();
            // The briefing closes itself here, since line() never closes the briefing state on
            // "end".
            state_ = kBetween;
            return 0;
        }
        // The joined briefing stops growing at 4096 characters, and later pieces are dropped;
        // text(1) is the piece after "brief".
        if (briefing_.size() < 4096) briefing_ += text(1);
        return 0;
    }

    MissionContext& ctx_;
    MissionPage& p_;
    const AsciiTokens* t_ = nullptr;
    int number_ = 0;
    State state_ = kBetween;
    int32_t section_ = 0;
    int rowCounter_ = 0;
    WindEntry* gust_ = nullptr;
    std::string briefing_;
    bool toldItems_ = false;
    std::string unfit_;
    int unfitCount_ = 0;
    bool generalSeen_ = false;
    // One flag per possible item or event index.
    std::vector<bool> itemSeen_ = std::vector<bool>(kMaxItems);
    std::vector<bool> eventSeen_ = std::vector<bool>(kMaxEvents);
    // The spare entries take sections that have no place in their table.
    MissionItem spareItem_{};
    WaypointList spareWaypoints_{};
    MissionEvent spareEvent_{};
    MissionGroup spareGroup_{};
    WavList spareWav_{};
    LayerInfo spareLayer_{};
    AreaTrigger spareTrigger_{};
};

}  // namespace

namespace {

// Everything after the date line.
void writeBody(Writer& w, MissionContext& ctx, MissionPage& page) {
    // The general section comes first. writeTables runs only after the three mission_ calls before
    // it, and it reads number, count and members to choose which entries to write.
    writeGeneral(w, page);
    writeBriefing(w, page);
    mission_BuildAreaTriggers(ctx, page);
    mission_BuildWaypointLists(ctx, page);
    mission_CountGroupMembers(page);
    writeTables(w, page);
    writeEvents(w, page);
    for (int n = 0; n < page.itemCount; ++n) writeItem(w, ctx, page.items[n], n);
}

}  // namespace

std::string mis_Format(MissionContext& ctx, MissionPage& page, std::string* error) {
    Writer w(error);
    w.raw(dateLine());
    w.raw("\r\n\r\n\r\n");
    writeBody(w, ctx, page);
    // Any refusal gives an empty string. On success the date line makes the text non-empty, so
    // mis_Save can take empty text as refusal.
    return w.failed() ? std::string() : w.take();
}

std::optional<std::string> mis_Content(MissionContext& ctx, MissionPage& page) {
    std::string error;
    Writer w(&error);
    writeBody(w, ctx, page);
    // Gives nullopt when a text was refused; the message is not used here.
    if (w.failed()) return std::nullopt;
    return w.take();
}

platform::Result<void> mis_Save(MissionContext& ctx, MissionPage& page,
                                const std::filesystem::path& file) {
    std::string refused;
    // refused carries the first refusal message.
    std::string text = mis_Format(ctx, page, &refused);
    if (text.empty()) return platform::writeFailure(std::move(refused));
    // When the write fails, the error message tells the user the file was left as it was.
    platform::Result<void> written = platform::writeFileAtomic(file, std::string_view(text));
    if (!written)
        return platform::writeFailure("The mission could not be saved to \"" + file.string() +
                                      "\": " + written.error().text +
                                      ". The file was left as it was.");
    return {};
}

namespace {

// The number of this editor's backups in `folder`: the first whose lock file no other running
// editor holds. The lock goes with the process however it ends; a process made by fork takes
// its own.
int backupNumber(const std::filesystem::path& folder) {
    // The statics keep the lock for the life of the process and cache the number for each process
    // and folder.
    static pid_t owner = 0;
    static std::filesystem::path held;
    static int number = 1;
    static std::unique_ptr<platform::RandomAccessFile> lock;
    // A forked child has another pid, so it takes a lock of its own instead of sharing its
    // parent's.
    if (owner == ::getpid() && held == folder) return number;
    lock.reset();
    owner = ::getpid();
    held = folder;
    number = 1;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (int n = 1; n <= 1000; ++n) {
        const std::filesystem::path file = folder / ("backup-" + std::to_string(n) + ".lock");
        // Creates the lock file if it is missing, without truncating it.
        std::ofstream{file, std::ios::app};
        try {
            auto taken = std::make_unique<platform::RandomAccessFile>(
                file, platform::RandomAccessFile::Mode::Read);
            // A lock held elsewhere fails, and the next number is tried.
            if (!taken->lock(platform::RandomAccessFile::Lock::Exclusive, {})) continue;
            lock = std::move(taken);
            number = n;
            break;
        } catch (const platform::FileError&) {
            break;  // no lock to be had here
        }
    }
    // Without a lock the first name may be another running editor's: a name of this process's
    // own keeps each editor's backups apart. Its whole number, which no two running processes
    // share (a part of it two may: pids run to 4194304), past the 1 to 1000 the locks hand out.
    if (!lock) number = 1000 + static_cast<int>(::getpid());
    return number;
}

// The paint a backup was written with, back on the page that opened the backup: unsaved, so
// that the user is asked where it goes.
void takeBackedUpPaint(MissionPage& page, const std::filesystem::path& file) {
    // Only pages with terrain layers can take paint back.
    if (!page.terrainLayers) return;
    std::error_code ec;
    const std::filesystem::path paint = mis_CharMapBackupPath(file);
    // Paint is taken only when a regular PCX file stands beside the opened file and that file lies
    // in the user state folder.
    if (!std::filesystem::is_regular_file(paint, ec) ||
        !std::filesystem::equivalent(file.parent_path(), platform::userStateFolder("qarnedit"), ec))
        return;
    std::ifstream in(paint, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    Image8 picture;
    // The PCX must read as 8-bit and be exactly kSide by kSide, or nothing is taken.
    if (pcx_Read8(picture, bytes, paint.filename().string()) != ImageResult::Read ||
        picture.width != TerrainLayers::kSide || picture.height != TerrainLayers::kSide ||
        picture.pixels.size() < TerrainLayers::kCells)
        return;
    TerrainLayers& layers = *page.terrainLayers;
    std::copy_n(picture.pixels.begin(), TerrainLayers::kCells, layers.charMap.begin());
    // The picture keeps 4 bytes per palette entry and the layers keep 3. Entry i takes bytes 4i+2,
    // 4i+1 and 4i, so the byte order is reversed.
    for (size_t i = 0; i < 256; ++i) {
        layers.palette[i * 3 + 0] = picture.palette[i * 4 + 2];
        layers.palette[i * 3 + 1] = picture.palette[i * 4 + 1];
        layers.palette[i * 3 + 2] = picture.palette[i * 4 + 0];
    }
    // Marking the paint modified makes it count as unsaved.
    layers.charMapModified = 1;
}

}  // namespace

int mis_Load(MissionContext& ctx, MissionPage& page, std::string_view fileName) {
    // Clearing first keeps a partial read from mixing with the previous page.
    mission_Clear(ctx, page);
    Reader reader(ctx, page);
    int failed = ascii_ParseStdioFile(
        ctx.engine, fileName, [&](const AsciiTokens* t, int line) { return reader.line(t, line); });
    // Unfit numbers are told even when the load fails.
    reader.tellUnfit();
    if (failed != 0) {
        // Even on failure the items are completed before 0 is returned, and the terrain and paint
        // are not loaded.
        mission_CompleteItems(ctx, page);
        return 0;
    }
    mis_ResolveTerrain(ctx, page);
    takeBackedUpPaint(page, std::filesystem::path(fileName));
    mission_CompleteItems(ctx, page);
    return 1;
}

std::filesystem::path mis_BackupPath(int pageNumber) {
    const std::filesystem::path folder = platform::userStateFolder("qarnedit");
    const int n = backupNumber(folder);
    // For example, page 2 with backup number 3 gives MEDP2BCK-3.MIS; number 1 adds no suffix, and
    // any page number but 2 uses MEDP1BCK.
    return folder / ((pageNumber == 2 ? "MEDP2BCK" : "MEDP1BCK") +
                     (n == 1 ? std::string() : "-" + std::to_string(n)) + ".MIS");
}

std::filesystem::path mis_CharMapBackupPath(const std::filesystem::path& backup) {
    // For example, MEDP1BCK.MIS gives MEDP1BCK.PCX.
    return std::filesystem::path(backup).replace_extension(".PCX");
}

bool mis_SaveBackup(MissionContext& ctx, MissionPage& page, int pageNumber) {
    const bool painted = page.terrainLayers && page.terrainLayers->charMapModified != 0;
    // Nothing is backed up when there are no items and no modified paint.
    if (page.itemCount < 1 && !painted) return false;
    std::filesystem::path file = mis_BackupPath(pageNumber);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // The paint of an earlier backup must not stand beside this one's mission (this one's paint
    // may not be written: a full disk), nor go while that backup's mission stays because this
    // one's could not be written. So the mission is written whole under a name of its own first,
    // and the earlier paint goes only just before the mission takes the backup's name.
    const std::filesystem::path paint = mis_CharMapBackupPath(file);
    std::filesystem::path staged = file;
    staged += ".new";
    const platform::Result<void> saved = mis_Save(ctx, page, staged);
    if (!saved) {
        if (ctx.log != nullptr) ctx.log->addLine("Backup not written: " + saved.error().text);
        return false;
    }
    // The old paint is removed only after the staged mission is written, and just before it takes
    // the backup's name.
    std::filesystem::remove(paint, ec);
    std::filesystem::rename(staged, file, ec);
    if (ec) {
        if (ctx.log != nullptr)
            ctx.log->addLine("Backup not written to \"" + file.string() + "\": " + ec.message());
        // On a failed rename the staged copy is removed.
        std::filesystem::remove(staged, ec);
        return false;
    }
    if (!painted) return true;
    const TerrainLayers& layers = *page.terrainLayers;
    const std::vector<uint8_t> bytes =
        pcx_Encode(layers.charMap, layers.palette, TerrainLayers::kSide, TerrainLayers::kSide);
    const platform::Result<void> written = platform::writeFileAtomic(
        paint,
        std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()));
    // A failed paint write is only logged; the mission backup still counts as written.
    if (!written && ctx.log != nullptr)
        ctx.log->addLine("Backup of the character map not written to \"" + paint.string() +
                         "\": " + written.error().text);
    return true;
}

bool mis_PageChanged(MissionContext& ctx, MissionPage& page) {
    const std::optional<std::string> now = mis_Content(ctx, page);
    // A text no save can write: the page holds what no file gave it.
    if (!now) return true;
    // Without a saved text, the page is compared against a fresh new page, so an untouched new
    // page counts as unchanged.
    if (page.savedText) return *now != *page.savedText;
    auto fresh = mission_NewPage(false);
    mission_InitNewPage(ctx, *fresh);
    return now != mis_Content(ctx, *fresh);
}

void mis_MarkPageUnchanged(MissionContext& ctx, MissionPage& page) {
    // Stores the current content as the baseline; if a text is refused, this is nullopt and later
    // checks compare against a new page.
    page.savedText = mis_Content(ctx, page);
}

}  // namespace qarnedit
