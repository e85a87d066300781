/*
 * Reads and writes the player's settings and progress in the store that ShellServices provides.
 * Nothing is cached here: each getter asks the store and each setter hands its value straight to
 * it, so code that writes a preference and then calls another system lets that system read the new
 * value. Flags are kept as the integers 1 and 0. The dictionaries build their store key with
 * CompositeKey and pass their own default as the fallback.
 */
#include "game/shell/preferences.h"

#include "game/shell/errors.h"
#include "game/shell/shell_services.h"

namespace Tessarin::Mobile {

namespace {
// Only a stored 1 counts as true; a 2 or a -1 reads as false even when the fallback is true. The
// fallback goes through the same comparison as 1 or 0.
bool ReadFlag(std::string_view key, bool fallback) { return ShellServices::Store().GetInt(key, fallback ? 1 : 0) == 1; }
void WriteFlag(std::string_view key, bool value) { ShellServices::Store().SetInt(key, value ? 1 : 0); }
}  // namespace

std::string PlayerPrefsHandler::UserId() { return ShellServices::Store().GetString(KEY_USERID, ""); }
void PlayerPrefsHandler::SetUserId(std::string_view value) { ShellServices::Store().SetString(KEY_USERID, value); }
std::int32_t PlayerPrefsHandler::Coins() { return ShellServices::Store().GetInt(KEY_PLAYER_COINS, 0); }
void PlayerPrefsHandler::SetCoins(std::int32_t value) { ShellServices::Store().SetInt(KEY_PLAYER_COINS, value); }
// Haptics, sound and notifications fall back to on, while the tutorial flag falls back to not
// seen.
bool PlayerPrefsHandler::Haptics() { return ReadFlag(KEY_SETTINGS_HAPTICS, true); }
void PlayerPrefsHandler::SetHaptics(bool value) { WriteFlag(KEY_SETTINGS_HAPTICS, value); }
bool PlayerPrefsHandler::Sound() { return ReadFlag(KEY_SETTINGS_SOUND, true); }
void PlayerPrefsHandler::SetSound(bool value) { WriteFlag(KEY_SETTINGS_SOUND, value); }
bool PlayerPrefsHandler::Notifications() { return ReadFlag(KEY_SETTINGS_NOTIFICATIONS, true); }
void PlayerPrefsHandler::SetNotifications(bool value) { WriteFlag(KEY_SETTINGS_NOTIFICATIONS, value); }
bool PlayerPrefsHandler::TutorialSeen() { return ReadFlag(KEY_TUTORIAL_SEEN, false); }
void PlayerPrefsHandler::SetTutorialSeen(bool value) { WriteFlag(KEY_TUTORIAL_SEEN, value); }

// Get and Set must build the key the same way, or a written value would not be found again.
std::int32_t PlayerPrefsHandler::PlayerPrefsDictionary_Int::Get(std::string_view key) const {
  return ShellServices::Store().GetInt(CompositeKey(key), _defaultValue);
}
void PlayerPrefsHandler::PlayerPrefsDictionary_Int::Set(std::string_view key, const std::int32_t& value) {
  ShellServices::Store().SetInt(CompositeKey(key), value);
}
// Throws on every call: entries are reached only by a known key.
void PlayerPrefsHandler::PlayerPrefsDictionary_Int::GetEnumerator() const {
  throw NotImplementedError("PlayerPrefsDictionary_Int.GetEnumerator");
}

bool PlayerPrefsHandler::PlayerPrefsDictionary_Boolean::Get(std::string_view key) const {
  return ReadFlag(CompositeKey(key), _defaultValue);
}
void PlayerPrefsHandler::PlayerPrefsDictionary_Boolean::Set(std::string_view key, const bool& value) {
  WriteFlag(CompositeKey(key), value);
}

float PlayerPrefsHandler::PlayerPrefsDictionary_Float::Get(std::string_view key) const {
  return ShellServices::Store().GetFloat(CompositeKey(key), _defaultValue);
}
void PlayerPrefsHandler::PlayerPrefsDictionary_Float::Set(std::string_view key, const float& value) {
  ShellServices::Store().SetFloat(CompositeKey(key), value);
}

std::string PlayerPrefsHandler::PlayerPrefsDictionary_String::Get(std::string_view key) const {
  return ShellServices::Store().GetString(CompositeKey(key), _defaultValue);
}
void PlayerPrefsHandler::PlayerPrefsDictionary_String::Set(std::string_view key, const std::string& value) {
  ShellServices::Store().SetString(CompositeKey(key), value);
}

}  // namespace Tessarin::Mobile
