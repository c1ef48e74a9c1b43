#include "app/browser/browser_menus.h"

namespace browser {

const std::vector<BrowserMenuItem>& ListMenuItems() {
    static const std::vector<BrowserMenuItem> items = {
        {QStringLiteral("&Зеленый"), BrowserCommand::ListGreen, {}},
        {QStringLiteral("&Красный"), BrowserCommand::ListRed, {}},
        {QStringLiteral("&Серый"), BrowserCommand::ListGray, {}},
    };
    return items;
}

const std::vector<BrowserMenu>& BrowserMenus() {
    static const std::vector<BrowserMenu> menus = {
        {QStringLiteral("&Файл"),
         {
             {QStringLiteral("&Настройки базы данных..."), BrowserCommand::DbSettings, {}},
             {QString(), std::nullopt, {}},
             {QStringLiteral("&Закрыть"), BrowserCommand::Close, {}},
         }},
        {QStringLiteral("&Персона"),
         {
             {QStringLiteral("&Новая..."), BrowserCommand::NewPerson, {}},
             {QStringLiteral("&Изменить список"), std::nullopt, ListMenuItems()},
             {QStringLiteral("Поиск..."), BrowserCommand::Search, {}},
         }},
    };
    return menus;
}

const std::vector<BrowserToolButton>& BrowserToolButtons() {
    static const std::vector<BrowserToolButton> buttons = {
        {QStringLiteral("Закрыть"), BrowserCommand::Close, QStringLiteral("Завершить просмотр/редактирование БД"),
         false},
        {QStringLiteral("Настройки..."), BrowserCommand::DbSettings, QStringLiteral("Настройки базы данных..."), false},
        {QStringLiteral("Новая персона..."), BrowserCommand::NewPerson, QStringLiteral("Добавить новую персону..."),
         false},
        {QStringLiteral("Изменить список..."), BrowserCommand::ChangeList,
         QStringLiteral("Изменить список для выбранной персоны..."), true},
        {QStringLiteral("Удалить"), BrowserCommand::DeletePerson, QStringLiteral("Удалить выбранную персону"), false},
        {QStringLiteral("Поиск..."), BrowserCommand::Search, QStringLiteral("Найти персону по параметрам..."), false},
    };
    return buttons;
}

bool BrowserCommandEnabled(BrowserCommand command, bool personSelected) {
    switch (command) {
    case BrowserCommand::ChangeList:
    case BrowserCommand::ListGreen:
    case BrowserCommand::ListRed:
    case BrowserCommand::ListGray:
    case BrowserCommand::DeletePerson:
        return personSelected;
    case BrowserCommand::DbSettings:
    case BrowserCommand::Close:
    case BrowserCommand::NewPerson:
    case BrowserCommand::Search:
        break;
    }
    return true;
}

BrowserCommand ListCommand(database::WatchList list) {
    switch (list) {
    case database::WatchList::Green:
        return BrowserCommand::ListGreen;
    case database::WatchList::Red:
        return BrowserCommand::ListRed;
    case database::WatchList::Gray:
        break;
    }
    return BrowserCommand::ListGray;
}

}  // namespace browser
