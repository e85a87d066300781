#pragma once
// The persisted key set and its typed accessors. Every get reads the store afresh and every
// set writes through at once (see ShellServices::Store()).

#include <cstdint>
#include <string>
#include <string_view>

namespace Tessarin::Mobile {

class PlayerPrefsHandler {
 public:
  PlayerPrefsHandler() = delete;

  static constexpr std::string_view KEY_USERID = "UserId";
  static constexpr std::string_view KEY_PLAYER_COINS = "Player::Coins";
  static constexpr std::string_view KEY_SETTINGS_HAPTICS = "Settings::Haptics";
  static constexpr std::string_view KEY_SETTINGS_SOUND = "Settings::Sound";
  static constexpr std::string_view KEY_SETTINGS_NOTIFICATIONS = "Settings::Notifications";
  /// 1 once the player has been through the tutorial (it then no longer shows).
  static constexpr std::string_view KEY_TUTORIAL_SEEN = "Tutorial::Seen";

  /// Empty when absent.
  static std::string UserId();
  static void SetUserId(std::string_view value);
  /// 0 when absent.
  static std::int32_t Coins();
  static void SetCoins(std::int32_t value);
  /// On when absent; only a stored 1 reads as on.
  static bool Haptics();
  static void SetHaptics(bool value);
  static bool Sound();
  static void SetSound(bool value);
  static bool Notifications();
  static void SetNotifications(bool value);
  /// Off when absent: a new player has not seen the tutorial.
  static bool TutorialSeen();
  static void SetTutorialSeen(bool value);

  /// Typed entries under composite keys base + "::" + key.
  template <class T>
  class PlayerPrefsDictionary {
   public:
    /// The indexer's element: reads on conversion, writes on assignment.
    class Entry {
     public:
      operator T() const { return owner_->Get(key_); }  // NOLINT: reads like the stored value
      Entry& operator=(const T& value) {
        owner_->Set(key_, value);
        return *this;
      }

     private:
      friend class PlayerPrefsDictionary;
      Entry(PlayerPrefsDictionary* owner, std::string key) : owner_(owner), key_(std::move(key)) {}
      PlayerPrefsDictionary* owner_;
      std::string key_;
    };

    virtual ~PlayerPrefsDictionary() = default;
    Entry operator[](std::string_view key) { return Entry(this, std::string(key)); }
    virtual T Get(std::string_view key) const = 0;
    virtual void Set(std::string_view key, const T& value) = 0;
    /// _baseKey + "::" + key.
    std::string CompositeKey(std::string_view key) const { return _baseKey + "::" + std::string(key); }

   protected:
    PlayerPrefsDictionary(std::string baseKey, T defaultValue)
        : _baseKey(std::move(baseKey)), _defaultValue(std::move(defaultValue)) {}
    std::string _baseKey;
    T _defaultValue;
  };

  class PlayerPrefsDictionary_Int final : public PlayerPrefsDictionary<std::int32_t> {
   public:
    PlayerPrefsDictionary_Int(std::string baseKey, std::int32_t defaultValue)
        : PlayerPrefsDictionary(std::move(baseKey), defaultValue) {}
    std::int32_t Get(std::string_view key) const override;
    void Set(std::string_view key, const std::int32_t& value) override;
    /// Always throws NotImplementedError: the entries cannot be listed.
    [[noreturn]] void GetEnumerator() const;
  };

  class PlayerPrefsDictionary_Boolean final : public PlayerPrefsDictionary<bool> {
   public:
    PlayerPrefsDictionary_Boolean(std::string baseKey, bool defaultValue)
        : PlayerPrefsDictionary(std::move(baseKey), defaultValue) {}
    bool Get(std::string_view key) const override;
    void Set(std::string_view key, const bool& value) override;
  };

  class PlayerPrefsDictionary_Float final : public PlayerPrefsDictionary<float> {
   public:
    PlayerPrefsDictionary_Float(std::string baseKey, float defaultValue)
        : PlayerPrefsDictionary(std::move(baseKey), defaultValue) {}
    float Get(std::string_view key) const override;
    void Set(std::string_view key, const float& value) override;
  };

  class PlayerPrefsDictionary_String final : public PlayerPrefsDictionary<std::string> {
   public:
    PlayerPrefsDictionary_String(std::string baseKey, std::string defaultValue)
        : PlayerPrefsDictionary(std::move(baseKey), std::move(defaultValue)) {}
    std::string Get(std::string_view key) const override;
    void Set(std::string_view key, const std::string& value) override;
  };
};

}  // namespace Tessarin::Mobile
