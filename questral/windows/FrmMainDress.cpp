// The main window's menu pictures. Each item gets its picture by its name, so the entries of
// the user's programs, however many, never shift a picture onto the wrong item. The pictures are
// looked up when a menu first shows them, not while the window starts.
#include <QAction>
#include <QStyle>

#include "questral/ui/StandardIcon.h"
#include "questral/windows/FrmMain.h"

namespace questral {

void FrmMain::LoadMenuIcons() {
    static const ui::MenuPicture pictures[] = {
        {"mnu_changefolder", QStyle::SP_DirOpenIcon},
        {"mnu_deletemap", QStyle::SP_TrashIcon},
        {"mnu_renamemap", QStyle::SP_FileDialogDetailedView},
        {"mnu_copymapto", QStyle::SP_DialogSaveButton},
        {"mnu_OpenFolder", QStyle::SP_DirIcon},
        {"mnu_exit", QStyle::SP_DialogCloseButton},
        {"mnu_refresh", QStyle::SP_BrowserReload},
        {"mnu_refreshbanner", QStyle::SP_BrowserReload},
        {"mnu_searchpreview1", QStyle::SP_FileDialogContentsView},
        {"mnu_showmapinfo", QStyle::SP_MessageBoxInformation},
        {"mnu_refreshmaplist", QStyle::SP_BrowserReload},
        {"mnu_launchQARN", QStyle::SP_MediaPlay},
        {"mnu_launcheditor", QStyle::SP_FileDialogNewFolder},
        {"mnu_launchchat", QStyle::SP_MessageBoxQuestion},
        {"mnu_bmstomis", QStyle::SP_ArrowRight},
        {"mnu_tintora", QStyle::SP_DesktopIcon},
        {"mnu_nameeditor", QStyle::SP_FileDialogInfoView},
        {"mnu_makemaplist", QStyle::SP_FileDialogListView},
        {"mnu_loadfromURL", QStyle::SP_DriveNetIcon},
        {"mnu_loadmapfromhd", QStyle::SP_DriveHDIcon},
        {"mnu_checkforupdate", QStyle::SP_ArrowDown},
        {"mnu_checkformaps", QStyle::SP_ArrowDown},
        {"mnu_upload", QStyle::SP_ArrowUp},
        {"qarndemolobby", QStyle::SP_DriveNetIcon},
        {"qarnfullversionlobby", QStyle::SP_DriveNetIcon},
        {"mnu_mapupdater", QStyle::SP_ArrowRight},
        {"mnu_Editor", QStyle::SP_DesktopIcon},
        {"mnu_helpindex", QStyle::SP_DialogHelpButton},
        {"mnu_helpdoc", QStyle::SP_ArrowDown},
    };
    ui::SetMenuPictures(*this, pictures);
}

}  // namespace questral
