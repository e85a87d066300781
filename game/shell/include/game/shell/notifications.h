#pragma once
// Local reminders. Tessarin::Notifications is the platform-neutral notification service with
// its Android handler over engine::services::NotificationCentre; Tessarin::Mobile holds the
// game's reminder list (data assets under "Notifications"), rescheduled whenever the
// Notifications setting is applied.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/platform/clock.h"
#include "engine/platform/json_asset.h"
#include "engine/services/notification_centre.h"

namespace Tessarin::Notifications {

struct NotificationData {
  /// The platform's id in decimal.
  std::string Id;
  std::string Channel;
};

class INotificationHandler {
 public:
  virtual ~INotificationHandler() = default;
  /// Raised for a notification received while the app runs (null: no data).
  virtual engine::Event<const NotificationData*>& OnNotification() = 0;
  /// Schedules a notification at a local time; returns its id in decimal.
  virtual std::string SendNotification(const std::string& title, const std::string& message,
                                       const engine::DateTime& time, const std::string& smallIcon,
                                       const std::string& largeIcon) = 0;
  virtual void CancelAllNotifications() = 0;
  /// The notification that opened the app, or nullopt.
  virtual std::optional<NotificationData> GetLastNotificationData() = 0;
};

namespace Handlers {

/// Over the device's notification centre, on the channel "notifications".
class Android final : public INotificationHandler {
 public:
  /// Registers the channel and subscribes to the centre's received callback.
  explicit Android(std::shared_ptr<engine::services::NotificationCentre> centre);
  ~Android() override;
  Android(const Android&) = delete;
  Android& operator=(const Android&) = delete;

  static constexpr const char* kChannelId = "notifications";

  engine::Event<const NotificationData*>& OnNotification() override { return onNotification_; }
  std::string SendNotification(const std::string& title, const std::string& message, const engine::DateTime& time,
                               const std::string& smallIcon, const std::string& largeIcon) override;
  void CancelAllNotifications() override;
  std::optional<NotificationData> GetLastNotificationData() override;
  /// Unsubscribes from the centre (also done by the destructor).
  void Dispose();

 private:
  void HandleReceived(const engine::services::NotificationIntent* intent);
  std::shared_ptr<engine::services::NotificationCentre> centre_;
  engine::services::NotificationChannel _channel;
  engine::Event<const NotificationData*> onNotification_;
  engine::ListenerId listener_ = 0;
};

}  // namespace Handlers

/// Forwards to the current runtime's handler: an Android handler over that runtime's
/// notification centre, made on first use.
class NotificationsManager {
 public:
  NotificationsManager() = delete;
  static engine::ListenerId AddOnNotification(std::function<void(const NotificationData*)> handler);
  static void RemoveOnNotification(engine::ListenerId id);
  /// The handler's id, or "" without a handler.
  static std::string SendNotification(const std::string& title, const std::string& message,
                                      const engine::DateTime& time, const std::string& smallIcon = "",
                                      const std::string& largeIcon = "");
  static void CancelAllNotifications();
  static std::optional<NotificationData> GetLastNotificationData();
  /// Replaces the current runtime's handler (null: none). Tests and other platforms.
  static void SetHandler(std::shared_ptr<INotificationHandler> handler);

 private:
  static INotificationHandler* Handler();
};

}  // namespace Tessarin::Notifications

namespace Tessarin::Mobile {

/// One reminder, a data asset under "Notifications".
struct NotificationData {
  enum class TimeType : std::int32_t { Seconds = 0, Minutes = 1, Hours = 2, Days = 3 };
  enum class DayTime : std::int32_t { None = 0, Morning = 1, Noon = 2, Night = 3 };

  /// The asset's name (the last part of its resource path).
  std::string Name;
  std::string Title;
  std::string Message;
  std::int32_t Num = 0;
  TimeType Type = TimeType::Seconds;
  DayTime TimeInDay = DayTime::None;

  /// Num in Type's unit; throws ArgumentOutOfRangeError for a Type outside the enumeration.
  std::chrono::seconds Time() const;
  /// Negative, zero or positive: by Time, then by TimeInDay.
  static int Comparer(const NotificationData& a, const NotificationData& b);
  /// "<name> (Tessarin.Mobile.NotificationData), Title: ..., Message: ..., Time: d.hh:mm:ss, TimeInDay: Night".
  std::string ToString() const;
  /// Schedules this reminder at now + Time, snapped to the day time's clock time.
  static void SendNotification(const NotificationData& notificationData);
  /// The local fire time of a reminder raised at localNow on clock.
  static engine::DateTime FireTime(const NotificationData& notificationData, const engine::Clock& clock);
  /// dateTime's date with the given clock time.
  static engine::DateTime ChangeTime(const engine::DateTime& dateTime, int hours, int minutes, int seconds = 0,
                                     int milliseconds = 0);
  /// Reads one asset: Title, Message (strings), Num (int), Type and TimeInDay (names or numbers).
  static NotificationData Read(const engine::JsonReader& in);
};

/// The standard time-span text: "[-][d.]hh:mm:ss".
std::string FormatTimeSpan(std::chrono::seconds span);

/// The game's reminders; the loaded list and the last opening notification are the current
/// runtime's.
class NotificationsManager {
 public:
  NotificationsManager() = delete;
  /// Loads the reminders once, reports an opening notification, schedules, subscribes.
  static void Init();
  /// Cancels everything and, with the setting on, schedules every reminder again.
  static void RefreshSettings();
  /// The reminders in sorted order (empty until loaded).
  static const std::vector<NotificationData>& Reminders();

 private:
  static void CheckForNotifications();
  static void HandleNotification(const Notifications::NotificationData* notificationData);
};

}  // namespace Tessarin::Mobile
