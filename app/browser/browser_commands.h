#pragma once
// The commands of the database browser's menus, toolbar and person list, as the window and its
// tests name them.
namespace browser {

enum class BrowserCommand {
    DbSettings,
    Close,
    NewPerson,
    ChangeList,  // the toolbar's list drop-down
    ListGreen,
    ListRed,
    ListGray,
    Search,
    DeletePerson,
};

}  // namespace browser
