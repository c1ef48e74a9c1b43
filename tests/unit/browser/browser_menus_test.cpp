// The database browser's command tables: where each command is offered, which list each list
// command moves to and which commands wait for a selected person.

#include "app/browser/browser_menus.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace {

using browser::BrowserCommand;
using database::WatchList;

constexpr std::array<BrowserCommand, 9> kCommands{
    BrowserCommand::DbSettings, BrowserCommand::Close,     BrowserCommand::NewPerson,
    BrowserCommand::ChangeList, BrowserCommand::ListGreen, BrowserCommand::ListRed,
    BrowserCommand::ListGray,   BrowserCommand::Search,    BrowserCommand::DeletePerson,
};

void Collect(const std::vector<browser::BrowserMenuItem>& items, std::set<BrowserCommand>& offered) {
    for (const browser::BrowserMenuItem& item : items) {
        if (item.command) offered.insert(*item.command);
        Collect(item.items, offered);
    }
}

TEST(BrowserMenus, EveryCommandIsOfferedAndTheListItemsFollowTheLists) {
    std::set<BrowserCommand> offered;
    for (const browser::BrowserMenu& menu : browser::BrowserMenus()) Collect(menu.items, offered);
    for (const browser::BrowserToolButton& button : browser::BrowserToolButtons()) offered.insert(button.command);
    EXPECT_EQ(offered, std::set<BrowserCommand>(kCommands.begin(), kCommands.end()));

    const std::vector<browser::BrowserMenuItem>& items = browser::ListMenuItems();
    const std::array<WatchList, 3> lists{WatchList::Green, WatchList::Red, WatchList::Gray};
    ASSERT_EQ(items.size(), lists.size());
    std::set<BrowserCommand> listCommands;
    for (size_t i = 0; i < lists.size(); ++i) {
        EXPECT_EQ(items[i].command, browser::ListCommand(lists[i])) << i;
        EXPECT_EQ(QString(items[i].text).remove(u'&'), database::WatchListName(lists[i])) << i;
        listCommands.insert(browser::ListCommand(lists[i]));
    }
    EXPECT_EQ(listCommands.size(), lists.size());
}

TEST(BrowserMenus, ChangingTheListAndDeletingWaitForASelectedPerson) {
    const std::set<BrowserCommand> needSelection{BrowserCommand::ChangeList, BrowserCommand::ListGreen,
                                                 BrowserCommand::ListRed, BrowserCommand::ListGray,
                                                 BrowserCommand::DeletePerson};
    for (const BrowserCommand command : kCommands) {
        EXPECT_TRUE(browser::BrowserCommandEnabled(command, true)) << static_cast<int>(command);
        EXPECT_EQ(browser::BrowserCommandEnabled(command, false), needSelection.count(command) == 0)
            << static_cast<int>(command);
    }
}

}  // namespace
