/*
 * Checks the static preference accessors and the per-key dictionaries against the raw store
 * beneath them. A test writes through an accessor and reads the raw key back, or changes the raw
 * key and reads through the accessor, so both the key text and the stored form are pinned. The
 * store is the in-memory one that the shared fixture creates and installs before the test body
 * runs, so values set by one test do not reach the next.
 */
#include <gtest/gtest.h>

#include "game/level/stage_manager.h"
#include "game/shell/errors.h"
#include "game/shell/preferences.h"
#include "shell_test_support.h"

namespace {

using Tessarin::Miniva::StageManager;
using Tessarin::Mobile::PlayerPrefsHandler;

class ShellPreferences : public shelltest::ShellServicesTest {};

TEST_F(ShellPreferences, FreshInstallationReadsTheDefaults) {
  EXPECT_EQ(StageManager::Level(), 1);
  EXPECT_EQ(PlayerPrefsHandler::Coins(), 0);
  EXPECT_TRUE(PlayerPrefsHandler::Haptics());
  EXPECT_TRUE(PlayerPrefsHandler::Sound());
  EXPECT_TRUE(PlayerPrefsHandler::Notifications());
  EXPECT_EQ(PlayerPrefsHandler::UserId(), "");
  EXPECT_FALSE(store->HasKey("Settings::Haptics")) << "reading must not write a default";
}

struct FlagCase {
  const char* key;
  // Plain function pointers are enough because the accessors are static members.
  bool (*get)();
  void (*set)(bool);
};

TEST_F(ShellPreferences, FlagsAreOnExactlyWhenTheStoredValueIsOne) {
  const FlagCase cases[] = {
      {"Settings::Haptics", &PlayerPrefsHandler::Haptics, &PlayerPrefsHandler::SetHaptics},
      {"Settings::Sound", &PlayerPrefsHandler::Sound, &PlayerPrefsHandler::SetSound},
      {"Settings::Notifications", &PlayerPrefsHandler::Notifications, &PlayerPrefsHandler::SetNotifications},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.key);
    c.set(false);
    // The fallback -1 is neither 0 nor 1, so a setter that wrote nothing, or wrote under another
    // key, fails here.
    EXPECT_EQ(store->GetInt(c.key, -1), 0);
    EXPECT_FALSE(c.get());
    c.set(true);
    EXPECT_EQ(store->GetInt(c.key, -1), 1);
    EXPECT_TRUE(c.get());
    // A non-zero test in the getter would read 2 and -1 as on; comparing with 1 reads both as off.
    store->SetInt(c.key, 2);  // hand-edited
    EXPECT_FALSE(c.get());
    store->SetInt(c.key, -1);
    EXPECT_FALSE(c.get());
  }
}

TEST_F(ShellPreferences, LevelCoinsAndUserIdWriteThroughUnderTheirKeys) {
  StageManager::SetLevel(7);
  PlayerPrefsHandler::SetCoins(42);
  PlayerPrefsHandler::SetUserId("abc");
  EXPECT_EQ(store->GetInt("Game::Level"), 7);
  EXPECT_EQ(store->GetInt("Player::Coins"), 42);
  EXPECT_EQ(store->GetString("UserId"), "abc");
  // Written behind the accessor's back: a cached level would still be 7.
  store->SetInt("Game::Level", 9);
  EXPECT_EQ(StageManager::Level(), 9) << "every read goes to the store";
}

TEST_F(ShellPreferences, CompositeKeysJoinBaseAndEntryWithTwoColons) {
  PlayerPrefsHandler::PlayerPrefsDictionary_Boolean settings("Settings", false);
  PlayerPrefsHandler::SetSound(false);
  // Base "Settings" and entry "Sound" give "Settings::Sound", the key SetSound has just written.
  // The dictionary's own default is false as well, so the write of true below is what proves the
  // shared key.
  EXPECT_FALSE(settings["Sound"]);
  settings["Sound"] = true;
  EXPECT_TRUE(PlayerPrefsHandler::Sound()) << "the entry is the property's own key";

  PlayerPrefsHandler::PlayerPrefsDictionary_Boolean unnamed("", false);
  unnamed["Sound"] = true;
  EXPECT_EQ(store->GetInt("::Sound", -1), 1);

  PlayerPrefsHandler::PlayerPrefsDictionary_Boolean defaultOn("Flags", true);
  EXPECT_TRUE(defaultOn["Absent"]);

  PlayerPrefsHandler::PlayerPrefsDictionary_Int ints("Counts", 5);
  EXPECT_EQ(ints["a"], 5);
  ints["a"] = 8;
  EXPECT_EQ(store->GetInt("Counts::a"), 8);
  EXPECT_THROW(ints.GetEnumerator(), Tessarin::NotImplementedError);

  PlayerPrefsHandler::PlayerPrefsDictionary_Float floats("F", 0.5f);
  // 0.5 and 2.25 are exact in binary, so plain equality holds for the floats.
  EXPECT_EQ(floats["x"], 0.5f);
  floats["x"] = 2.25f;
  EXPECT_EQ(store->GetFloat("F::x"), 2.25f);

  PlayerPrefsHandler::PlayerPrefsDictionary_String strings("S", "none");
  // Indexing yields an entry object, not a string: converting it reads the store or the default,
  // and assigning to it writes.
  EXPECT_EQ(static_cast<std::string>(strings["name"]), "none");
  strings["name"] = std::string("tray");
  EXPECT_EQ(store->GetString("S::name"), "tray");
}

}  // namespace
