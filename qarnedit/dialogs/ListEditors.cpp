/*
 * Runs the modal editors for one mission page's tables: waypoint lists, area triggers, groups, wav
 * lists, layer names, the visible-layer mask and the player waypoint names. The five list editors
 * derive from TableEditor, which shows the table's entries in a list and one entry's fields beside
 * it. An entry's fields are written back into the page when another entry is chosen, when OK or
 * Close is pressed, or at once for changes the map shows. Close stores the same way OK does, so
 * edits land directly in the MissionPage. Each public ui_Edit function first refreshes the page
 * data it needs, then runs its editor modally through runAndRedraw.
 */
#include "qarnedit/dialogs/ListEditors.h"

#include <algorithm>
#include <string>
#include <vector>

#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/mission/Mission.h"
#include "qarnedit/mission/MissionContext.h"
#include "qarnedit/view/Renderer.h"

namespace qarnedit::dlg {

namespace {

// Used both as the edit box's text limit and as the length dlg_StorePageText is given, so shown
// and stored descriptions agree.
constexpr int kDescriptionChars = 249;
// Area triggers offer only the first 17 table colours, while waypoint lists and layer names offer
// all kNamedColorCount.
constexpr int kAreaTriggerColors = 17;  // ORANGE to WHITE

// The colour table's names as the text table shows them, each carrying its index.
std::vector<DlgEntry> colorEntries(EngineContext& engine, int count) {
    // Each entry's data is its table index, so the combo's data is the colour number stored in the
    // page. The name is looked up in the text table's "Colors" section. `count` must not exceed
    // the entries of kNamedColors.
    std::vector<DlgEntry> out;
    for (int i = 0; i < count; ++i)
        out.push_back({dlg_Text(engine, "Colors", kNamedColors[i].name), i});
    return out;
}

// Shows a stored value in a combo refilled for each entry, so the "(N)" stand-in of one
// entry's unlisted value is not offered for the next.
template <ControlEnum E>
void showChoice(DlgView<E> host, E id, const std::vector<DlgEntry>& entries, int64_t value) {
    dlg_Fill(host, id, entries);
    dlg_SelectData(host, id, value);
}

// Replaces only the bits in `mask` with the check states and keeps every other bit. Example: flags
// 0x19, mask 7, only the 2-bit box checked gives (0x19 & ~7) | 2 = 0x1A.
template <ControlEnum E>
int32_t withBits(int32_t flags, int32_t mask, DlgView<E> host,
                 std::initializer_list<std::pair<E, int32_t>> checks) {
    int32_t out = flags & ~mask;
    for (auto [id, bit] : checks)
        if (host.checked(id)) out |= bit;
    return out;
}

// What the waypoint, area-trigger, group, wav-list and layer-name editors share: a list of the
// table's entries, the fields of the entry shown, and when those go back into the page.
template <ControlEnum E>
class TableEditor : public DlgController {
public:
    // One list editor's layout: the list control, the edit whose text is the entry's line name,
    // and the inclusive range first..last of entry numbers shown.
    struct Table {
        E list, nameEdit;
        int first, last;  // entry numbers
        int lineOffset;   // added to the entry number in its line
        bool liveLines;   // typing the name rewrites the entry's line
    };
    // The template is taken by value and moved in; dlgTemplate() returns this copy for the whole
    // run.
    TableEditor(DlgEnv& env, MissionPage& page, DlgTemplate t, Table table)
        : env_(env), page_(page), template_(std::move(t)), table_(table) {}

    const DlgTemplate& dlgTemplate() const override { return template_; }

    // The order matters. initControls builds the combo entries that show() fills from, and
    // fillList calls name() for every entry. The shown entry starts at `first` before it is
    // selected and shown.
    void onInit(DlgHost& raw) override {
        const DlgView<E> host(raw);
        initControls(host);
        fillList(host);
        shown_ = table_.first;
        selectShown(host);
        show(host, shown_);
    }

    // OK and Close both store pending edits and end with 1. Any event from the name edit marks the
    // fields edited. With liveLines the entry is stored on each such event and the list is
    // rebuilt, so its line shows the new name. The current entry is then selected again, because
    // refilling clears the selection.
    void onCommand(DlgHost& raw, int id, DlgEvent event) override {
        const DlgView<E> host(raw);
        if (E(id) == table_.list) {
            if (event == DlgEvent::SelChanged) chooseEntry(host);
        } else if (E(id) == E::Ok || E(id) == E::Close) {
            storeIfEdited(host);
            host.endDialog(1);
        } else if (E(id) == table_.nameEdit) {
            edited_ = true;
            if (!table_.liveLines) return;
            storeIfEdited(host);
            fillList(host);
            selectShown(host);
        } else {
            // Every id not handled above, including combos and checks, goes to the subclass.
            command(host, id, event);
        }
    }

protected:
    // Sets limits, texts and combo entries. It runs once, before any show().
    virtual void initControls(DlgView<E> host) = 0;
    // The entry's text in page bytes; line() converts it for display.
    virtual std::string name(int n) const = 0;  // page bytes
    // show and store copy entry n between the page and the controls. store writes straight into
    // page_.
    virtual void show(DlgView<E> host, int n) = 0;
    virtual void store(DlgView<E> host, int n) = 0;
    // Other controls; by default any of them changes the shown fields.
    virtual void command(DlgView<E>, int, DlgEvent) { edited_ = true; }

    // Writes back only the entry in shown_, and only when something changed. It must run before
    // shown_ is changed, or the old fields would be written into the new entry. Clearing the flag
    // keeps a second call from storing again.
    void storeIfEdited(DlgView<E> host) {
        if (!edited_) return;
        store(host, shown_);
        edited_ = false;
    }
    // A change the map shows at once.
    void storeAndRedraw(DlgView<E> host) {
        edited_ = true;
        storeIfEdited(host);
        redraw();
    }
    // The redraw port is optional; without it nothing is redrawn.
    void redraw() const {
        if (env_.ports.redrawPage) env_.ports.redrawPage();
    }
    EngineContext& engine() const { return env_.engine(); }

    DlgEnv& env_;
    MissionPage& page_;
    // Entry number whose fields the controls currently hold.
    int shown_ = 0;

private:
    // Example: entry 3 named "Gate" with lineOffset 0 gives " 3 - Gate". The layer editor's offset
    // of 1 shows entry 0 as " 1 - ...".
    std::string line(int n) const {
        return dlg_Format("%2i - %s", {(long long)(n + table_.lineOffset),
                                       std::string_view(dlg_FromPage(name(n)))});
    }
    // Each item's data is its entry number, so lookups stay correct in lists built as kSorted,
    // where positions differ from entry numbers.
    void fillList(DlgView<E> host) {
        host.clearItems(table_.list);
        for (int n = table_.first; n <= table_.last; ++n) host.addItem(table_.list, line(n), n);
    }
    // Finds the item by its data, not by position, for the same reason. When no item matches, the
    // selection is left unchanged.
    void selectShown(DlgView<E> host) {
        for (int i = 0, count = host.count(table_.list); i < count; ++i)
            if (host.itemData(table_.list, i) == shown_)
                return host.setCurrentIndex(table_.list, i);
    }
    // A position of -1 (no selection) is ignored. Pending edits are stored before shown_ moves to
    // the chosen entry.
    void chooseEntry(DlgView<E> host) {
        const int pos = host.currentIndex(table_.list);
        if (pos < 0) return;
        storeIfEdited(host);
        shown_ = int(host.itemData(table_.list, pos));
        show(host, shown_);
    }

    DlgTemplate template_;
    Table table_;
    bool edited_ = false;  // the user changed the shown fields since they were shown
};

// Both buttons are handled alike by the editors: they store and end the dialog with 1.
template <ControlEnum E>
void addCloseButtons(DlgTemplate& t, int row) {
    t.controls.push_back({E::Ok, CtrlKind::DefButton, "OK", row, 0});
    t.controls.push_back({E::Close, CtrlKind::Button, "Close", row, 1});
}

// ---- waypoint lists --------------------------------------------------------------------------

DlgTemplate waypointsTemplate() {
    using C = WaypointsCtrl;
    // These captions belong to the template. initControls then sets the texts of the keyed
    // controls from the engine's text table.
    DlgTemplate t{"EDITWAYPOINTS", "Waypoints", {}};
    auto& c = t.controls;
    c.push_back({C::List, CtrlKind::List, "", 0, 0, {}, 3});
    c.push_back({C::Size, CtrlKind::Label, "", 1, 0, {}, 3});
    c.push_back({C::DescriptionLabel, CtrlKind::Label, "Description", 2, 0});
    c.push_back({C::Description, CtrlKind::Edit, "", 2, 1, {}, 2});
    c.push_back({C::ColorLabel, CtrlKind::Label, "Color", 3, 0});
    c.push_back({C::Color, CtrlKind::Combo, "", 3, 1, {}, 2});
    c.push_back({C::NoLoop, CtrlKind::Check, "No Loop", 4, 0});
    c.push_back({C::Blue, CtrlKind::Check, "Blue Player Waypoints", 4, 1});
    c.push_back({C::Red, CtrlKind::Check, "Red Player Waypoints", 4, 2});
    c.push_back({C::Select, CtrlKind::Button, "Select Markers", 5, 0});
    c.push_back({C::Print, CtrlKind::Button, "Save As...", 5, 1});
    addCloseButtons<C>(t, 6);
    return t;
}

class WaypointsEditor final : public TableEditor<WaypointsCtrl> {
    using C = WaypointsCtrl;

public:
    // Lists entries 1 to kMaxWaypointLists - 1, so entry 0 is never shown. Lines are numbered by
    // entry number, and typing a description rewrites the line at once.
    WaypointsEditor(DlgEnv& env, MissionPage& page, const ListPrinters& printers)
        : TableEditor(env, page, waypointsTemplate(),
                      {C::List, C::Description, 1, kMaxWaypointLists - 1, 0, true}),
          printers_(printers) {}

private:
    // The colour entries are built here so show() can fill the combo from them.
    void initControls(DlgView<C> host) override {
        static constexpr DlgTextKey<C> texts[] = {{{}, "WAYPOINTS"},
                                                  {C::DescriptionLabel, "DESCRIPTION"},
                                                  {C::ColorLabel, "COLOR"},
                                                  {C::NoLoop, "WAYPOINT_NOLOOP"},
                                                  {C::Blue, "WAYPOINT_BLUE"},
                                                  {C::Red, "WAYPOINT_RED"},
                                                  {C::Select, "SELECT_MARKERS"},
                                                  {C::Print, "PRINT_LIST"},
                                                  {C::Ok, "OK"},
                                                  {C::Close, "CLOSE"}};
        dlg_SetTexts(host, engine(), texts);
        host.setTextLimit(C::Description, kDescriptionChars);
        colors_ = colorEntries(engine(), kNamedColorCount);
    }
    std::string name(int n) const override {
        return std::string(mission_Text(page_.waypoints[n].description));
    }
    // The size line formats the list's point count through the "SIZE" text. The three flag bits
    // map to No Loop (1), Blue (2) and Red (4).
    void show(DlgView<C> host, int n) override {
        const WaypointList& w = page_.waypoints[n];
        host.setText(C::Size,
                     dlg_TextFmt(engine(), "Dialog Message", "SIZE", {(long long)w.count}));
        host.setText(C::Description, dlg_PageText(w.description));
        showChoice(host, C::Color, colors_, w.color);
        host.setChecked(C::NoLoop, w.flags & 1);
        host.setChecked(C::Blue, w.flags & 2);
        host.setChecked(C::Red, w.flags & 4);
    }
    // The description is cut to kDescriptionChars. The current colour is passed as the fallback to
    // dlg_SelectedData, and only the low three flag bits are replaced.
    void store(DlgView<C> host, int n) override {
        WaypointList& w = page_.waypoints[n];
        dlg_StorePageText(w.description, host.text(C::Description), kDescriptionChars);
        w.color = int32_t(dlg_SelectedData(host, C::Color, w.color));
        w.flags = withBits(w.flags, 7, host, {{C::NoLoop, 1}, {C::Blue, 2}, {C::Red, 4}});
    }
    // The colour and No Loop show on the map, so they are stored and redrawn at once. Blue and Red
    // only mark the fields edited. Select stores pending edits, then adds each point of the shown
    // list to the page selection. The count is clamped to 0..kMaxWaypointPoints, so a negative or
    // oversized count reads no point past the array.
    void command(DlgView<C> host, int id, DlgEvent event) override {
        if ((C(id) == C::Color && event == DlgEvent::SelChanged) || C(id) == C::NoLoop) {
            storeAndRedraw(host);
        } else if (C(id) == C::Select) {
            storeIfEdited(host);
            const WaypointList& w = page_.waypoints[shown_];
            for (int k = 0; k < std::clamp(w.count, 0, kMaxWaypointPoints); ++k)
                sel_Add(page_, w.points[k]);
            redraw();
        } else if (C(id) == C::Print) {
            // The printer port is optional; it is handed the whole page.
            if (printers_.waypoints) printers_.waypoints(page_);
        } else {
            TableEditor::command(host, id, event);
        }
    }

    const ListPrinters& printers_;
    std::vector<DlgEntry> colors_;
};

// ---- area triggers ---------------------------------------------------------------------------

DlgTemplate areaTriggersTemplate() {
    using C = AreaTriggersCtrl;
    DlgTemplate t{"EDITAREATRIGGERS", "Area Triggers", {}};
    auto& c = t.controls;
    c.push_back({C::List, CtrlKind::List, "", 0, 0, {}, 3});
    c.push_back({C::DescriptionLabel, CtrlKind::Label, "Description", 1, 0});
    c.push_back({C::Description, CtrlKind::Edit, "", 1, 1, {}, 2});
    c.push_back({C::ColorLabel, CtrlKind::Label, "Color", 2, 0});
    c.push_back({C::Color, CtrlKind::Combo, "", 2, 1, {}, 2});
    // Controls of the template that have no function; shown disabled, as it shows them.
    c.push_back({C::Unused1, CtrlKind::Check, "???", 3, 0});
    c.push_back({C::Unused2, CtrlKind::Check, "???", 3, 1});
    c.push_back({C::Unused3, CtrlKind::Check, "???", 3, 2});
    c.push_back({C::RotationLabel, CtrlKind::Label, "Current Rotation: 0", 4, 0, {}, 3});
    c.push_back({C::Select, CtrlKind::Button, "Select Markers", 5, 0});
    c.push_back({C::Print, CtrlKind::Button, "Save As...", 5, 1});
    addCloseButtons<C>(t, 6);
    return t;
}

class AreaTriggersEditor final : public TableEditor<AreaTriggersCtrl> {
    using C = AreaTriggersCtrl;

public:
    // Lists entries 1 to kMaxAreaTriggers - 1 with live lines, numbered by entry number.
    AreaTriggersEditor(DlgEnv& env, MissionPage& page, const ListPrinters& printers)
        : TableEditor(env, page, areaTriggersTemplate(),
                      {C::List, C::Description, 1, kMaxAreaTriggers - 1, 0, true}),
          printers_(printers) {}

private:
    // The three checks and the rotation label are disabled here and are never read or written.
    void initControls(DlgView<C> host) override {
        static constexpr DlgTextKey<C> texts[] = {
            {{}, "AREA_TRIGGERS"},    {C::DescriptionLabel, "DESCRIPTION"},
            {C::ColorLabel, "COLOR"}, {C::Select, "SELECT_MARKERS"},
            {C::Print, "PRINT_LIST"}, {C::Ok, "OK"},
            {C::Close, "CLOSE"}};
        dlg_SetTexts(host, engine(), texts);
        for (C id : {C::Unused1, C::Unused2, C::Unused3, C::RotationLabel})
            host.setEnabled(id, false);
        host.setTextLimit(C::Description, kDescriptionChars);
        colors_ = colorEntries(engine(), kAreaTriggerColors);
    }
    std::string name(int n) const override {
        return std::string(mission_Text(page_.areaTriggers[n].description));
    }
    // Only the description and colour belong to a trigger here.
    void show(DlgView<C> host, int n) override {
        const AreaTrigger& a = page_.areaTriggers[n];
        host.setText(C::Description, dlg_PageText(a.description));
        showChoice(host, C::Color, colors_, a.color);
    }
    void store(DlgView<C> host, int n) override {
        AreaTrigger& a = page_.areaTriggers[n];
        dlg_StorePageText(a.description, host.text(C::Description), kDescriptionChars);
        a.color = int32_t(dlg_SelectedData(host, C::Color, a.color));
    }
    // Select stores pending edits first. It then scans the items up to the smaller of itemCount
    // and kMaxItems, and adds each area-trigger marker whose wpnumber equals the shown entry
    // number.
    void command(DlgView<C> host, int id, DlgEvent event) override {
        if (C(id) == C::Color && event == DlgEvent::SelChanged) {
            storeAndRedraw(host);
        } else if (C(id) == C::Select) {
            storeIfEdited(host);
            for (int i = 0; i < std::min(page_.itemCount, kMaxItems); ++i) {
                const MissionItem& it = page_.items[i];
                if (it.type_id == kAreaTriggerMarkerId && it.wpnumber == shown_) sel_Add(page_, i);
            }
            redraw();
        } else if (C(id) == C::Print) {
            if (printers_.areaTriggers) printers_.areaTriggers(page_);
        } else {
            TableEditor::command(host, id, event);
        }
    }

    const ListPrinters& printers_;
    std::vector<DlgEntry> colors_;
};

// ---- groups ----------------------------------------------------------------------------------

DlgTemplate groupsTemplate() {
    using C = GroupsCtrl;
    DlgTemplate t{"EDITGROUPS", "Groups", {}};
    auto& c = t.controls;
    c.push_back({C::List, CtrlKind::List, "", 0, 0, {}, 3});
    c.push_back({C::Size, CtrlKind::Label, "", 1, 0, {}, 3});
    c.push_back({C::DescriptionLabel, CtrlKind::Label, "Description", 2, 0});
    c.push_back({C::Description, CtrlKind::Edit, "", 2, 1, {}, 2});
    c.push_back({C::CommanderLabel, CtrlKind::Label, "Commander", 3, 0});
    c.push_back({C::Commander, CtrlKind::Combo, "", 3, 1, {}, 2});
    c.push_back({C::Flag1, CtrlKind::Check, "Flag 1", 4, 0});
    c.push_back({C::Flag2, CtrlKind::Check, "Flag 2", 4, 1});
    c.push_back({C::Select, CtrlKind::Button, "Select Members", 5, 0});
    c.push_back({C::Print, CtrlKind::Button, "Save As...", 5, 1});
    addCloseButtons<C>(t, 6);
    return t;
}

class GroupsEditor final : public TableEditor<GroupsCtrl> {
    using C = GroupsCtrl;

public:
    // Lists entries 1 to kMaxGroups - 1 with live lines.
    GroupsEditor(DlgEnv& env, MissionPage& page, const ListPrinters& printers)
        : TableEditor(env, page, groupsTemplate(),
                      {C::List, C::Description, 1, kMaxGroups - 1, 0, true}),
          printers_(printers) {}

private:
    // The commander combo gets "NONE" with data 0, then one line per group 1 to kMaxGroups - 1
    // with data g. Each line is formatted like the list's own lines, so a commander is stored as a
    // group number.
    void initControls(DlgView<C> host) override {
        static constexpr DlgTextKey<C> texts[] = {{{}, "GROUPS"},
                                                  {C::DescriptionLabel, "DESCRIPTION"},
                                                  {C::CommanderLabel, "COMMANDER"},
                                                  {C::Flag1, "GROUP_FLAG_1"},
                                                  {C::Flag2, "GROUP_FLAG_2"},
                                                  {C::Select, "SELECT_MEMBERS"},
                                                  {C::Print, "PRINT_LIST"},
                                                  {C::Ok, "OK"},
                                                  {C::Close, "CLOSE"}};
        dlg_SetTexts(host, engine(), texts);
        host.setTextLimit(C::Description, kDescriptionChars);
        // The commanders are offered by the group lines as they stand at opening.
        commanders_.push_back({dlg_Text(engine(), "Med Resources", "NONE"), 0});
        for (int g = 1; g < kMaxGroups; ++g) {
            commanders_.push_back(
                {dlg_Format("%2i - %s", {(long long)g, std::string_view(dlg_PageText(
                                                           page_.groups[g].description))}),
                 g});
        }
    }
    std::string name(int n) const override {
        return std::string(mission_Text(page_.groups[n].description));
    }
    // The size line shows the member count that mission_CountGroupMembers set before the dialog
    // opened.
    void show(DlgView<C> host, int n) override {
        const MissionGroup& g = page_.groups[n];
        host.setText(C::Size,
                     dlg_TextFmt(engine(), "Dialog Message", "SIZE", {(long long)g.members}));
        host.setText(C::Description, dlg_PageText(g.description));
        showChoice(host, C::Commander, commanders_, g.commander);
        host.setChecked(C::Flag1, g.flags & 1);
        host.setChecked(C::Flag2, g.flags & 2);
    }
    // Only flag bits 1 and 2 are replaced; higher bits are kept.
    void store(DlgView<C> host, int n) override {
        MissionGroup& g = page_.groups[n];
        dlg_StorePageText(g.description, host.text(C::Description), kDescriptionChars);
        g.commander = int32_t(dlg_SelectedData(host, C::Commander, g.commander));
        g.flags = withBits(g.flags, 3, host, {{C::Flag1, 1}, {C::Flag2, 2}});
    }
    // Select builds a Renderer over the editor's view state and mission only to ask
    // view_ItemVisible. Members the current view hides are not selected. Changing the commander or
    // a flag falls to the base command and only marks the fields edited, with no redraw.
    void command(DlgView<C> host, int id, DlgEvent event) override {
        if (C(id) == C::Select) {
            Renderer view;
            view.state = &env_.view;
            view.mission = &env_.mission;
            for (int i = 0; i < std::min(page_.itemCount, kMaxItems); ++i) {
                if (page_.items[i].group_id == shown_ && view_ItemVisible(view, page_, i))
                    sel_Add(page_, i);
            }
            redraw();
        } else if (C(id) == C::Print) {
            if (printers_.groups) printers_.groups(page_);
        } else {
            TableEditor::command(host, id, event);
        }
    }

    const ListPrinters& printers_;
    std::vector<DlgEntry> commanders_;
};

// ---- wav lists -------------------------------------------------------------------------------

constexpr int kWavDescriptionChars = 79, kWavFileChars = 15;

// The captions here are the ones shown, since this editor sets no texts from the text table.
DlgTemplate wavListsTemplate() {
    using C = WavListsCtrl;
    DlgTemplate t{"WAVLISTS", "Wav File Lists", {}};
    t.controls.push_back({C::List, CtrlKind::List, "", 0, 0, {}, 2, kSorted});
    t.controls.push_back({C::DescriptionLabel, CtrlKind::Label, "&Description:", 1, 0});
    t.controls.push_back({C::Description, CtrlKind::Edit, "", 1, 1});
    t.controls.push_back({C::FileLabel, CtrlKind::Label, "&File Name:", 2, 0});
    t.controls.push_back({C::File, CtrlKind::Edit, "", 2, 1});
    t.controls.push_back({C::Ok, CtrlKind::DefButton, "&OK", 3, 0});
    t.controls.push_back({C::Close, CtrlKind::Button, "Close", 3, 1});
    return t;
}

class WavListsEditor final : public TableEditor<WavListsCtrl> {
    using C = WavListsCtrl;

public:
    // With liveLines false, typing a description leaves the list line unchanged until the dialog
    // is opened again.
    WavListsEditor(DlgEnv& env, MissionPage& page)
        : TableEditor(env, page, wavListsTemplate(),
                      {C::List, C::Description, 1, kMaxWavLists - 1, 0, false}) {}

private:
    // Limits 79 and 15 match the lengths store() passes to dlg_StorePageText.
    void initControls(DlgView<C> host) override {
        host.setTextLimit(C::Description, kWavDescriptionChars);
        host.setTextLimit(C::File, kWavFileChars);
    }
    std::string name(int n) const override {
        return std::string(mission_Text(page_.wavs[n].description));
    }
    void show(DlgView<C> host, int n) override {
        host.setText(C::Description, dlg_PageText(page_.wavs[n].description));
        host.setText(C::File, dlg_PageText(page_.wavs[n].file_name));
    }
    // Both fields are stored together whenever the entry was edited; nothing here redraws.
    void store(DlgView<C> host, int n) override {
        dlg_StorePageText(page_.wavs[n].description, host.text(C::Description),
                          kWavDescriptionChars);
        dlg_StorePageText(page_.wavs[n].file_name, host.text(C::File), kWavFileChars);
    }
};

// ---- layer names -----------------------------------------------------------------------------

constexpr int kLayerNameChars = 79;

DlgTemplate layerNamesTemplate() {
    using C = LayerNamesCtrl;
    DlgTemplate t{"LAYERNAMES", "Layer Names", {}};
    t.controls.push_back({C::List, CtrlKind::List, "", 0, 0, {}, 2, kSorted});
    t.controls.push_back({C::NameLabel, CtrlKind::Label, "Name", 1, 0});
    t.controls.push_back({C::Name, CtrlKind::Edit, "", 1, 1});
    t.controls.push_back({C::ColorLabel, CtrlKind::Label, "Color", 2, 0});
    t.controls.push_back({C::Color, CtrlKind::Combo, "", 2, 1, {}, 1, kSorted});
    addCloseButtons<C>(t, 3);
    return t;
}

class LayerNamesEditor final : public TableEditor<LayerNamesCtrl> {
    using C = LayerNamesCtrl;

public:
    // Lists every layer from 0 to kMaxLayers - 1. lineOffset 1 numbers the lines from 1, matching
    // the numbers the visible-layers dialog shows.
    LayerNamesEditor(DlgEnv& env, MissionPage& page)
        : TableEditor(env, page, layerNamesTemplate(),
                      {C::List, C::Name, 0, kMaxLayers - 1, 1, true}) {}

private:
    void initControls(DlgView<C> host) override {
        static constexpr DlgTextKey<C> texts[] = {{{}, "LAYER_NAMES"},
                                                  {C::NameLabel, "NAME"},
                                                  {C::ColorLabel, "Color"},
                                                  {C::Ok, "OK"},
                                                  {C::Close, "CLOSE"}};
        dlg_SetTexts(host, engine(), texts);
        host.setTextLimit(C::Name, kLayerNameChars);
        colors_ = colorEntries(engine(), kNamedColorCount);
    }
    std::string name(int n) const override {
        return std::string(mission_Text(page_.layers[n].name));
    }
    void show(DlgView<C> host, int n) override {
        host.setText(C::Name, dlg_PageText(page_.layers[n].name));
        showChoice(host, C::Color, colors_, page_.layers[n].color);
    }
    // The current colour is the fallback when the combo has no selection.
    void store(DlgView<C> host, int n) override {
        LayerInfo& l = page_.layers[n];
        dlg_StorePageText(l.name, host.text(C::Name), kLayerNameChars);
        l.color = int32_t(dlg_SelectedData(host, C::Color, l.color));
    }
    // A layer's colour shows on the map, so it is stored and redrawn at once; a name change only
    // marks the fields edited.
    void command(DlgView<C> host, int id, DlgEvent event) override {
        if (C(id) == C::Color && event == DlgEvent::SelChanged)
            storeAndRedraw(host);
        else
            TableEditor::command(host, id, event);
    }

    std::vector<DlgEntry> colors_;
};

// ---- visible layers --------------------------------------------------------------------------

DlgTemplate visibleLayersTemplate() {
    using C = VisibleLayersCtrl;
    DlgTemplate t{"VISIBLELAYERS", "Visible Layers", {}};
    auto& c = t.controls;
    // The layer checks sit in columns of 16 inside the group. Layer n goes to row n % 16 and
    // column n / 16, so layer 17 is row 1, column 1.
    c.push_back({C::VisibilityGroup, CtrlKind::Group, "Layer Visibility", 0, 0, {}, 2});
    for (int n = 0; n < kMaxLayers; ++n)
        c.push_back(
            {dlg_Nth(C::FirstLayer, n), CtrlKind::Check, "", n % 16, n / 16, C::VisibilityGroup});
    c.push_back({C::DefaultLayerLabel, CtrlKind::Label, "Default Layer", 1, 0});
    c.push_back({C::DefaultLayer, CtrlKind::Combo, "", 1, 1});
    c.push_back({C::ShowAll, CtrlKind::Button, "Show All", 2, 0});
    c.push_back({C::HideAll, CtrlKind::Button, "Hide All", 2, 1});
    addCloseButtons<C>(t, 3);
    return t;
}

class VisibleLayersEditor final : public DlgController {
    using C = VisibleLayersCtrl;

public:
    VisibleLayersEditor(DlgEnv& env, MissionPage& page) : env_(env), page_(page) {}
    const DlgTemplate& dlgTemplate() const override { return template_; }

    // Each layer is shown by its name, or by the "LAYERNAME" text with its number when the name is
    // empty. The same text labels its check and its entry in the default-layer combo, whose data
    // is the layer index.
    void onInit(DlgHost& raw) override {
        const DlgView<C> host(raw);
        static constexpr DlgTextKey<C> texts[] = {{{}, "VISIBLE_LAYERS"},
                                                  {C::VisibilityGroup, "LAYER_VISIBILITY"},
                                                  {C::DefaultLayerLabel, "DEFAULT_LAYER"},
                                                  {C::ShowAll, "SHOW_ALL"},
                                                  {C::HideAll, "HIDE_ALL"},
                                                  {C::Ok, "OK"},
                                                  {C::Close, "CLOSE"}};
        EngineContext& engine = env_.engine();
        dlg_SetTexts(host, engine, texts);
        host.clearItems(C::DefaultLayer);
        for (int n = 0; n < kMaxLayers; ++n) {
            const std::string name = dlg_PageText(page_.layers[n].name);
            const std::string text =
                name.empty()
                    ? dlg_TextFmt(engine, "Dialog Message", "LAYERNAME", {(long long)(n + 1)})
                    : dlg_Format("%2i - %s", {(long long)(n + 1), std::string_view(name)});
            host.setText(dlg_Nth(C::FirstLayer, n), text);
            host.addItem(C::DefaultLayer, text, n);
        }
        dlg_SelectData(host, C::DefaultLayer, page_.defaultLayer);
        setLayerChecks(host);
    }

    // A layer check's id is mapped back to its layer by its offset from FirstLayer. Checked means
    // visible: unchecking layer 3 sets bit 8 in hiddenLayers, checking it clears that bit.
    // hiddenLayers is a 32-bit mask, so each shift needs kMaxLayers of at most 32. The
    // default-layer combo is read on any of its events. After every change setLayerChecks runs
    // again and the page is redrawn.
    void onCommand(DlgHost& raw, int id, DlgEvent) override {
        const DlgView<C> host(raw);
        const int layer = id - int(C::FirstLayer);
        if (layer >= 0 && layer < kMaxLayers) {
            const uint32_t bit = 1u << layer;
            page_.hiddenLayers =
                host.checked(C(id)) ? page_.hiddenLayers & ~bit : page_.hiddenLayers | bit;
        } else if (C(id) == C::ShowAll || C(id) == C::HideAll) {
            // Hide All sets all 32 bits, including those above kMaxLayers.
            page_.hiddenLayers = C(id) == C::ShowAll ? 0u : ~0u;
        } else if (C(id) == C::DefaultLayer) {
            page_.defaultLayer =
                int32_t(dlg_SelectedData(host, C::DefaultLayer, page_.defaultLayer));
        } else if (C(id) == C::Ok || C(id) == C::Close) {
            // OK and Close return before the redraw; runAndRedraw redraws once the dialog has
            // closed.
            host.endDialog(1);
            return;
        } else {
            return;
        }
        setLayerChecks(host);
        if (env_.ports.redrawPage) env_.ports.redrawPage();
    }

private:
    // ui_SetLayerChecks: the default layer stays visible, and the boxes show the mask.
    void setLayerChecks(DlgView<C> host) {
        if (page_.defaultLayer >= 0 && page_.defaultLayer < kMaxLayers)
            page_.hiddenLayers &= ~(1u << page_.defaultLayer);
        for (int n = 0; n < kMaxLayers; ++n)
            host.setChecked(dlg_Nth(C::FirstLayer, n), (page_.hiddenLayers & (1u << n)) == 0);
    }

    DlgEnv& env_;
    MissionPage& page_;
    // Each editor builds its own template when it is constructed.
    DlgTemplate template_ = visibleLayersTemplate();
};

// ---- player waypoint names -------------------------------------------------------------------

constexpr int kWaypointNameChars = 31;

// Each team gets eight numbered edit rows in its own group box.
DlgTemplate waypointNamesTemplate() {
    using C = WaypointNamesCtrl;
    DlgTemplate t{"WAYPOINTNAMES", "Waypoint Name ID's (WPN00n)", {}};
    auto& c = t.controls;
    c.push_back({C::BlueGroup, CtrlKind::Group, "Team Blue", 0, 0});
    c.push_back({C::RedGroup, CtrlKind::Group, "Team Red", 0, 1});
    for (int slot = 0; slot < 8; ++slot) {
        const std::string number = std::to_string(slot + 1);
        c.push_back(
            {dlg_Nth(C::FirstBlueLabel, -slot), CtrlKind::Label, number, slot, 0, C::BlueGroup});
        c.push_back({dlg_Nth(C::FirstBlue, slot), CtrlKind::Edit, "", slot, 1, C::BlueGroup});
        c.push_back(
            {dlg_Nth(C::FirstRedLabel, -slot), CtrlKind::Label, number, slot, 0, C::RedGroup});
        c.push_back({dlg_Nth(C::FirstRed, slot), CtrlKind::Edit, "", slot, 1, C::RedGroup});
    }
    addCloseButtons<C>(t, 1);
    return t;
}

class WaypointNamesEditor final : public DlgController {
    using C = WaypointNamesCtrl;

public:
    // This editor keeps no environment; runAndRedraw does the redraw.
    explicit WaypointNamesEditor(MissionPage& page) : page_(page) {}
    const DlgTemplate& dlgTemplate() const override { return template_; }

    // Row 0 of wpNames is team Blue and row 1 is team Red. Each slot is shown as an integer.
    void onInit(DlgHost& raw) override {
        const DlgView<C> host(raw);
        for (int slot = 0; slot < 8; ++slot) {
            dlg_SetInt(host, dlg_Nth(C::FirstBlue, slot), page_.wpNames[0][slot]);
            dlg_SetInt(host, dlg_Nth(C::FirstRed, slot), page_.wpNames[1][slot]);
        }
    }
    // Every other command is ignored. OK and Close both read all sixteen edits back into the page
    // before ending.
    void onCommand(DlgHost& raw, int id, DlgEvent) override {
        const DlgView<C> host(raw);
        if (C(id) != C::Ok && C(id) != C::Close) return;
        for (int slot = 0; slot < 8; ++slot) {
            page_.wpNames[0][slot] =
                dlg_GetInt(host, dlg_Nth(C::FirstBlue, slot), kWaypointNameChars);
            page_.wpNames[1][slot] =
                dlg_GetInt(host, dlg_Nth(C::FirstRed, slot), kWaypointNameChars);
        }
        host.endDialog(1);
    }

private:
    MissionPage& page_;
    DlgTemplate template_ = waypointNamesTemplate();
};

// The page is redrawn however the dialog ended, and the result is always true.
bool runAndRedraw(DlgEnv& env, DlgController& controller) {
    env.runner.runModal(controller);
    if (env.ports.redrawPage) env.ports.redrawPage();
    return true;
}

}  // namespace

// The lists are rebuilt from the page's markers before the editor opens, so sizes and Select use
// the current map. A positive return only raises the warning, and the editor still opens.
bool ui_EditWaypoints(DlgEnv& env, MissionPage& page, const ListPrinters& printers) {
    if (mission_BuildWaypointLists(env.mission, page) > 0) {
        // Markers past the 32 a list keeps are in no list: the game would not follow them.
        EngineContext& engine = env.engine();
        env.prompts().message(dlg_TextFmt(engine, "Dialog Message", "TOO_MANY_WAYPOINTS",
                                          {(long long)kMaxWaypointPoints}),
                              platform::Buttons::Ok, platform::Icon::Exclamation,
                              dlg_Text(engine, "Dialog Message", "MAX_NUM_WAYPOINTS"));
    }
    WaypointsEditor editor(env, page, printers);
    return runAndRedraw(env, editor);
}

bool ui_EditAreaTriggers(DlgEnv& env, MissionPage& page, const ListPrinters& printers) {
    // The triggers are rebuilt first, so the editor starts from the page's current markers.
    mission_BuildAreaTriggers(env.mission, page);
    AreaTriggersEditor editor(env, page, printers);
    return runAndRedraw(env, editor);
}

bool ui_EditGroups(DlgEnv& env, MissionPage& page, const ListPrinters& printers) {
    // The member counts are refreshed so each group's size line is current.
    mission_CountGroupMembers(page);
    GroupsEditor editor(env, page, printers);
    return runAndRedraw(env, editor);
}

bool ui_EditWavLists(DlgEnv& env, MissionPage& page) {
    WavListsEditor editor(env, page);
    return runAndRedraw(env, editor);
}

bool ui_EditLayerNames(DlgEnv& env, MissionPage& page) {
    LayerNamesEditor editor(env, page);
    return runAndRedraw(env, editor);
}

bool ui_EditVisibleLayers(DlgEnv& env, MissionPage& page) {
    VisibleLayersEditor editor(env, page);
    return runAndRedraw(env, editor);
}

bool ui_EditWaypointNames(DlgEnv& env, MissionPage& page) {
    WaypointNamesEditor editor(page);
    return runAndRedraw(env, editor);
}

}  // namespace qarnedit::dlg
