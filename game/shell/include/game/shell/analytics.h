#pragma once
// The game's analytics: one static entry point that fans each event out to the registered
// providers, buffering events raised before the providers are initialised and replaying
// them in order afterwards; and the provider over the runtime's analytics service.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/services/task.h"

namespace Tessarin::Mobile {

/// Extra parameters of an event: string keys in insertion order, values of any JSON type.
using AnalyticsParameters = nlohmann::ordered_json;
/// An event's optional parameters; null means none. Shared so that a buffered event replays
/// with the caller's own dictionary.
using AnalyticsParametersPtr = std::shared_ptr<AnalyticsParameters>;

class IAnalyticsProvider {
 public:
  virtual ~IAnalyticsProvider() = default;
  /// The provider's identity (ordinal comparison).
  virtual std::string ProviderKey() const = 0;
  /// Starts the provider's initialisation; the task ends when it is done or has failed.
  virtual engine::services::Task Init() = 0;
  // Events. extraParameters is the provider's own copy (an object) and may be changed.
  virtual void GameLoaded(AnalyticsParameters& extraParameters) = 0;
  virtual void ChangedSettings(const std::string& settingType, const AnalyticsParameters& settingValue,
                               AnalyticsParameters& extraParameters) = 0;
  virtual void OpenedFromNotification(AnalyticsParameters& extraParameters) = 0;
  virtual void OnNotification(const std::string& notificationId, AnalyticsParameters& extraParameters) = 0;
  virtual void LevelStarted(std::int32_t level, AnalyticsParameters& extraParameters) = 0;
  virtual void LevelFailed(std::int32_t level, AnalyticsParameters& extraParameters) = 0;
  virtual void LevelCompleted(std::int32_t level, AnalyticsParameters& extraParameters) = 0;
  virtual void StageStarted(std::int32_t level, std::int32_t stage, AnalyticsParameters& extraParameters) = 0;
  virtual void StageFailed(std::int32_t level, std::int32_t stage, AnalyticsParameters& extraParameters) = 0;
  virtual void StageCompleted(std::int32_t level, std::int32_t stage, AnalyticsParameters& extraParameters) = 0;
  virtual void ChallengeCompleted(const std::string& challengeId, AnalyticsParameters& extraParameters) = 0;
  virtual void ItemBought(const std::string& itemId, AnalyticsParameters& extraParameters) = 0;
};

/// Static fan-out of events to providers. The providers, the buffer and the switches are the
/// current runtime's (a fresh runtime starts with none, not initialised). Main thread only.
class AnalyticsManager {
 public:
  AnalyticsManager() = delete;

  /// When true the manager writes its "[Tessarin] Analytics: " information lines; off in a new
  /// runtime.
  static bool ShowLogs();
  static void SetShowLogs(bool showLogs);

  /// Ignored when a provider with an equal key is registered; initialised at once when the
  /// manager already is.
  static void RegisterProvider(std::shared_ptr<IAnalyticsProvider> newProvider);
  /// Removes the first provider with an equal key; nothing when none matches.
  static void UnregisterProvider(const IAnalyticsProvider& providerToRemove);
  /// Stores a new user id when none is stored, initialises every registered provider and,
  /// once all their tasks have ended, forwards the buffered events in order. A provider
  /// whose initialisation fails is named in an error line; the others still get events.
  static void Init();
  /// True once Init has finished.
  static bool IsInitialized();
  static std::size_t ProviderCount();
  /// Events held while not initialised (the list is kept after the replay).
  static std::size_t BufferedCount();

  static void GameLoaded(AnalyticsParametersPtr extraParameters = nullptr);
  static void OpenedFromNotification(AnalyticsParametersPtr extraParameters = nullptr);
  static void OnNotification(const std::string& notificationId, AnalyticsParametersPtr extraParameters = nullptr);
  static void ChangedSettings(const std::string& settingType, const AnalyticsParameters& settingValue,
                              AnalyticsParametersPtr extraParameters = nullptr);
  /// ChangedSettings("Haptics" / "Sound" / "Notifications", the stored setting as a boolean).
  static void ChangedHaptics();
  static void ChangedSound();
  static void ChangedNotification();
  static void LevelStarted(std::int32_t level, AnalyticsParametersPtr extraParameters = nullptr);
  static void LevelFailed(std::int32_t level, AnalyticsParametersPtr extraParameters = nullptr);
  static void LevelCompleted(std::int32_t level, AnalyticsParametersPtr extraParameters = nullptr);
  static void StageStarted(std::int32_t level, std::int32_t stage, AnalyticsParametersPtr extraParameters = nullptr);
  static void StageFailed(std::int32_t level, std::int32_t stage, AnalyticsParametersPtr extraParameters = nullptr);
  static void StageCompleted(std::int32_t level, std::int32_t stage, AnalyticsParametersPtr extraParameters = nullptr);
  static void ChallengeCompleted(const std::string& challengeId, AnalyticsParametersPtr extraParameters = nullptr);
  static void ItemBought(const std::string& itemId, AnalyticsParametersPtr extraParameters = nullptr);

 private:
  static void Log(std::string_view message);
  /// Buffers `replay` and returns true while not initialised.
  static bool Buffer(std::function<void()> replay);
  static void Forward(const AnalyticsParametersPtr& extraParameters,
                      const std::function<void(IAnalyticsProvider&, AnalyticsParameters&)>& call);
};

/// A new random 128-bit identifier (version 4) in its 36-character lower-case text form,
/// from a generator seeded by std::random_device.
std::string NewUserId();

/// Formats a parameter value as the log lines show it: strings bare, booleans True/False.
std::string FormatAnalyticsValue(const AnalyticsParameters& value);

/// Sends every event as a custom event "Tessarin_<name>" to the runtime's analytics service,
/// with "CustomUserId" (the stored user id) first.
class RuntimeAnalytics final : public IAnalyticsProvider {
 public:
  static constexpr std::string_view EventPrefix = "Tessarin_";
  static constexpr std::string_view EventName_GameStarted = "GameStarted";
  static constexpr std::string_view EventName_OpenedFromNotification = "OpenedFromNotification";
  static constexpr std::string_view EventName_NotificationClicked = "NotificationClicked";
  static constexpr std::string_view EventName_SettingsChanged = "SettingsChanged";
  static constexpr std::string_view EventName_LevelStarted = "LevelStarted";
  static constexpr std::string_view EventName_LevelFailed = "LevelFailed";
  static constexpr std::string_view EventName_LevelCompleted = "LevelCompleted";
  static constexpr std::string_view EventName_StageStarted = "StageStarted";
  static constexpr std::string_view EventName_StageFailed = "StageFailed";
  static constexpr std::string_view EventName_StageCompleted = "StageCompleted";
  static constexpr std::string_view EventName_ChallengeCompleted = "ChallengeCompleted";
  static constexpr std::string_view EventName_ItemBought = "ItemBought";
  static constexpr std::string_view EventParameter_CustomUserId = "CustomUserId";
  static constexpr std::string_view EventParameter_NotificationId = "NotificationClicked";
  static constexpr std::string_view EventParameter_SettingsType = "SettingsType";
  static constexpr std::string_view EventParameter_SettingsValue = "SettingsValue";
  static constexpr std::string_view EventParameter_Level = "Level";
  static constexpr std::string_view EventParameter_Stage = "Stage";
  static constexpr std::string_view EventParameter_ChallengeId = "ChallengeId";
  static constexpr std::string_view EventParameter_ItemId = "ItemId";

  std::string ProviderKey() const override { return "RuntimeAnalytics"; }
  /// Brings the online services up with the stored user id unless they already are; a
  /// consent-check failure still ends the task successfully.
  engine::services::Task Init() override;

  void GameLoaded(AnalyticsParameters& extraParameters) override;
  void ChangedSettings(const std::string& settingType, const AnalyticsParameters& settingValue,
                       AnalyticsParameters& extraParameters) override;
  void OpenedFromNotification(AnalyticsParameters& extraParameters) override;
  void OnNotification(const std::string& notificationId, AnalyticsParameters& extraParameters) override;
  void LevelStarted(std::int32_t level, AnalyticsParameters& extraParameters) override;
  void LevelFailed(std::int32_t level, AnalyticsParameters& extraParameters) override;
  void LevelCompleted(std::int32_t level, AnalyticsParameters& extraParameters) override;
  void StageStarted(std::int32_t level, std::int32_t stage, AnalyticsParameters& extraParameters) override;
  void StageFailed(std::int32_t level, std::int32_t stage, AnalyticsParameters& extraParameters) override;
  void StageCompleted(std::int32_t level, std::int32_t stage, AnalyticsParameters& extraParameters) override;
  void ChallengeCompleted(const std::string& challengeId, AnalyticsParameters& extraParameters) override;
  void ItemBought(const std::string& itemId, AnalyticsParameters& extraParameters) override;

 private:
  static std::string GetEventName(std::string_view eventName);
  static AnalyticsParameters SetData(const AnalyticsParameters* data);
  static void SendEvent(std::string_view eventName, const AnalyticsParameters& data);
};

}  // namespace Tessarin::Mobile
