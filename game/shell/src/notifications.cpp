/*
 * Schedules the game's reminders with the platform's notification centre and passes opened or
 * received notifications to analytics. The lower layer, in Tessarin::Notifications, forwards each
 * call to one replaceable handler, by default the Android one over the shared centre. The upper
 * layer, in Tessarin::Mobile, loads the reminder list from the assets, works out fire times and
 * sends each reminder through the lower layer. Both keep their state per runtime through
 * CurrentState. Init has to run before any reminder can be scheduled, because RefreshSettings only
 * sends the list that Init has stored.
 */
#include "game/shell/notifications.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "game/shell/analytics.h"
#include "game/shell/errors.h"
#include "game/shell/preferences.h"
#include "game/shell/shell_services.h"
#include "internal.h"

namespace Tessarin::Notifications {

// Android handler --------------------------------------------------------------------

namespace Handlers {

// A null centre is accepted: the channel is still filled in, but nothing is registered, and later
// calls return empty results. Otherwise the channel is registered here, ahead of any send, because
// every SendNotification names its id. The listener holds a raw this, so it must be removed before
// the object dies.
Android::Android(std::shared_ptr<engine::services::NotificationCentre> centre) : centre_(std::move(centre)) {
  _channel.id = kChannelId;
  _channel.name = "Notifications";
  _channel.description = "Notifications";
  _channel.importance = 3;
  if (!centre_) return;
  centre_->RegisterChannel(_channel);
  listener_ = centre_->notificationReceived.AddListener(
      [this](const engine::services::NotificationIntent* intent) { HandleReceived(intent); });
}

Android::~Android() { Dispose(); }

// Zeroing listener_ lets this run twice, as when the destructor follows an explicit call: the
// second run finds 0 and removes nothing.
void Android::Dispose() {
  if (centre_ && listener_ != 0) centre_->notificationReceived.RemoveListener(listener_);
  listener_ = 0;
}

// Returns early with no listeners, which spares building the strings. A null intent is passed on
// as a null pointer, so listeners must be ready for one.
void Android::HandleReceived(const engine::services::NotificationIntent* intent) {
  if (onNotification_.ListenerCount() == 0) return;
  if (intent == nullptr) {
    onNotification_.Invoke(nullptr);
    return;
  }
  // Listeners get a pointer to this local, so one that needs the data after its call returns has
  // to copy it.
  const NotificationData data{std::to_string(intent->id), _channel.id};
  onNotification_.Invoke(&data);
}

// The result is the centre's numeric id as decimal text, so 17 comes back as "17"; with no centre
// it is an empty string. An empty icon name leaves the notification's own default untouched.
std::string Android::SendNotification(const std::string& title, const std::string& message,
                                      const engine::DateTime& time, const std::string& smallIcon,
                                      const std::string& largeIcon) {
  if (!centre_) return {};
  engine::services::OutgoingNotification n;
  n.title = title;
  n.text = message;
  n.fireTime = time;
  n.autoCancel = true;
  if (!smallIcon.empty()) n.smallIcon = smallIcon;
  if (!largeIcon.empty()) n.largeIcon = largeIcon;
  return std::to_string(centre_->SendNotification(n, _channel.id));
}

// Clears what is on display as well as what is still pending. RefreshSettings leans on the second
// part: without it, each new round of scheduling would add another copy of every reminder.
void Android::CancelAllNotifications() {
  if (!centre_) return;
  centre_->ClearDisplayedNotifications();
  centre_->ClearScheduledNotifications();
}

// Empty both without a centre and without an intent. The id is written as in HandleReceived, so
// the two can be compared as strings.
std::optional<NotificationData> Android::GetLastNotificationData() {
  if (!centre_) return std::nullopt;
  const auto intent = centre_->GetLastNotificationIntent();
  if (!intent) return std::nullopt;
  return NotificationData{std::to_string(intent->id), _channel.id};
}

}  // namespace Handlers

// Service ----------------------------------------------------------------------------

namespace {
// The flag is kept apart from the pointer so that a null handler set through SetHandler counts as
// a choice; testing the pointer alone would bring the default handler back on the next call.
struct ServiceState {
  std::shared_ptr<INotificationHandler> handler;
  bool made = false;
};
ServiceState& Service() { return Mobile::detail::CurrentState<ServiceState>("Notifications::NotificationsManager"); }
}  // namespace

INotificationHandler* NotificationsManager::Handler() {
  ServiceState& s = Service();
  if (!s.made) {
    // Set before the handler is built: if building it throws, later calls return null instead of
    // trying again, which is one reason the forwarding methods below test for null.
    s.made = true;
    s.handler = std::make_shared<Handlers::Android>(engine::services::NotificationCentreService::SharedCentre());
  }
  return s.handler.get();
}

// Listeners and their ids belong to the handler they were added to and are not carried over, so a
// replacement belongs before NotificationsManager::Init, which subscribes and schedules on the
// handler in place at that moment.
void NotificationsManager::SetHandler(std::shared_ptr<INotificationHandler> handler) {
  Service().handler = std::move(handler);
  Service().made = true;
}

// Returns 0 when there is no handler, the same value that Init in the Mobile layer reads as not
// subscribed yet.
engine::ListenerId NotificationsManager::AddOnNotification(std::function<void(const NotificationData*)> handler) {
  INotificationHandler* h = Handler();
  return h != nullptr ? h->OnNotification().AddListener(std::move(handler)) : 0;
}

void NotificationsManager::RemoveOnNotification(engine::ListenerId id) {
  if (INotificationHandler* h = Handler()) h->OnNotification().RemoveListener(id);
}

std::string NotificationsManager::SendNotification(const std::string& title, const std::string& message,
                                                   const engine::DateTime& time, const std::string& smallIcon,
                                                   const std::string& largeIcon) {
  INotificationHandler* h = Handler();
  return h != nullptr ? h->SendNotification(title, message, time, smallIcon, largeIcon) : std::string();
}

void NotificationsManager::CancelAllNotifications() {
  if (INotificationHandler* h = Handler()) h->CancelAllNotifications();
}

std::optional<NotificationData> NotificationsManager::GetLastNotificationData() {
  INotificationHandler* h = Handler();
  return h != nullptr ? h->GetLastNotificationData() : std::nullopt;
}

}  // namespace Tessarin::Notifications

namespace Tessarin::Mobile {

namespace {

// These names are also the spelling accepted in the assets, since ReadEnum compares against them,
// so renaming one breaks existing reminders. A value with no name gives null.
const char* TimeTypeName(NotificationData::TimeType t) {
  switch (t) {
    case NotificationData::TimeType::Seconds: return "Seconds";
    case NotificationData::TimeType::Minutes: return "Minutes";
    case NotificationData::TimeType::Hours: return "Hours";
    case NotificationData::TimeType::Days: return "Days";
  }
  return nullptr;
}

const char* DayTimeName(NotificationData::DayTime d) {
  switch (d) {
    case NotificationData::DayTime::None: return "None";
    case NotificationData::DayTime::Morning: return "Morning";
    case NotificationData::DayTime::Noon: return "Noon";
    case NotificationData::DayTime::Night: return "Night";
  }
  return nullptr;
}

// An enumeration member as its name or its number; a number outside the enumeration is
// kept, as the asset format allows, and fails where the value is used.
template <class E>
E ReadEnum(const engine::JsonReader& in, std::string_view field, const char* (*name)(E), int count) {
  const engine::JsonReader value = in.Field(field);
  if (value.Json().is_number_integer()) {
    const int v = value.AsInt();
    // With a count of 4, the numbers 0 to 3 pass, while -1 and 4 are refused.
    if (v < 0 || v >= count) value.Fail("value " + std::to_string(v) + " is outside 0.." + std::to_string(count - 1));
    return static_cast<E>(v);
  }
  const std::string text = value.AsString();
  // Relies on the members being numbered from 0 without gaps, and on count matching the names: a
  // larger count would compare the text with a null name.
  for (int i = 0; i < count; ++i)
    if (text == name(static_cast<E>(i))) return static_cast<E>(i);
  value.Fail("unknown value '" + text + "'");
}

// 31,622,400 seconds. The limit itself is allowed, so 366 days passes Read and 367 fails.
constexpr std::chrono::seconds kLongestDelay{366 * 86400};

// An absent list means not loaded yet, while an empty one means loaded with nothing in it, which
// Init does not load again. The listener is 0 until subscribed.
struct ScheduleState {
  std::optional<std::vector<NotificationData>> notifications;
  std::optional<std::string> lastNotification;
  engine::ListenerId listener = 0;
};
ScheduleState& Schedule() { return detail::CurrentState<ScheduleState>("Mobile::NotificationsManager"); }

}  // namespace

// Num becomes a seconds duration before it is multiplied, so the product is not held to the range
// of int: 30,000 days is 2,592,000,000 seconds. An unknown type leaves the switch and throws,
// which FireTime uses for its own error.
std::chrono::seconds NotificationData::Time() const {
  const std::chrono::seconds n(Num);
  switch (Type) {
    case TimeType::Seconds: return n;
    case TimeType::Minutes: return n * 60;
    case TimeType::Hours: return n * 3600;
    case TimeType::Days: return n * 86400;
  }
  throw ArgumentOutOfRangeError("Type", "NotificationData.Time: unknown time type " +
                                            std::to_string(static_cast<int>(Type)));
}

// Compares delays in seconds, so 24 hours and 1 day tie and the lower TimeInDay goes first. An
// unknown type in either reminder throws out of Time.
int NotificationData::Comparer(const NotificationData& a, const NotificationData& b) {
  const auto ta = a.Time(), tb = b.Time();
  if (ta != tb) return ta < tb ? -1 : 1;
  const int da = static_cast<int>(a.TimeInDay), db = static_cast<int>(b.TimeInDay);
  return da < db ? -1 : (da > db ? 1 : 0);
}

// Writes [-][days.]hh:mm:ss, leaving out the days when there are none: 93,784 becomes "1.02:03:04"
// and -90 becomes "-00:01:30". The sign is taken off first because the remainders of a negative
// total would be negative too.
std::string FormatTimeSpan(std::chrono::seconds span) {
  long long total = span.count();
  std::string sign;
  if (total < 0) {
    sign = "-";
    total = -total;
  }
  const long long days = total / 86400;
  const int h = static_cast<int>(total / 3600 % 24), m = static_cast<int>(total / 60 % 60),
            s = static_cast<int>(total % 60);
  char buffer[48];
  if (days > 0)
    std::snprintf(buffer, sizeof buffer, "%s%lld.%02d:%02d:%02d", sign.c_str(), days, h, m, s);
  else
    std::snprintf(buffer, sizeof buffer, "%s%02d:%02d:%02d", sign.c_str(), h, m, s);
  return buffer;
}

// An unknown TimeInDay is printed as its number, but an unknown Type throws, because the delay
// cannot be worked out.
std::string NotificationData::ToString() const {
  const char* day = DayTimeName(TimeInDay);
  return Name + " (Tessarin.Mobile.NotificationData), Title: " + Title + ", Message: " + Message +
         ", Time: " + FormatTimeSpan(Time()) +
         ", TimeInDay: " + (day != nullptr ? std::string(day) : std::to_string(static_cast<int>(TimeInDay)));
}

// Keeps the date and overwrites the clock fields without normalising them, so the values passed in
// should already be in range.
engine::DateTime NotificationData::ChangeTime(const engine::DateTime& dateTime, int hours, int minutes, int seconds,
                                              int milliseconds) {
  engine::DateTime d = dateTime;
  d.hour = hours;
  d.minute = minutes;
  d.second = seconds;
  d.millisecond = milliseconds;
  return d;
}

engine::DateTime NotificationData::FireTime(const NotificationData& n, const engine::Clock& clock) {
  // The delay is added to the local date and time, then normalised through the zone, so that
  // "1 day at 20:30" is tomorrow's 20:30 across a daylight-saving change (adding 86,400 s to
  // the moment would land an hour off, and a day off near midnight).
  engine::DateTime fire = clock.LocalNow();
  switch (n.Type) {
    case TimeType::Seconds: fire.second += n.Num; break;
    case TimeType::Minutes: fire.minute += n.Num; break;
    case TimeType::Hours: fire.hour += n.Num; break;
    case TimeType::Days: fire.day += n.Num; break;
    default: (void)n.Time();  // raises the argument-out-of-range error of an unknown type
  }
  // Carries the overflowing fields: 22:50 plus 30 minutes stands as minute 80 until here and comes
  // out as 23:20. It has to come before the next switch, which sets the hour on the date reached
  // here.
  fire = clock.ToLocal(clock.FromLocal(fire));
  switch (n.TimeInDay) {
    case DayTime::Morning:
    case DayTime::Noon:
    case DayTime::Night:
      // Each step of TimeInDay is worth four hours: the value 3 gives 4 * 3 + 8 = 20, hence 20:30,
      // and replaces whatever clock time the delay led to.
      fire = ChangeTime(fire, 4 * static_cast<int>(n.TimeInDay) + 8, 30);
      break;
    case DayTime::None:
      break;
  }
  return fire;
}

// The id returned by the lower layer is dropped, so reminders are withdrawn all together through
// CancelAllNotifications and not one by one.
void NotificationData::SendNotification(const NotificationData& n) {
  Notifications::NotificationsManager::SendNotification(n.Title, n.Message, FireTime(n, ShellServices::Clock()),
                                                        "icon_small", "icon_large");
}

NotificationData NotificationData::Read(const engine::JsonReader& in) {
  NotificationData n;
  n.Title = in.String("Title");
  n.Message = in.String("Message");
  n.Num = in.Int("Num");
  n.Type = ReadEnum<TimeType>(in, "Type", &TimeTypeName, 4);
  n.TimeInDay = ReadEnum<DayTime>(in, "TimeInDay", &DayTimeName, 4);
  // A reminder further away than a year is a content fault, and a delay this bounded keeps
  // the date arithmetic of its fire time in range.
  if (n.Num < 0 || n.Time() > kLongestDelay)
    in.Field("Num").Fail("a delay of " + std::to_string(n.Num) + " " + TimeTypeName(n.Type) +
                         " is outside 0 to 366 days");
  // Must follow every field read above, or a valid field not yet read would count as unread. Name
  // is not a field here; Init fills it from the asset's name.
  in.RejectUnread();
  return n;
}

// The list is loaded once per runtime; a later call keeps it but checks for an opening and
// schedules again. Missing resources or a missing folder give an empty list, which is stored like
// any other.
void NotificationsManager::Init() {
  ScheduleState& s = Schedule();
  if (!s.notifications) {
    std::vector<NotificationData> list;
    if (const engine::Resources* resources = ShellServices::Resources()) {
      if (std::filesystem::is_directory(resources->Root() / "assets" / "Notifications")) {
        // A damaged reminder is left out with one line naming it; the others are scheduled.
        auto bad = [](const engine::AssetError& e) {
          engine::Log::Error(engine::Str("NotificationsManager: reminder skipped: ", e.what()));
        };
        for (auto& asset : engine::LoadEveryGoodJsonAsset(*resources, "Notifications", &NotificationData::Read, bad)) {
          asset.value.Name = asset.Name();
          list.push_back(std::move(asset.value));
        }
      }
    }
    // The stable sort keeps ties in load order. The soonest reminders come first, so they are the
    // ones already sent if RefreshSettings has to stop partway.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return NotificationData::Comparer(a, b) < 0; });
    s.notifications = std::move(list);
  }
  CheckForNotifications();
  RefreshSettings();
  try {
    // Keeps a repeated Init from subscribing twice. After a failure the id is still 0, so the next
    // Init tries again.
    if (s.listener == 0)
      s.listener = Notifications::NotificationsManager::AddOnNotification(
          [](const Notifications::NotificationData* data) { HandleNotification(data); });
  } catch (const std::exception&) {
    // A centre that cannot subscribe leaves the game without received-notification events.
  }
}

void NotificationsManager::CheckForNotifications() {
  ScheduleState& s = Schedule();
  try {
    const auto data = Notifications::NotificationsManager::GetLastNotificationData();
    if (data && (!s.lastNotification || data->Id != *s.lastNotification)) {
      // Remembered before the analytics call, so this id is already on record even if that call
      // throws into the handler below.
      s.lastNotification = data->Id;
      AnalyticsManager::OpenedFromNotification();
      return;
    }
    if (s.lastNotification && !s.lastNotification->empty()) s.lastNotification.reset();
  } catch (const std::exception&) {
    // The opening notification is a nicety; a centre that cannot tell is not an error.
  }
}

// Cancels before looking at the preference, so switching notifications off leaves nothing pending.
// Before Init there is no list, and the call only cancels.
void NotificationsManager::RefreshSettings() {
  try {
    Notifications::NotificationsManager::CancelAllNotifications();
  } catch (const std::exception&) {
    // Nothing to cancel on a centre that cannot be reached; scheduling below still tries.
  }
  if (!PlayerPrefsHandler::Notifications()) return;
  const auto& list = Schedule().notifications;
  if (!list) return;
  try {
    // One try covers the whole loop: the first failure ends it, and the reminders sent before it
    // stay scheduled.
    for (const NotificationData& n : *list) NotificationData::SendNotification(n);
  } catch (const std::exception& e) {
    engine::Log::Warning(engine::Str("Notifications: scheduling stopped: ", e.what()));
  }
}

// The reference points into the runtime's state, so it must not outlive that runtime. Before Init
// it refers to a shared empty list.
const std::vector<NotificationData>& NotificationsManager::Reminders() {
  static const std::vector<NotificationData> kNone;
  const auto& list = Schedule().notifications;
  return list ? *list : kNone;
}

void NotificationsManager::HandleNotification(const Notifications::NotificationData* notificationData) {
  if (notificationData == nullptr) return;
  AnalyticsManager::OnNotification(notificationData->Id);
}

}  // namespace Tessarin::Mobile
