// The database browser window and the property-names dialog on the offscreen platform.

#include "app/ui/browser/database_browser.h"
#include "app/browser/browser_commands.h"
#include "app/ui/browser/person_card_widget.h"
#include "app/ui/browser/person_list_panel.h"
#include "app/ui/browser/person_search_window.h"
#include "app/ui/browser/prop_names_dialog.h"
#include "app/ui/kit/split_pane.h"
#include "settings/settings_hub.h"
#include "settings/settings_state.h"
#include "tests/integration/database/db_test_support.h"
#include "tests/integration/database/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstring>

namespace {

using namespace browser;

void SetConnectionString(settings::SettingsHub& hub, const QString& text) {
    hub.Update([&text](settings::SettingsState& s) {
        auto& target = s.DbConnectionString;
        std::memset(target, 0, sizeof target);
        std::memcpy(target, text.utf16(), sizeof(char16_t) * std::min<size_t>(text.size(), 1023));
    });
}

// Runs `act` on the modal box shown next; its text is kept.
void OnNextBox(QString* text, QMessageBox::StandardButton button) {
    QTimer::singleShot(0, [text, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        *text = box->windowTitle() + u'|' + box->text();
        box->button(button)->click();
    });
}

QStringList MenuTexts(const QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) texts.append(action->text());
    }
    return texts;
}

// The entry with the text in the menu or one of its submenus.
QAction* Entry(const QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) return action;
        if (action->menu() != nullptr)
            if (QAction* inner = Entry(action->menu(), text)) return inner;
    }
    return nullptr;
}

TEST(DatabaseBrowserWindow, OpensWithItsMenusToolbarAndDivisionAndCloses) {
    dbtest::TestDatabase db(database::DbProvider::SQLite);
    database::DbConnection seed;
    seed.Open(db.ConnectionString());
    const int person = dbtest::AddPerson(seed, "Титов");
    settings::SettingsState state;
    state.dbWin = {1, 1, 1};
    state.DbDivProportion = 0.9;
    settings::SettingsHub hub(state);
    const shell::Journal journal;

    QWidget owner;
    dbtest::ScriptedDialogs dialogs;
    auto window = std::make_unique<ui::DatabaseBrowser>(browser::OpenBrowserConnection(dialogs, db.ConnectionString()),
                                                        db.ConnectionString(), journal, hub, nullptr, &owner);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("База данных Ostrovid"));
    EXPECT_EQ(window->minimumSize(), QSize(800, 600));
    EXPECT_DOUBLE_EQ(window->Division()->Proportion(), 0.7);

    const QList<QMenu*> menus = window->findChild<QMenuBar*>()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->title(), QStringLiteral("&Файл"));
    EXPECT_EQ(MenuTexts(menus[0]), (QStringList{"&Настройки базы данных...", "&Закрыть"}));
    EXPECT_EQ(menus[1]->title(), QStringLiteral("&Персона"));
    EXPECT_EQ(MenuTexts(menus[1]), (QStringList{"&Новая...", "&Изменить список", "Поиск..."}));
    EXPECT_EQ(MenuTexts(menus[1]->actions()[1]->menu()), (QStringList{"&Зеленый", "&Красный", "&Серый"}));

    const std::vector<std::pair<BrowserCommand, QString>> tips = {
        {BrowserCommand::Close, "Завершить просмотр/редактирование БД"},
        {BrowserCommand::DbSettings, "Настройки базы данных..."},
        {BrowserCommand::NewPerson, "Добавить новую персону..."},
        {BrowserCommand::ChangeList, "Изменить список для выбранной персоны..."},
        {BrowserCommand::DeletePerson, "Удалить выбранную персону"},
        {BrowserCommand::Search, "Найти персону по параметрам..."},
    };
    for (const auto& [command, tip] : tips) {
        ASSERT_NE(window->ToolButton(command), nullptr) << static_cast<int>(command);
        EXPECT_EQ(window->ToolButton(command)->toolTip(), tip);
    }
    EXPECT_EQ(window->ToolButton(BrowserCommand::ChangeList)->menu(), window->ListMenu());

    // Deleting and changing the list wait for a selected person.
    EXPECT_FALSE(window->ToolButton(BrowserCommand::DeletePerson)->isEnabled());
    EXPECT_FALSE(window->Action(BrowserCommand::ListRed)->isEnabled());
    window->SelectPerson(person);
    ASSERT_NE(window->List()->Selected(), nullptr);
    EXPECT_EQ(window->List()->Selected()->personId, person);
    ASSERT_NE(window->State().Shown(), nullptr);
    EXPECT_EQ(window->State().Shown()->person.personId, person);
    EXPECT_TRUE(window->Card()->Editor().HasPerson());
    EXPECT_TRUE(window->ToolButton(BrowserCommand::DeletePerson)->isEnabled());
    EXPECT_TRUE(window->Action(BrowserCommand::ListRed)->isEnabled());

    window->show();
    QApplication::processEvents();
    window->Action(BrowserCommand::Search)->trigger();
    EXPECT_TRUE(window->Search()->isVisible());
    window->Action(BrowserCommand::Close)->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Rejected);
}

// The menu bar, the toolbar, its list drop-down and the list's context menu run one action per
// command, so they are enabled together and do the same.
TEST(DatabaseBrowserWindow, EveryPlaceThatOffersACommandRunsItsAction) {
    dbtest::TestDatabase db(database::DbProvider::SQLite);
    database::DbConnection seed;
    seed.Open(db.ConnectionString());
    const int person = dbtest::AddPerson(seed, "Титов");
    settings::SettingsState state;
    state.dbWin = {1, 1, 1};
    settings::SettingsHub hub(state);
    const shell::Journal journal;
    dbtest::ScriptedDialogs dialogs;
    ui::DatabaseBrowser window(browser::OpenBrowserConnection(dialogs, db.ConnectionString()), db.ConnectionString(),
                               journal, hub, nullptr, nullptr);

    const QList<QMenu*> menus = window.findChild<QMenuBar*>()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->actions().front(), window.Action(BrowserCommand::DbSettings));
    EXPECT_EQ(menus[0]->actions().back(), window.Action(BrowserCommand::Close));
    EXPECT_EQ(menus[1]->actions()[0], window.Action(BrowserCommand::NewPerson));
    EXPECT_EQ(menus[1]->actions()[1]->menu()->actions(),
              (QList<QAction*>{window.Action(BrowserCommand::ListGreen), window.Action(BrowserCommand::ListRed),
                               window.Action(BrowserCommand::ListGray)}));
    EXPECT_EQ(menus[1]->actions()[2], window.Action(BrowserCommand::Search));

    // The drop-down keeps its plain texts and follows the list actions.
    EXPECT_EQ(MenuTexts(window.ListMenu()), (QStringList{"Зеленый", "Красный", "Серый"}));
    for (const QAction* entry : window.ListMenu()->actions()) EXPECT_FALSE(entry->isEnabled());
    EXPECT_FALSE(window.ToolButton(BrowserCommand::ChangeList)->isEnabled());
    window.SelectPerson(person);
    for (const QAction* entry : window.ListMenu()->actions()) EXPECT_TRUE(entry->isEnabled());
    EXPECT_TRUE(window.ToolButton(BrowserCommand::ChangeList)->isEnabled());

    const auto listNumber = [&] {
        return dbtest::QueryInt(seed, "SELECT LIST_NUM AS N FROM PERSONS WHERE PERSON_ID = ?", {person});
    };
    const std::unique_ptr<QMenu> context = window.List()->CreateContextMenu();
    ASSERT_NE(Entry(context.get(), QStringLiteral("Красный")), nullptr);
    Entry(context.get(), QStringLiteral("Красный"))->trigger();
    EXPECT_EQ(listNumber(), 1);
    window.ListMenu()->actions()[2]->trigger();
    EXPECT_EQ(listNumber(), 2);
    EXPECT_EQ(window.State().Shown()->person.personId, person);

    // "Удалить" on the toolbar asks first; No keeps the person.
    QString box;
    OnNextBox(&box, QMessageBox::No);
    window.ToolButton(BrowserCommand::DeletePerson)->click();
    EXPECT_TRUE(box.contains(QStringLiteral("Вы хотите удалить персону:\nТитов"))) << box.toStdString();
    EXPECT_EQ(dbtest::QueryInt(seed, "SELECT COUNT(*) AS N FROM PERSONS"), 1);
}

TEST(DatabaseBrowserWindow, LeavingACardWithEditsAsksAndCancelKeepsTheRowSelected) {
    dbtest::TestDatabase db(database::DbProvider::SQLite);
    database::DbConnection seed;
    seed.Open(db.ConnectionString());
    const int first = dbtest::AddPerson(seed, "Абрамов");
    const int second = dbtest::AddPerson(seed, "Борисов");
    settings::SettingsState state;
    state.dbWin = {1, 1, 1};
    settings::SettingsHub hub(state);
    const shell::Journal journal;
    dbtest::ScriptedDialogs dialogs;
    ui::DatabaseBrowser window(browser::OpenBrowserConnection(dialogs, db.ConnectionString()), db.ConnectionString(),
                               journal, hub, nullptr, nullptr);
    window.SelectPerson(first);
    auto* surname = window.Card()->findChild<QLineEdit*>(QStringLiteral("surname"));
    ASSERT_NE(surname, nullptr);
    surname->setText(QStringLiteral("Абрамова"));
    ASSERT_TRUE(window.Card()->Editor().IsDirty());

    QString box;
    OnNextBox(&box, QMessageBox::Cancel);
    window.SelectPerson(second);
    EXPECT_EQ(box, QStringLiteral("Vektra Ostrovid v.2.2.0|Сохранить изменения?"));
    EXPECT_EQ(window.List()->Selected()->personId, first);
    EXPECT_EQ(window.State().Shown()->person.personId, first);
    EXPECT_EQ(surname->text(), QStringLiteral("Абрамова"));

    OnNextBox(&box, QMessageBox::Yes);
    window.SelectPerson(second);
    EXPECT_EQ(window.List()->Selected()->personId, second);
    EXPECT_EQ(window.State().Shown()->person.personId, second);
    EXPECT_EQ(
        dbtest::QueryInt(seed, "SELECT COUNT(*) AS N FROM PERSONS WHERE SURNAME = ?", {QStringLiteral("Абрамова")}), 1);
}

TEST(DatabaseBrowserWindow, AConnectionFailureIsShownAndNoWindowOpens) {
    settings::SettingsHub hub;
    SetConnectionString(hub, QStringLiteral("Provider=SQLite;Data Source=/nonexistent/folder/ostrovid.db"));
    QString box;
    OnNextBox(&box, QMessageBox::Ok);
    QWidget owner;
    ui::OpenDatabaseBrowser(&owner, shell::Journal(), hub, nullptr);
    EXPECT_TRUE(box.startsWith(QStringLiteral("Соединение с базой данных|"))) << box.toStdString();
    EXPECT_EQ(owner.findChild<ui::DatabaseBrowser*>(), nullptr);
}

TEST(PropNamesDialog, ButtonsFollowTheSelectionAndEditTheCopy) {
    database::PropNames read;
    for (const char* name : {"Рост", "Вес"}) {
        auto prop = std::make_unique<database::PropName>();
        prop->propId = static_cast<int32_t>(read.size()) + 1;
        prop->name = QString::fromUtf8(name);
        read.push_back(std::move(prop));
    }
    database::PropNameEditor editor(read);
    ui::PropNamesDialog dialog(editor, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Дополнительные поля персон"));
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("names"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Название поля"));
    EXPECT_EQ(list->columnWidth(0), 400);
    const auto button = [&](const char* name) { return dialog.findChild<QPushButton*>(QString::fromLatin1(name)); };
    EXPECT_EQ(dialog.Selected(), std::optional<size_t>(0));
    EXPECT_FALSE(button("up")->isEnabled());
    EXPECT_TRUE(button("down")->isEnabled());

    button("down")->click();
    EXPECT_EQ(editor.Names()[1]->name, QStringLiteral("Рост"));
    EXPECT_EQ(dialog.Selected(), std::optional<size_t>(1));
    EXPECT_FALSE(button("down")->isEnabled());

    // "Добавить...": the name dialog keeps OK off for blanks and trims what it keeps.
    QTimer::singleShot(0, [] {
        auto* input = dynamic_cast<ui::PropNameInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(input, nullptr);
        auto* edit = input->findChild<QLineEdit*>(QStringLiteral("name"));
        auto* ok = input->findChild<QPushButton*>(QStringLiteral("ok"));
        EXPECT_EQ(edit->maxLength(), 63);
        edit->setText(QStringLiteral("   "));
        EXPECT_FALSE(ok->isEnabled());
        edit->setText(QStringLiteral("  Цвет глаз "));
        ok->click();
    });
    button("add")->click();
    ASSERT_EQ(editor.Names().size(), 3u);
    EXPECT_EQ(editor.Names()[2]->name, QStringLiteral("Цвет глаз"));
    EXPECT_EQ(editor.Names()[2]->propId, 0);
    EXPECT_EQ(dialog.Selected(), std::optional<size_t>(2));

    button("remove")->click();
    EXPECT_EQ(editor.Names().size(), 2u);
    EXPECT_EQ(dialog.Selected(), std::optional<size_t>(1));
}

}  // namespace
