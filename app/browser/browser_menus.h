#pragma once
// Purpose: the database browser window's menus and toolbar as data (texts, commands, tooltips),
//          which commands need a selected person and which command changes to which list.
// Threads: any (constant tables and pure functions).
// Owns: nothing.

#include "app/browser/browser_commands.h"
#include "app/database/person_record.h"

#include <QString>

#include <optional>
#include <vector>

namespace browser {

inline const QString kBrowserTitle = QStringLiteral("База данных Ostrovid");

struct BrowserMenuItem {
    QString text;                           // empty: a separator
    std::optional<BrowserCommand> command;  // none with items: a submenu
    std::vector<BrowserMenuItem> items;
};

struct BrowserMenu {
    QString title;
    std::vector<BrowserMenuItem> items;
};

struct BrowserToolButton {
    QString text;
    BrowserCommand command;
    QString tooltip;
    bool dropDown = false;  // the list menu
};

// "&Файл" and "&Персона".
const std::vector<BrowserMenu>& BrowserMenus();
// "Закрыть", "Настройки...", "Новая персона...", "Изменить список...", "Удалить", "Поиск...".
const std::vector<BrowserToolButton>& BrowserToolButtons();
// The three lists of the "Изменить список" menu and drop-down, in list order.
const std::vector<BrowserMenuItem>& ListMenuItems();

// Changing the list and deleting need a selected person; the other commands are always offered.
bool BrowserCommandEnabled(BrowserCommand command, bool personSelected);
// The command that moves the selected person to the list.
BrowserCommand ListCommand(database::WatchList list);

}  // namespace browser
