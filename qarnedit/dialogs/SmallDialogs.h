#pragma once
// The editor's small dialogs, each opened by one command on the current page: the view centre
// by numbers, the check for items without a definition, the about box, the briefing, rotating
// the selection, selecting a blink group and the wind gusts. Cancel (and Escape or the close
// box) leaves the page and the view as they were.

#include <cstdint>
#include <functional>
#include <vector>

#include "qarnedit/dialogs/DlgKit.h"

namespace qarnedit::dlg {

// "GETCENTER": the view centre in metres. 1 when OK set it.
int ui_GetCenterDlg(DlgEnv& env);
// "INTEGRITYCHECK": lists the items whose definition id no definition has; "Select All"
// selects them.
int ui_IntegrityCheckDlg(DlgEnv& env, MissionPage& page);
// "ABOUT_KVMED".
int ui_AboutDlg(DlgEnv& env);
// "EDITBRIEFING": at most 255 characters, lines ending in CR LF.
int ui_BriefingDlg(DlgEnv& env, MissionPage& page);

// "GROUPROTATE": a live preview through redrawPage; Cancel puts every item back.
int ui_GroupRotateDlg(DlgEnv& env, MissionPage& page);

// "SELECTBLINKGROUP": adds the shown items of a blink group to the selection. `shown` tells
// whether the map view shows an item.
int ui_SelectBlinkGroupDlg(DlgEnv& env, MissionPage& page, const std::function<bool(int)>& shown);

// Wind gust headings are stored in 256ths of a turn.
int16_t wind_StoredHeading(int32_t degrees);
int32_t wind_ShownHeading(int16_t stored);
inline constexpr int kMaxWindGusts = 24;
// "WIND": the page's gusts, written on OK.
int ui_WindDlg(DlgEnv& env, MissionPage& page);

}  // namespace qarnedit::dlg
